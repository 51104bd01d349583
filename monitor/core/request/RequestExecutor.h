#pragma once
// The request executor: every network request of the monitor goes through it. Callers hand it a
// request (RequestText.h) and get one answer back: the page text, or a send log of the lines
// sent. Around the router's status page it requests the profile's login and logout pages, keeps
// the raw page as CachedStatusPage, notices when the polled "router" is another copy's status
// proxy, and stands down while the sibling IP-watch program does the job.
//
// Calls block their caller; on the main thread the event loop keeps running meanwhile
// (AntiFreeze.h), so further calls may start nested. Each HTTP call has a client of its own; the
// one telnet and the one FTP client take their calls one after the other. Callable from any
// thread (the status proxy calls from its server threads).

#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/request/AntiFreeze.h"
#include "monitor/core/request/FtpClient.h"
#include "monitor/core/request/HttpSession.h"
#include "monitor/core/request/RequestText.h"
#include "monitor/core/request/TelnetClient.h"

#include <QMutex>
#include <QString>

#include <memory>

namespace kx {

struct TRequestExecutorState {
    // Settings. Every transfer is bounded; tests shorten the bounds and name their own
    // certificate authority.
    QString CaFile; // certificate authorities trusted beside none other; empty: the system's
    int ConnectTimeoutMs = 10000;
    int TimeoutMs = 30000;
    qsizetype MaxPageBytes = 16 * 1024 * 1024;
    qsizetype MaxStatusPageBytes = 2 * 1024 * 1024; // no router's status page comes near it
    int SiblingRecheckMs = 10000;                   // how long a look at the sibling program holds
    int TelnetPort = 23;
    int TelnetReplyWaitMs = 3000;
    int FtpReplyTimeoutMs = 10000; // per command line: the 20 waits of 500 ms

    // What the executor keeps between calls, under Lock.
    QMutex Lock;
    QString LastLoginAnswer;      // the router's last login answer written to the event log
    QString LastError;            // what the last failed HTTP line or FTP call met; never a password
    QString LastLogged;           // the last line written to the event log once, not per call
    qint64 SiblingCheckedMs = -1; // when the sibling program was last looked for
    bool SiblingStands = false;

    // The single telnet and FTP clients, each used only on its own thread.
    TWorkerThread TelnetThread{QStringLiteral("kx-telnet")};
    TWorkerThread FtpThread{QStringLiteral("kx-ftp")};
    std::unique_ptr<TTelnetClient> Telnet;
    std::unique_ptr<TFtpClient> Ftp;

    // This PC's address as the last transfer on the main thread connected (direct mode: the
    // status cycle's own).
    QString LocalIP;
};

// What the executor cannot decide below the tray: how to answer a router address that leads
// back to this program's own status proxy. The tray installs it; none: nothing but the refusal.
struct TExecutorHooks {
    std::function<void(bool proxyPage)> LoopGuard;
};
TExecutorHooks& ExecutorHooks();

// A GET of Path on Host:Port through the executor, for another copy's log (SetRemoteLogFetch);
// an empty answer raises EEventLogError.
QByteArray FetchThroughExecutor(const QString& host, int port, const QString& path);
TRequestExecutorState& RequestExecutorUnit();

// Reads RequestText (a profile's or template's text, ReadRequestText) and runs it as
// ExecuteUrl(TRequest) does.
void ExecuteUrl(const QString& requestText, QString& answer);
// Runs Request without collecting. Never raises: after an error Answer keeps what it held before
// the call. A request that is no request (Error set) is sent nowhere and written to the event log.
// With Compacted, it receives CompactText(Answer), made once for a fetched page.
void ExecuteUrl(const TRequest& request, QString& answer, QString* compacted = nullptr);

// The executor proper. Without Request.Collect Answer is the page of the first line, with it a
// send log of all lines. The telnet road raises ETelnetError or EConvertError (a bad character
// code); the HTTP and FTP roads catch their own errors. The router's user name and password fill
// "[un]" and "[pw]" only on requests to the router's own address and port.
void ExecuteRequest(const TRequest& request, QString& answer);

// What the clients that dialogs keep for themselves (the profile submission, the keep-online
// fetch) send as their user agent and Accept header.
inline constexpr char kOwnClientUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr char kOwnClientAccept[] = "text/html, */*";

// One GET of Url (a whole "http://" or "https://" address) with the executor's bounds and
// certificate checks, sent as UserAgent with the Accept header Accept; the event loop is served
// meanwhile. The answer as it came: Ok is false when none came back or its status is an error.
THttpResponse ExecuteGet(const QString& url, const QString& userAgent, const QString& accept);
// The same for the first line of an HTTP or HTTPS request, with its credentials. Nothing else
// goes with it: no router login, no second look at a frameset, and this PC's address on the
// connection is not kept. A request that is no web request is sent nowhere; the event log names
// it once.
THttpResponse ExecuteGet(const TRequest& request, const QString& userAgent, const QString& accept);

// The last error the HTTP or FTP road met (for diagnostics; never holds a password).
QString LastRequestError();

} // namespace kx
