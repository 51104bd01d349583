#include "monitor/core/request/RequestExecutor.h"

#include "common/SharedRoutines.h"
#include "monitor/core/base/CommandLine.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/request/CompactText.h"
#include "monitor/core/request/HttpSession.h"
#include "monitor/core/request/RequestText.h"
#include "monitor/core/request/RouterRequest.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/ProcessLookup.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace kx {

namespace {

const QString kProxyPageMark = QStringLiteral("<!-- StatusProxy");
const QString kNotOnline = QStringLiteral("~notonline~");
const QString kPasswordPlaceholder = QStringLiteral("[pw]");
const QString kLineBreak = QStringLiteral("\r\n");

// What one call knows of the router: the settings window's fields and the active profile.
struct TRouterContext {
    TRequest Status; // the status request exactly as the status cycle builds it
    QString User;
    QString Password;
    QString Address;
    int Port = 80;
    QString StatusSite;
    QString LoginSite;
    QString LogoutSite;
    QString NotOnlineCheck, IsDSLCheck; // compacted, as the profile holds them

    // The page the debug command words answer.
    QString CannedPage() const { return NotOnlineCheck + IsDSLCheck; }

    bool IsRouter(const QString& host, int port) const {
        return !Address.isEmpty() && host.compare(Address, Qt::CaseInsensitive) == 0 && port == Port;
    }
};

TRouterContext CurrentRouterContext() {
    frmSettings::State& s = frmSettings::Unit();
    TRouterContext c;
    TRouterAccess access;
    {
        QMutexLocker lock(&s.Shared.Lock);
        const RouterProfile& p = s.Shared.Router;
        c.StatusSite = p.StatusSite;
        c.LoginSite = p.LoginSite;
        c.LogoutSite = p.LogoutSite;
        c.NotOnlineCheck = p.NotOnlineCheck;
        c.IsDSLCheck = p.IsDSLCheck;
        access = s.Shared.Access;
    }
    c.Status = RouterPageRequest(access, c.StatusSite);
    c.User = access.User.trimmed();
    c.Password = access.Password.trimmed();
    c.Address = access.Address.trimmed();
    c.Port = RouterPortNumber(access);
    return c;
}

void SetLastError(const QString& error) {
    TRequestExecutorState& e = RequestExecutorUnit();
    QMutexLocker lock(&e.Lock);
    e.LastError = error;
}

// An event-log block, unless Key is the one last written under Last: what every cycle meets
// is told once.
void AppendOnce(QString TRequestExecutorState::*last, const QString& key, const QString& title,
                const QStringList& body) {
    TRequestExecutorState& e = RequestExecutorUnit();
    {
        QMutexLocker lock(&e.Lock);
        if (e.*last == key)
            return;
        e.*last = key;
    }
    try {
        AppendEventLogBlock(title, body);
    } catch (const std::exception&) {
        // The executor raises nothing for its log.
    }
}

void LogOnce(const QString& line) {
    AppendOnce(&TRequestExecutorState::LastLogged, line, Language().Err_ErrorsFrom, {line});
}

void AppendLogEntry(QString& log, const QString& entry) {
    if (!log.isEmpty())
        log += kLineBreak;
    log += entry;
}

// The sibling IP-watch program does the polling while its Location is "Web" and it runs.
bool LookForSibling() {
    QString location;
    try {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(StoreKeyPath(store::SiblingLocation)))
            return false;
        location = StoredText(reg, store::SiblingLocation);
    } catch (const std::exception&) {
        return false;
    }
    if (location != QLatin1String("Web"))
        return false;
    // Its Windows file name, and the same program built for Linux.
    for (const QString& name : {QStringLiteral("ipvex.exe"), QStringLiteral("ipvex")}) {
        QString path;
        FindProcessPath(name, path);
        if (!path.isEmpty())
            return true;
    }
    return false;
}

