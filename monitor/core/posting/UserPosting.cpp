#include "monitor/core/posting/UserPosting.h"

#include "common/InstallSettings.h"
#include "common/Secret.h"
#include "common/SharedRoutines.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <exception>

namespace kx {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

QString QuotedTitle(const QString& title) {
    return QLatin1Char('"') + title + QStringLiteral("\" - ");
}

// One user DNS service; raises when it cannot be posted.
void PostUserDnsService(TPostingContext& c, const TIniFile& ini, const QString& section, TRegistry& reg) {
    const QString title = section.mid(8);
    const QString normal = QLatin1String(keys::NormalService);
    if (!reg.OpenKey(ProductSubKey(section), false))
        return;
    struct TClose {
        TRegistry& reg;
        ~TClose() { reg.CloseKey(); }
    } close{reg};
    if (!reg.ValueExists(StoreName(store::TargetActive)) || !ini.ValueExists(section, normal))
        return;
    const QString templ = ini.ReadString(section, normal, QString());
    if (templ.isEmpty() || !StoredFlag(reg, store::TargetActive) || OfflineMarkerShown(c))
        return;
    const QString header = title + QStringLiteral(" (DNS-Service):");
    if (StoredText(reg, store::TargetLastUpdated) == c.WanIP || HeldBack(c, reg, header))
        return;
    try {
        if (!HasWebScheme(templ))
            throw EPostingError("the template is no http:// or https:// address");
        const QString password = StoredText(reg, store::TargetPassword);
        TTemplateFiller filler(templ, TValueForm::Url);
        filler.Fill(QStringLiteral("[un]"), StoredText(reg, store::TargetUsername));
        filler.Fill(QStringLiteral("[pw]"), password);
        filler.Fill(QStringLiteral("[id]"), StoredText(reg, store::TargetHostname));
        filler.Fill(QStringLiteral("[ip]"), c.WanIP);
        QString answer;
        const QString error = ExecutePostUrl(filler.Text(), answer);
        const QList<TSecret> secrets{TSecret(password)};
        // Only a service that answered counts as posted; the answer itself is not judged.
        if (!answer.isEmpty()) {
            c.ActionReport += ReportBlock(header, MaskSecrets(answer, secrets));
            Store(reg, store::TargetLastUpdated, c.WanIP);
            ForgetFailedPost(reg);
        } else {
            c.ActionReport += ReportBlock(header, FailedPostText(error, answer, secrets));
            c.ActionReport += HoldFailedPost(c, reg, header, answer) + kLineBreak + kLineBreak;
        }
    } catch (const std::exception&) {
        ReportPostingError(c, QuotedTitle(title) + Language().Msg_FreeDNSError1);
    }
}

TRoad ScriptRoad(int protocol) {
    switch (protocol) {
    case 1:
        return TRoad::Telnet;
    case 2:
        return TRoad::Ftp;
    default:
        return TRoad::Http;
    }
}

TValueForm LineForm(int protocol) {
    switch (protocol) {
    case 0:
        return TValueForm::Url;
    case 1:
        return TValueForm::CharCodes;
    default:
        return TValueForm::Plain;
    }
}

bool WriteLines(const QString& fileName, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        return file.commit();
    }
    // No file can be made beside it, but the file itself may be written: in place then.
    QFile direct(fileName);
    if (!direct.exists() || !direct.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return direct.write(bytes) == bytes.size() && direct.flush();
}

// The HTTP road's log holds one status line per script line ("HTTP/1.1 200 OK", empty when no
// answer came back); a line that got no answer or an error status (4xx, 5xx) fails the script.
bool HttpLinesSucceeded(const QString& log) {
    static const QRegularExpression status(QStringLiteral("^HTTP/\\S+\\s+(\\d{3})\\b"));
    const QStringList lines = log.split(kLineBreak);
    if (log.isEmpty())
        return false;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = status.match(line);
        if (!m.hasMatch() || m.captured(1).toInt() >= 400)
            return false;
    }
    return true;
}

bool IsExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Starts the program with the parameters as separate arguments, never through a shell; a
// document opens with the desktop's application for it.
bool StartProgram(const TProgramCall& call) {
    if (IsExecutableFile(call.Program))
        return QProcess::startDetached(call.Program, QProcess::splitCommand(call.Parameters));
    if (!call.Parameters.isEmpty())
        return false;
    const QUrl url = QFileInfo::exists(call.Program) ? QUrl::fromLocalFile(call.Program)
                                                     : QUrl::fromUserInput(call.Program);
    return url.isValid() && QDesktopServices::openUrl(url);
}

