#pragma once
// The event log (eventlog.txt: blocks of errors, exceptions and posting reports) and the status
// log (statuslog.txt: one line per state change), both next to the program, their writers, the
// application's exception handler and the two log viewers of the tray menu.
//
// Both logs are rewritten whole: read, extend, trim to 2000 lines, then replaced atomically
// under a lock file, since a batch copy of the monitor may write them while the running copy does.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kx {

// A log that could not be read, locked or written, or a remote log that could not be fetched.
class EEventLogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Process-wide state of the log unit. The hooks are for tests; empty ones use the real thing.
struct EventLogState {
    std::function<QDateTime()> Now;                   // the local date and time
    std::function<bool(const QString&)> OpenDocument; // shows a file; false when it could not
    std::function<QByteArray(const QString& host, int port, const QString& path)> FetchRemoteLog;
    int LockTimeoutMs = 10000; // how long a writer waits for the other copy's lock
    bool FailureShown = false; // a failed event log write was shown; cleared by the next success
    // Receives that box on the main thread; a reset drops a box not yet shown with it.
    std::unique_ptr<QObject> FailureBoxContext;

    // The timer or menu step that began last; written into every exception block.
    QString LastStep;
    bool StatusLogStarted = false;
};

// How another copy's log is fetched when the state names no fetch of its own; the request area
// installs it (logs lie below the request executor).
using TRemoteLogFetch = std::function<QByteArray(const QString& host, int port, const QString& path)>;
void SetRemoteLogFetch(TRemoteLogFetch fetch);
EventLogState& EventLogUnit();

QString EventLogPath();  // <program folder>/eventlog.txt
QString StatusLogPath(); // <program folder>/statuslog.txt

// The local copy of another copy's log: the router address, cut to the characters a host name
// may hold, + "_eventlog.txt" or "_statuslog.txt", in the program folder.
QString RemoteLogPath(const QString& routerAddress, bool statusLog);

// The router address is another copy's status proxy: the cached status page begins with its mark.
bool RouterIsStatusProxy();

// Fetches another copy's log from its status proxy at the settings window's router address Edit1
// and port Edit4 (80 when that is no number), saves it at RemoteLogPath in place of an older copy
// and returns that path. Raises EEventLogError.
QString SaveRemoteLog(bool statusLog, const QString& edit1, const QString& edit4);

// Appends one block: dash line, TitleText + " " + date and time, dash line, empty line, Body.
// A body entry with line breaks becomes several lines. Raises EEventLogError; the first failure
// after a success is also shown in a message box (queued to the main thread), since the log
// cannot carry it.
void AppendEventLogBlock(const QString& titleText, const QStringList& body);

// Removes from the data folder what copies killed while writing left there and no running copy
// holds: the logs' lock files and the temporary files of atomic replacements (the logs, the
// language file). Called at start.
void RemoveStaleWriterFiles();

// Appends the line for ConnState (1/4 online, 2/8 offline, 3 error, else undefined), preceded by
// the "started" line on the first call of the run. An error at the address of the last error
// line is not repeated. Raises EEventLogError.
void AppendStatusLogEntry(int connState, const QString& wanIP);

// The body of the status cycle's error block for a page it did not recognise: Code 1 (xDSL
// marker but neither online nor offline) or 2 (no marker at all). UrlText is the router address
// as it follows "http://"; its credentials are masked.
QStringList StatusErrorBody(int code, const QString& urlText, const QString& statusSite,
                            const QString& statusPage, const QString& brand);

// UrlText with its credentials (what stands before the "@" of its authority) replaced by the
// language's mask.
QString HideUrlCredentials(const QString& urlText);

// The one line of an exception block.
QString ExceptionLine(const QString& senderClass, const QString& lastStep, const QString& message);

// The application's exception handler: writes the exception with LastStep to the event log and
// shows nothing. A failure to write goes to standard error; it never raises. Main thread.
void ApplicationException(const QString& senderClass, const QString& message);

// The tray menu's log viewers. Edit1 and Edit4 are the settings window's router address and port,
// used when the router address is another copy's status proxy. Raise EEventLogError.
void ConnectionLog1Click(const QString& edit1, const QString& edit4);
void EventLog1Click(const QString& edit1, const QString& edit4);

} // namespace kx