// Looked for again only after a while: the store and the process list are not read per request.
bool SiblingStandsIn() {
    TRequestExecutorState& e = RequestExecutorUnit();
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    {
        QMutexLocker lock(&e.Lock);
        if (e.SiblingCheckedMs >= 0 && now >= e.SiblingCheckedMs &&
            now - e.SiblingCheckedMs < e.SiblingRecheckMs)
            return e.SiblingStands;
    }
    const bool stands = LookForSibling();
    QMutexLocker lock(&e.Lock);
    e.SiblingCheckedMs = now;
    e.SiblingStands = stands;
    return stands;
}

void RunLoopGuard(bool proxyPage) {
    const auto& guard = ExecutorHooks().LoopGuard;
    if (!guard)
        return;
    if (IsMainThread()) {
        guard(proxyPage);
    } else if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [guard, proxyPage] { guard(proxyPage); }, Qt::QueuedConnection);
    }
}

// The router's answer to a text-post login. It once popped up line by line in every cycle, which
// made the monitor unusable for such routers; it goes to the event log instead, once per answer.
void LogLoginAnswer(const QString& url, const QString& answer) {
    AppendOnce(&TRequestExecutorState::LastLoginAnswer, answer, Language().Events_ActionsFrom,
               {QStringLiteral("Login: ") + url, answer});
}

// ---- HTTP road ----

struct THttpRoadInput {
    TRequest Request;
    TRouterContext Router;
    THttpOptions Options;
};

struct THttpRoadOutput {
    QString Page0;      // the page of line 0 (empty when it failed)
    QString Compact0;   // the same, compacted
    bool Line0 = false; // line 0 was requested
    QString SendLog;
    QString LocalIP;
    QList<QPair<QString, QString>> LoginAnswers; // URL (without query), answer
    QString LastError;
    bool TooLarge = false;
};

class ELineFailed : public std::runtime_error {
public:
    explicit ELineFailed(const std::string& what, bool noAnswer = false)
        : std::runtime_error(what), NoAnswer(noAnswer) {}
    bool NoAnswer; // nothing came back: the line may be tried again
};

class THttpRoad {
public:
    // Line 0's page and its compaction are read into the storage of Page0 and Compact0.
    THttpRoad(const THttpRoadInput& in, QString page0, QString compact0)
        : in_(in), session_(in.Options), page0_(std::move(page0)), compact0_(std::move(compact0)) {}

    THttpRoadOutput Run() {
        const TRequest& r = in_.Request;
        toRouter_ = in_.Router.IsRouter(r.Host, r.PortOrDefault());
        if (r.HasCredentials())
            session_.SetBasicAuth(r.User, r.Password.Reveal());
        for (qsizetype i = 0; i < r.Lines.size(); ++i)
            RunLine(r.Lines[i], i == 0);
        if (out_.Line0) {
            out_.Page0 = std::move(page0_);
            out_.Compact0 = std::move(compact0_);
        }
        return std::move(out_);
    }

private:
    enum class PostKind { Text, Form };

    // Each page is decoded and compacted once; the status cycle decides on that same text.
    void RunLine(const QString& path, bool first) {
        QString& page = first ? page0_ : pageN_;
        QString& compact = first ? compact0_ : compactN_;
        bool logged = false;
        try {
            DecodeAndCompact(FetchSequence(path, true), page, compact);
            out_.Line0 = out_.Line0 || first;
            if (in_.Request.Collect) {
                AppendLogEntry(out_.SendLog, statusLine_);
                logged = true;
            }
            if (FindText(compact, u"frameset") >= 0)
                DecodeAndCompact(FetchSequence(path, false), page, compact);
            if (FindText(compact, u"refreshcontent=0") >= 0)
                DecodeAndCompact(FetchSequence(path.section(QLatin1Char('?'), 0, 0), false), page, compact);
        } catch (const ELineFailed& failed) {
            // Older routers speak HTTP/1.0 only; the rest of the call keeps to it. A peer that
            // answered at all (an error status, garbage) or stayed silent until the time-out
            // is not asked twice: an update would reach a service twice.
            page.truncate(0);
            compact.truncate(0);
            if (failed.NoAnswer) {
                session_.SetHttp10(true);
                try {
                    DecodeAndCompact(FetchSequence(path, false), page, compact);
                } catch (const ELineFailed&) {
                    page.truncate(0);
                    compact.truncate(0);
                }
            }
            out_.Line0 = out_.Line0 || first;
            if (in_.Request.Collect && !logged)
                AppendLogEntry(out_.SendLog, statusLine_);
        }
    }

