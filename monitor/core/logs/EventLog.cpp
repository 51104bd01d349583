#include "monitor/core/logs/EventLog.h"

#include "common/LanguageText.h"
#include "common/Secret.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/settings/SettingsState.h"
#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <cstdio>

namespace kx {

namespace {

constexpr qsizetype kMaxLogLines = 2000;
constexpr qsizetype kMaxLogBytes = 1024 * 1024;

std::string Text(const QString& s) {
    return s.toStdString();
}

bool IsGerman() {
    return IsGermanCountryCode(GetUserCountryCode());
}

QDateTime Now() {
    const auto& now = EventLogUnit().Now;
    return now ? now() : QDateTime::currentDateTime();
}

QString DateText(const QDateTime& t) {
    return QLocale::c().toString(t, IsGerman() ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("MM/dd/yyyy"));
}

QString TimeText(const QDateTime& t) {
    return QLocale::c().toString(t, QStringLiteral("HH:mm:ss"));
}

// Lines as a string list reads them: CR LF, LF and CR end a line; a final break adds no line.
QStringList SplitLines(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The dash line above and below a block's title; a title line is never shorter than 20.
bool IsFrameLine(const QString& line) {
    return line.size() >= 20 && line.count(u'-') == line.size();
}

// A body line as the log shows it: control characters (a NUL in a service's answer) as visible
// escapes, and a line that would read as a block frame or title indented by two blanks, so that
// only the log itself writes frames.
QString BodyLine(const QString& line) {
    QString text;
    text.reserve(line.size());
    for (const QChar ch : line) {
        const char16_t u = ch.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7F)
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            text += ch;
    }
    const bool dashes = IsFrameLine(text);
    bool title = false;
    for (const LanguageEntry& e : LanguageEntries()) {
        if (e.member != &LanguageTable::Err_ErrorsFrom && e.member != &LanguageTable::Events_ActionsFrom)
            continue;
        for (const QString& t :
             {Language().*e.member, QString::fromUtf8(e.english), QString::fromUtf8(e.german)})
            title = title || (!t.isEmpty() && text.startsWith(t));
    }
    return dashes || title ? QStringLiteral("  ") + text : text;
}

// Serialises the writers of this process; the lock file serialises them with other copies.
QMutex& WriterMutex() {
    static QMutex mutex;
    return mutex;
}

QString LockPath(const QString& logPath) {
    return logPath + QStringLiteral(".lock");
}

// An exclusive lock on "<log>.lock" that another copy of the monitor, killed while it holds it,
// loses at once; the mutex keeps this process's own threads in turn.
class LogLock {
public:
    explicit LogLock(const QString& logPath)
        : mutexLocker_(&WriterMutex()), path_(LockPath(logPath)), lock_(path_) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QString error;
            switch (lock_.TryLock(error)) {
            case TLockFile::TResult::Locked:
                return;
            case TLockFile::TResult::Failed:
                throw EEventLogError(Text(QStringLiteral("Cannot lock %1: %2").arg(path_, error)));
            case TLockFile::TResult::Busy:
                break;
            }
            if (waited.elapsed() >= EventLogUnit().LockTimeoutMs)
                throw EEventLogError(
                    Text(QStringLiteral("Cannot lock %1: another copy of the monitor holds it").arg(path_)));
            QThread::msleep(10);
        }
    }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

private:
    QMutexLocker<QMutex> mutexLocker_;
    QString path_;
    TLockFile lock_;
};

// The log's lines, or none when it does not exist. A log that exists but cannot be read raises,
// so that it is never replaced by a shorter one.
QStringList ReadLog(const QString& path, bool& exists) {
    QFile f(path);
    exists = f.exists();
    if (!exists)
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw EEventLogError(Text(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString())));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EEventLogError(Text(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString())));
    return SplitLines(DecodeTextBytes(bytes));
}

// Writes a temporary file beside Path and renames it over Path, so that a reader (the status
// proxy) and a writer killed half-way only ever see a whole file. The temporary name is fixed:
// callers hold the log's lock, and a leftover from a killed writer is simply overwritten.
void ReplaceFile(const QString& path, const QByteArray& bytes) {
    const QString error = ReplaceFileAtomically(path, bytes);
    if (!error.isEmpty())
        throw EEventLogError(Text(QStringLiteral("Cannot write %1 (%2)").arg(path, error)));
}