// One script; a failing request raises and ends the script step.
void RunScript(TPostingContext& c, const TIniFile& ini, const QString& section, TRegistry& reg) {
    const QString title = section.mid(7);
    if (!reg.OpenKey(ProductSubKey(section), false))
        return;
    struct TClose {
        TRegistry& reg;
        ~TClose() { reg.CloseKey(); }
    } close{reg};
    if (!reg.ValueExists(StoreName(store::TargetActive)))
        return;
    const QString lastUpdated = StoredText(reg, store::TargetLastUpdated);
    const bool forced = lastUpdated == u"forced";
    if (!forced && !(StoredFlag(reg, store::TargetActive) && lastUpdated != c.WanIP))
        return;
    const int protocol = ini.ReadInteger(section, QStringLiteral("Protocol"), 0);
    const QString user = StoredText(reg, store::TargetUsername);
    const QString password = StoredText(reg, store::ScriptPassword);

    QStringList lines;
    for (const QString& key : ini.ReadSection(section)) {
        if (!key.startsWith(QLatin1String("Line-")))
            continue;
        try {
            TTemplateFiller filler(ini.ReadString(section, key, QString()), LineForm(protocol));
            filler.Fill(QStringLiteral("[un]"), user);
            filler.Fill(QStringLiteral("[pw]"), password);
            filler.Fill(QStringLiteral("[ip]"), c.WanIP);
            lines << filler.Text();
        } catch (const std::exception&) {
            ReportPostingError(c, QuotedTitle(title) + Language().Msg_ScriptLineError);
        }
    }

    const QString header = title + QStringLiteral(" (Script):");
    const QString host = ini.ReadString(section, QStringLiteral("Host"), QString());
    const QString threeBreaks = kLineBreak + kLineBreak + kLineBreak;
    bool done = false;
    switch (protocol) {
    case 0:
    case 1:
    case 2: {
        // The script's own fields make the request; a "~#~" inside a line breaks it in two.
        TRequest request;
        request.Road = ScriptRoad(protocol);
        ReadHostAndPort(host.trimmed(), ini.ReadString(section, QStringLiteral("Port"), QString()).trimmed(),
                        request);
        if (request.Road == TRoad::Telnet)
            request.Port = 0;
        request.User = user;
        request.Password = TSecret(password);
        if (!lines.isEmpty())
            request.Lines = RoadLines(request.Road, lines.join(QStringLiteral("~#~")));
        request.Collect = true;
        QString answer;
        ExecuteRequest(request, answer);
        c.ActionReport += ReportBlock(header, MaskSecrets(answer, {TSecret(password)}));
        done = protocol == 0 ? HttpLinesSucceeded(answer)
                             : !answer.isEmpty() &&
                                   answer != QStringLiteral("FTP: ") + Language().Msg_ConnectionRefused;
        break;
    }
    case 3: {
        c.ActionReport += ReportBlock(header, QString()).chopped(2);
        if (host.isEmpty()) {
            c.ActionReport += QStringLiteral("No file created!") + threeBreaks;
        } else {
            done = WriteLines(host, lines);
            c.ActionReport += QStringLiteral("File: ") + host +
                              (done ? QStringLiteral(" (ready)") : QStringLiteral(" (error)")) + threeBreaks;
        }
        break;
    }
    case 4: {
        c.ActionReport += ReportBlock(header, QString()).chopped(2);
        if (host.isEmpty()) {
            c.ActionReport += QStringLiteral("No application started!") + threeBreaks;
        } else {
            QString callText = host;
            callText.replace(QStringLiteral("[ip]"), c.WanIP);
            const TProgramCall call = SplitProgramCall(callText);
            done = StartProgram(call);
            c.ActionReport +=
                QStringLiteral("Command: ") + call.Program + QLatin1Char(' ') + call.Parameters + threeBreaks;
        }
        break;
    }
    default:
        // A protocol this program does not know: nothing is sent.
        return;
    }
    // Only a script that reached its peer counts as run for this IP.
    if (done)
        Store(reg, store::TargetLastUpdated, c.WanIP);
}

QStringList SectionsWithPrefix(const TIniFile& ini, const QString& prefix) {
    QStringList sections;
    for (const QString& section : ini.ReadSections()) {
        if (section.startsWith(prefix))
            sections << section;
    }
    return sections;
}

} // namespace

TProgramCall SplitProgramCall(const QString& call) {
    for (const char* ext : {".exe ", ".com ", ".bat "}) {
        const qsizetype at = call.indexOf(QLatin1String(ext));
        if (at >= 0)
            return {call.left(at + 4), call.mid(at + 5)};
    }
    if (!QFileInfo::exists(call)) {
        for (qsizetype blank = call.indexOf(u' '); blank > 0; blank = call.indexOf(u' ', blank + 1)) {
            if (IsExecutableFile(call.left(blank)))
                return {call.left(blank), call.mid(blank + 1)};
        }
    }
    return {call, QString()};
}

namespace {

using TSectionPost = void (*)(TPostingContext&, const TIniFile&, const QString&, TRegistry&);

// User DNS services and scripts: every section of the kind in file order, once per WAN IP.
void PostSections(TPostingContext& c, PostingTarget target, const QString& prefix, const QString& titleError,
                  const QString& stepError, TSectionPost post) {
    QString& last = PostingPassUnit().LastPostedIP[target];
    if (last == c.WanIP)
        return;
    last = c.WanIP;
    try {
        const TIniFile ini(ProgramIniPath());
        TRegistry reg;
        for (const QString& section : SectionsWithPrefix(ini, prefix)) {
            const QString title = section.mid(prefix.size());
            if (!UsableTitle(title)) {
                ReportPostingError(c, QuotedTitle(title) + titleError);
                continue;
            }
            post(c, ini, section, reg);
        }
    } catch (const std::exception&) {
        ReportPostingError(c, stepError);
    }
}

} // namespace

void PostUserDnsServices(TPostingContext& c) {
    PostSections(c, ptFreeDNS, QLatin1String(keys::FreeDNSPrefix), Language().Msg_FreeDNSError1,
                 Language().Msg_FreeDNSError2, PostUserDnsService);
}

void RunScripts(TPostingContext& c) {
    PostSections(c, ptScript, QLatin1String(keys::ScriptPrefix), Language().Msg_ScriptError,
                 Language().Msg_ScriptError, RunScript);
}

} // namespace kx