    bool IsStatusLine(const QString& path) const {
        const QString& site = in_.Router.StatusSite;
        return toRouter_ && (path == site || path == QLatin1Char('/') + site);
    }

    // The router's credentials go to the router only.
    QString Fill(const QString& text) const {
        return toRouter_ ? FillPlaceholders(text, in_.Router.User, in_.Router.Password) : text;
    }

    // The path as given (dot segments included); a template's relative path from the root.
    QString UrlOf(const QString& path) const {
        const TRequest& r = in_.Request;
        return RequestUrl(r.Road == TRoad::Https, r.Host, r.PortOrDefault(),
                          path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    }

    THttpResponse Checked(THttpResponse r) {
        if (!r.LocalIP.isEmpty())
            out_.LocalIP = r.LocalIP;
        if (!r.Ok) {
            out_.LastError = r.Error;
            out_.TooLarge = out_.TooLarge || r.TooLarge;
            throw ELineFailed(r.Error.toStdString(), r.NoAnswer);
        }
        return r;
    }

    // A login or logout page: "[post]" templates as a POST, the others as a GET; answers are
    // discarded, except that of a text-post login.
    void SideRequest(const QString& templ, PostKind kind) {
        const QString filled = Fill(templ);
        if (!IsPostTemplate(filled)) {
            Checked(session_.Get(UrlOf(filled)));
            return;
        }
        const TPostTemplate post = SplitPostTemplate(filled);
        if (kind == PostKind::Form) {
            Checked(session_.PostForm(UrlOf(post.Path), FormFields(post.Fields)));
            return;
        }
        const THttpResponse r = Checked(session_.PostText(UrlOf(post.Path), post.Fields.toUtf8()));
        const QString answer = DecodeTextBytes(r.Body).trimmed();
        if (!answer.isEmpty())
            out_.LoginAnswers.append({UrlOf(post.Path), answer});
    }

    // The page's bytes, sharing the session's receive buffer until they are let go of.
    QByteArray FetchSequence(const QString& path, bool firstFetch) {
        statusLine_.clear();
        const bool status = IsStatusLine(path);
        if (status && !in_.Router.LoginSite.isEmpty()) {
            session_.ClearBasicAuth();
            SideRequest(in_.Router.LoginSite, firstFetch ? PostKind::Text : PostKind::Form);
        }
        const THttpResponse r = session_.Get(UrlOf(Fill(path)));
        statusLine_ = r.StatusLine;
        Checked(r);
        if (status && !in_.Router.LogoutSite.isEmpty())
            SideRequest(in_.Router.LogoutSite, PostKind::Form);
        return r.Body;
    }

    const THttpRoadInput& in_;
    THttpSession session_;
    THttpRoadOutput out_;
    bool toRouter_ = false;
    QString statusLine_;
    QString page0_, compact0_; // line 0
    QString pageN_, compactN_; // the later lines
};

// The page that the last status request replaced in the cache (when nothing else holds it): the
// next status page is read into its storage, so that a page costs no fresh memory cycle after
// cycle. One per thread, as the roads run on the thread that calls.
QString& SparePage() {
    thread_local QString spare;
    return spare;
}

QString UserAgent() {
    static const QString agent = QStringLiteral("Mozilla/3.0 (compatible; Quorvex ") + GetVersion() +
                                 QStringLiteral(" using Indy Library)");
    return agent;
}

// Compacted (when given) receives the compacted page of line 0 in its own storage, and Made says
// that it did.
void HttpRoad(const TRequest& request, const TRouterContext& router, QString& answer, QString* compacted,
              bool* made) {
    TRequestExecutorState& e = RequestExecutorUnit();
    // The request the status cycle sends, exactly; its line 0 is what counts.
    const TRequest& st = router.Status;
    const bool statusRequest = st.Valid() && !request.Lines.isEmpty() && !st.Lines.isEmpty() &&
                               request.Road == st.Road && request.Host == st.Host &&
                               request.Port == st.Port && request.User == st.User &&
                               request.Password == st.Password && request.Lines.first() == st.Lines.first();
    THttpRoadInput in;
    in.Request = request;
    in.Router = router;
    in.Options.UserAgent = UserAgent();
    in.Options.CaFile = e.CaFile;
    in.Options.ConnectTimeoutMs = e.ConnectTimeoutMs;
    in.Options.TimeoutMs = e.TimeoutMs;
    in.Options.MaxPageBytes = statusRequest ? std::min(e.MaxPageBytes, e.MaxStatusPageBytes) : e.MaxPageBytes;

    THttpRoadOutput out;
    // On the main thread each transfer waits in the event loop (CurlEventLoop.h).
    out = THttpRoad(in, statusRequest ? std::exchange(SparePage(), QString()) : QString(),
                    compacted ? std::move(*compacted) : QString())
              .Run();

    if (IsMainThread() && !out.LocalIP.isEmpty())
        RequestExecutorUnit().LocalIP = out.LocalIP;
    if (!out.LastError.isEmpty())
        SetLastError(out.LastError);
    if (statusRequest && out.TooLarge)
        LogOnce(QStringLiteral("The router's status page %1 is larger than %2 KiB; it was read no further")
                    .arg(RequestShown(request))
                    .arg(in.Options.MaxPageBytes / 1024));
    for (const auto& [url, text] : out.LoginAnswers)
        LogLoginAnswer(QUrl(url).toString(QUrl::RemoveQuery), text);

    bool proxyPage = false;
    bool cacheFilled = false;
    if (statusRequest && out.Line0) {
        TShownStatus& shown = ShownStatus();
        QMutexLocker lock(&shown.Lock);
        std::swap(shown.CachedStatusPage, out.Page0);
        SparePage() = std::exchange(out.Page0, shown.CachedStatusPage);
    }
    if (statusRequest) {
        QMutexLocker lock(&ShownStatus().Lock);
        cacheFilled = !ShownStatus().CachedStatusPage.isEmpty();
        proxyPage = ShownStatus().CachedStatusPage.startsWith(kProxyPageMark);
    }
    if (request.Collect) {
        answer = out.SendLog;
    } else {
        answer = out.Page0;
        if (compacted) {
            *compacted = std::move(out.Compact0);
            *made = true;
        }
    }
    if (cacheFilled)
        RunLoopGuard(proxyPage);
}

// ---- Telnet road ----

// Characters up to code 255 as one byte each (the codes of ExpandCharCodes), others in UTF-8.
QByteArray TelnetBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() <= 0xFF)
            bytes += static_cast<char>(c.unicode());
        else
            bytes += QString(c).toUtf8();
    }
    return bytes;
}