void WriteLog(const QString& path, const QStringList& lines) {
    QString text;
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const QString& l : lines) {
        text += l;
        text += u"\r\n";
    }
    ReplaceFile(path, text.toUtf8());
}

// Where the first block that the trim left whole begins: a dash line, its title line and the
// second dash line. A cut between a block's two dash lines must not leave a block without its
// title at the top. Zero when there is none (a single block longer than the log).
qsizetype FirstWholeBlock(const QStringList& lines) {
    for (qsizetype i = 0; i + 2 < lines.size(); ++i) {
        const QString& dash = lines[i];
        if (IsFrameLine(dash) && !lines[i + 1].isEmpty() && lines[i + 2] == dash)
            return i;
    }
    return 0;
}

QString StatusLogHeader() {
    return IsGerman() ? QStringLiteral("\"Status\";\"Datum\";\"Zeit\";\"IP\"")
                      : QStringLiteral("\"Status\";\"Date\";\"Time\";\"IP\"");
}

QString StatusLogLine(const QString& word, const QDateTime& t, const QString& wanIP) {
    return u'"' + word + QStringLiteral("\";") + DateText(t) + u';' + TimeText(t) + QStringLiteral(";\"") +
           wanIP + u'"';
}

// The text inside the last pair of double quotes of Line, or empty.
QString LastQuoted(const QString& line) {
    const qsizetype close = line.lastIndexOf(u'"');
    const qsizetype open = close > 0 ? line.lastIndexOf(u'"', close - 1) : -1;
    return open < 0 ? QString() : line.mid(open + 1, close - open - 1);
}

void OpenDocument(const QString& path) {
    const auto& hook = EventLogUnit().OpenDocument;
    const bool shown = hook ? hook(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!shown)
        throw EEventLogError(Text(QStringLiteral("Cannot show %1: no program to open it").arg(path)));
}

const QString kStatusProxyMark = QStringLiteral("<!-- StatusProxy");

TRemoteLogFetch& RemoteLogFetch() {
    static TRemoteLogFetch fetch;
    return fetch;
}

} // namespace

void SetRemoteLogFetch(TRemoteLogFetch fetch) {
    RemoteLogFetch() = std::move(fetch);
}

QString SaveRemoteLog(bool statusLog, const QString& edit1, const QString& edit4) {
    bool numeric = false;
    int port = edit4.toInt(&numeric);
    if (!numeric)
        port = 80;
    const QString path = statusLog ? QStringLiteral("/dasquo_kestrix/statuslog.txt")
                                   : QStringLiteral("/dasquo_kestrix/eventlog.txt");
    const auto& fetch = EventLogUnit().FetchRemoteLog;
    const auto& fallback = RemoteLogFetch();
    if (!fetch && !fallback)
        throw EEventLogError(Text(QStringLiteral("Cannot fetch the status proxy's log: no way to reach it")));
    const QByteArray bytes = fetch ? fetch(edit1, port, path) : fallback(edit1, port, path);
    QCoreApplication::processEvents();
    const QString target = RemoteLogPath(edit1, statusLog);
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw EEventLogError(Text(QStringLiteral("Cannot replace %1").arg(target)));
    ReplaceFile(target, bytes);
    return target;
}

namespace {

// Fetches the log from the other copy's status proxy, stores it beside the program and shows it.
void ShowRemoteLog(bool statusLog, const QString& edit1, const QString& edit4) {
    OpenDocument(SaveRemoteLog(statusLog, edit1, edit4));
}

void ShowLog(bool statusLog, const QString& edit1, const QString& edit4) {
    const QString local = statusLog ? StatusLogPath() : EventLogPath();
    const bool present = QFileInfo::exists(local);
    const bool proxy = RouterIsStatusProxy();
    if (present && !proxy) {
        OpenDocument(local);
    } else if (present) {
        if (statusLog ||
            UserInterface().MessageDlg(Language().Msg_ServerOrLocalLog, TMsgDlgType::Confirmation,
                                       TMsgDlgButtons::YesNo) == TModalResult::Yes)
            ShowRemoteLog(statusLog, edit1, edit4);
        else
            OpenDocument(local);
    } else if (proxy) {
        ShowRemoteLog(statusLog, edit1, edit4);
    } else {
        UserInterface().MessageDlg(statusLog ? Language().Msg_NoStatusLogFound
                                             : Language().Msg_NoEventLogFound,
                                   TMsgDlgType::Error, TMsgDlgButtons::OK);
    }
}

} // namespace

EventLogState& EventLogUnit() {
    return TUnitState<EventLogState>::Get();
}

QString EventLogPath() {
    return DataFolder() + QStringLiteral("eventlog.txt");
}

QString StatusLogPath() {
    return DataFolder() + QStringLiteral("statuslog.txt");
}

bool RouterIsStatusProxy() {
    TShownStatus& shown = ShownStatus();
    QMutexLocker locker(&shown.Lock);
    return shown.CachedStatusPage.startsWith(kStatusProxyMark);
}

QString RemoteLogPath(const QString& routerAddress, bool statusLog) {
    // Only host-name characters, so the address cannot reach outside the program folder.
    QString name;
    for (const QChar c : routerAddress) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
            u == u'.')
            name += c;
    }
    return DataFolder() + name +
           (statusLog ? QStringLiteral("_statuslog.txt") : QStringLiteral("_eventlog.txt"));
}

namespace {

// A failed write is shown once, until a write succeeds again. The box is queued to the main
// thread: shown at once it would hold up the writer, and a server thread must not show one.
void NoteEventLogWrite(const EEventLogError* failure) {
    QCoreApplication* const app = QCoreApplication::instance();
    QObject* context = nullptr;
    {
        QMutexLocker locker(&WriterMutex());
        EventLogState& unit = EventLogUnit();
        const bool show = failure && !unit.FailureShown;
        unit.FailureShown = failure != nullptr;
        if (!show)
            return;
        if (app && !unit.FailureBoxContext) {
            unit.FailureBoxContext = std::make_unique<QObject>();
            unit.FailureBoxContext->moveToThread(app->thread());
        }
        context = unit.FailureBoxContext.get();
    }
    const QString text =
        Language().Msg_EventLogNotWritten + QStringLiteral("\r\n") + QString::fromUtf8(failure->what());
    if (context)
        QMetaObject::invokeMethod(
            context, [text] { UserInterface().MessageDlg(text, TMsgDlgType::Error, TMsgDlgButtons::OK); },
            Qt::QueuedConnection);
    else
        std::fprintf(stderr, "Kestrix: %s\n", qUtf8Printable(text));
}

void WriteEventLogBlock(const QString& titleText, const QStringList& body) {
    const QString path = EventLogPath();
    LogLock lock(path);
    bool exists = false;
    QStringList lines = ReadLog(path, exists);
    if (exists)
        lines << QString() << QString();
    const QString title = titleText + u' ';
    const QString dash(title.size() + 19, u'-');
    const QDateTime now = Now();
    lines << dash << title + DateText(now) + u' ' + TimeText(now) << dash << QString();
    // Counted as the lines they become in the file, so the file never holds more than 2000.
    for (const QString& entry : body) {
        if (entry.isEmpty())
            lines << QString();
        else
            for (const QString& line : SplitLines(entry))
                lines << BodyLine(line);
    }
    if (lines.size() > kMaxLogLines)
        lines = lines.mid(lines.size() - kMaxLogLines);
    // Bounded in bytes too: a few huge answers must not grow the file without end.
    qsizetype bytes = 0;
    qsizetype first = lines.size();
    while (first > 0 && bytes + lines[first - 1].toUtf8().size() + 2 <= kMaxLogBytes)
        bytes += lines[--first].toUtf8().size() + 2;
    lines = lines.mid(first);
    WriteLog(path, lines.mid(FirstWholeBlock(lines)));
}

} // namespace