void TelnetRoad(const TRequest& request, QString& answer) {
    TRequestExecutorState& e = RequestExecutorUnit();
    const QStringList& lines = request.Lines;
    const QString& password = request.Password.Reveal();
    const int port = e.TelnetPort;
    const int connectTimeout = e.ConnectTimeoutMs;
    const int replyWait = e.TelnetReplyWaitMs;
    const int sendTimeout = e.TimeoutMs;
    QString log;
    e.TelnetThread.Run([&] {
        if (!e.Telnet)
            e.Telnet = std::make_unique<TTelnetClient>();
        TTelnetClient& client = *e.Telnet;
        client.Disconnect();
        client.Connect(request.Host, port, connectTimeout);
        for (const QString& line : lines) {
            // The line's own codes are expanded before the password goes in, so that a "[" in
            // the password cannot break the line.
            const qsizetype at = line.indexOf(kPasswordPlaceholder);
            QString sent, shown;
            if (at < 0) {
                sent = shown = ExpandCharCodes(line);
            } else {
                const QString before = ExpandCharCodes(line.left(at));
                const QString after = ExpandCharCodes(line.mid(at + kPasswordPlaceholder.size()));
                sent = before + password + after;
                shown = before + kSecretMask + after;
            }
            client.SendCmd(TelnetBytes(sent), replyWait, sendTimeout);
            AppendLogEntry(log, QStringLiteral("Telnet: ") + MaskSecrets(shown, {request.Password}) +
                                    QStringLiteral(" sendt"));
        }
        // The connection stays open until the next telnet request.
    });
    answer = log;
}