void AppendEventLogBlock(const QString& titleText, const QStringList& body) {
    try {
        WriteEventLogBlock(titleText, body);
    } catch (const EEventLogError& e) {
        NoteEventLogWrite(&e);
        throw;
    }
    NoteEventLogWrite(nullptr);
}

void RemoveStaleWriterFiles() {
    RemoveLeftoverFiles(DataFolder(), {QFileInfo(LockPath(EventLogPath())).fileName(),
                                       QFileInfo(LockPath(StatusLogPath())).fileName()});
}

void AppendStatusLogEntry(int connState, const QString& wanIP) {
    const QString path = StatusLogPath();
    LogLock lock(path);
    bool exists = false;
    QStringList lines = ReadLog(path, exists);
    const QString header = StatusLogHeader();
    if (lines.isEmpty())
        lines << header;
    const QDateTime now = Now();
    EventLogState& unit = EventLogUnit();
    if (!unit.StatusLogStarted)
        lines << StatusLogLine(QStringLiteral("started"), now, wanIP);
    switch (connState) {
    case 1:
    case 4:
        lines << StatusLogLine(QStringLiteral("online"), now, wanIP);
        break;
    case 2:
    case 8:
        lines << StatusLogLine(QStringLiteral("offline"), now, wanIP);
        break;
    case 3: {
        // An error that lasts at the same address is logged once.
        const QString& last = lines.last();
        const bool sameError = last.startsWith(QStringLiteral("\"error\"")) && LastQuoted(last) == wanIP;
        if (!sameError)
            lines << StatusLogLine(QStringLiteral("error"), now, wanIP);
        break;
    }
    default:
        lines << StatusLogLine(QStringLiteral("undefined"), now, wanIP);
        break;
    }
    if (lines.size() > kMaxLogLines)
        lines = lines.mid(lines.size() - kMaxLogLines);
    if (lines.first() != header)
        lines.first() = header;
    WriteLog(path, lines);
    // Only once the "started" line is on disk.
    unit.StatusLogStarted = true;
}

QString HideUrlCredentials(const QString& urlText) {
    const qsizetype at = UrlCredentialsEnd(urlText);
    return at < 0 ? urlText : Language().Err_UsernamePasswordHidden + urlText.mid(at);
}

QStringList StatusErrorBody(int code, const QString& urlText, const QString& statusSite,
                            const QString& statusPage, const QString& brand) {
    const LanguageTable& t = Language();
    QStringList body{QStringLiteral("Code=") + QString::number(code),
                     QStringLiteral("URL=http://") + HideUrlCredentials(urlText) + u'/' + statusSite,
                     QString(),
                     QStringLiteral("Return:"),
                     statusPage,
                     QString(),
                     t.Err_Note,
                     QString(t.Err_Note.size(), u'=')};
    if (brand.toLower() == u"verlane")
        body << t.Err_NotTarnexText << QString();
    return body;
}

QString ExceptionLine(const QString& senderClass, const QString& lastStep, const QString& message) {
    QString text = message;
    // One line: a CR becomes a blank, and so does a line feed that is not part of CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    const QString line =
        senderClass.trimmed() + QStringLiteral(" (") + lastStep + QStringLiteral("): \"") + text;
    return line.trimmed() + u'"';
}

void ApplicationException(const QString& senderClass, const QString& message) {
    const QString line = ExceptionLine(senderClass, EventLogUnit().LastStep, message);
    // A failing log must not raise again into the handler that called us.
    static thread_local bool active = false;
    if (active) {
        std::fprintf(stderr, "Kestrix: %s\n", qUtf8Printable(line));
        return;
    }
    active = true;
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {line});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: cannot write the event log (%s); the exception was: %s\n", e.what(),
                     qUtf8Printable(line));
    } catch (...) {
        std::fprintf(stderr, "Kestrix: cannot write the event log; the exception was: %s\n",
                     qUtf8Printable(line));
    }
    active = false;
}

void ConnectionLog1Click(const QString& edit1, const QString& edit4) {
    ShowLog(true, edit1, edit4);
}

void EventLog1Click(const QString& edit1, const QString& edit4) {
    ShowLog(false, edit1, edit4);
}

} // namespace kx