// ---- FTP road ----

void FtpRoad(const TRequest& request, QString& answer) {
    TRequestExecutorState& e = RequestExecutorUnit();
    const QStringList& lines = request.Lines;
    const int connectTimeout = e.ConnectTimeoutMs;
    const int replyTimeout = e.FtpReplyTimeoutMs;
    const QString refused = QStringLiteral("FTP: ") + Language().Msg_ConnectionRefused;
    QString log, error;
    e.FtpThread.Run([&] {
        if (!e.Ftp)
            e.Ftp = std::make_unique<TFtpClient>();
        TFtpClient& client = *e.Ftp;
        client.Abort();
        bool loggedIn = false;
        qsizetype sent = 0;
        try {
            client.Connect(request.Host, request.PortOrDefault(), request.User, request.Password.Reveal(),
                           connectTimeout, replyTimeout);
            loggedIn = true;
            for (const QString& line : lines) {
                if (!client.Connected())
                    break;
                client.Quote(line.toUtf8(), replyTimeout); // any reply, or none, will do
                ++sent;
                AppendLogEntry(log, QStringLiteral("FTP: ") + MaskSecrets(line, {request.Password}) +
                                        QStringLiteral(" sendt ()"));
            }
        } catch (const EFtpError& x) {
            error = QString::fromStdString(x.what());
        }
        // A server that closes after answering the last line (QUIT) has taken every line; only
        // a connection that failed or broke off early counts as refused.
        const bool allTaken = loggedIn && sent == lines.size();
        if (client.Connected())
            client.Disconnect(replyTimeout);
        else if (!allTaken)
            log = refused;
        client.Abort();
    });
    if (!error.isEmpty())
        SetLastError(error);
    answer = log;
}

// A request that is no request goes nowhere; the event log names it once, not on every cycle.
void Refuse(const TRequest& request) {
    SetLastError(request.Error);
    LogOnce(QStringLiteral("Request refused: ") + request.Error);
}

void RunRequest(const TRequest& request, const TRouterContext& router, QString& answer,
                QString* compacted = nullptr, bool* made = nullptr) {
    if (SiblingStandsIn()) {
        answer = kNotOnline;
        return;
    }
    if (FirstParamLower() == QLatin1String("debug2")) {
        answer = router.CannedPage();
        return;
    }
    if (!request.Valid()) {
        Refuse(request);
        answer.clear();
        return;
    }
    switch (request.Road) {
    case TRoad::Telnet:
        TelnetRoad(request, answer);
        break;
    case TRoad::Ftp:
        FtpRoad(request, answer);
        break;
    default:
        HttpRoad(request, router, answer, compacted, made);
    }
}

// The single clients are released on their own threads before the application object goes.
void StopClients() {
    TRequestExecutorState& e = RequestExecutorUnit();
    e.TelnetThread.Stop([&e] { e.Telnet.reset(); });
    e.FtpThread.Stop([&e] { e.Ftp.reset(); });
}

} // namespace

TExecutorHooks& ExecutorHooks() {
    static TExecutorHooks hooks;
    return hooks;
}

QByteArray FetchThroughExecutor(const QString& host, int port, const QString& path) {
    const TRequest request = HttpGetRequest(host, port, path);
    if (!request.Valid())
        throw EEventLogError(
            (QStringLiteral("Cannot fetch the status proxy's log: ") + request.Error).toStdString());
    QString answer;
    ExecuteUrl(request, answer);
    if (answer.isEmpty())
        throw EEventLogError(
            QStringLiteral("No answer from the status proxy: %1").arg(RequestShown(request)).toStdString());
    return answer.toUtf8();
}

TRequestExecutorState& RequestExecutorUnit() {
    // Never destroyed: its client threads end with the application object (StopClients), and a
    // static destructor would run after that.
    static TRequestExecutorState* state = [] {
        auto* s = new TRequestExecutorState;
        qAddPostRoutine(&StopClients);
        return s;
    }();
    return *state;
}

void ExecuteUrl(const QString& requestText, QString& answer) {
    ExecuteUrl(ReadRequestText(requestText), answer);
}

void ExecuteUrl(const TRequest& request, QString& answer, QString* compacted) {
    // Compacted follows Answer; only a fetched page comes compacted already, into the storage
    // Compacted had.
    bool made = false;
    try {
        const TRouterContext router = CurrentRouterContext();
        const QString mode = FirstParamLower();
        if (mode == QLatin1String("debug2") || mode == QLatin1String("debug")) {
            answer = router.CannedPage();
        } else {
            TRequest once = request;
            once.Collect = false;
            QString result = answer;
            RunRequest(once, router, result, compacted, &made);
            answer = result;
        }
    } catch (const std::exception& e) {
        SetLastError(QString::fromStdString(e.what()));
    } catch (...) {
        SetLastError(QStringLiteral("unknown error"));
    }
    if (compacted && !made)
        *compacted = CompactText(answer);
}

void ExecuteRequest(const TRequest& request, QString& answer) {
    RunRequest(request, CurrentRouterContext(), answer);
}

namespace {

THttpResponse GetOnce(const QString& url, const QString& userAgent, const QString& accept,
                      const TRequest* credentials) {
    TRequestExecutorState& e = RequestExecutorUnit();
    THttpOptions options;
    options.UserAgent = userAgent;
    options.Accept = accept;
    options.CaFile = e.CaFile;
    options.ConnectTimeoutMs = e.ConnectTimeoutMs;
    options.TimeoutMs = e.TimeoutMs;
    options.MaxPageBytes = e.MaxPageBytes;
    THttpSession session(options);
    if (credentials && credentials->HasCredentials())
        session.SetBasicAuth(credentials->User, credentials->Password.Reveal());
    THttpResponse r = session.Get(url);
    if (!r.Ok)
        SetLastError(r.Error);
    return r;
}

} // namespace

THttpResponse ExecuteGet(const QString& url, const QString& userAgent, const QString& accept) {
    return GetOnce(url, userAgent, accept, nullptr);
}

THttpResponse ExecuteGet(const TRequest& request, const QString& userAgent, const QString& accept) {
    const bool web = request.Road == TRoad::Http || request.Road == TRoad::Https;
    if (!request.Valid() || !web || request.Lines.isEmpty()) {
        TRequest refused = request;
        if (refused.Error.isEmpty())
            refused.Error = QStringLiteral("%1 is no web page to fetch").arg(RequestShown(request));
        Refuse(refused);
        THttpResponse r;
        r.Error = refused.Error;
        return r;
    }
    return GetOnce(RequestUrl(request.Road == TRoad::Https, request.Host, request.PortOrDefault(),
                              request.Lines.first()),
                   userAgent, accept, &request);
}

QString LastRequestError() {
    TRequestExecutorState& e = RequestExecutorUnit();
    QMutexLocker lock(&e.Lock);
    return e.LastError;
}

} // namespace kx
