#pragma once
// The time protocol client (IdTime1): asks a server for its 32-bit count of seconds since
// 1 January 1900 UTC (RFC 868 over TCP, port 37) and judges the answer before anything sets the
// PC's clock from it: exactly four bytes and then the end of the stream, a time after this
// program was built and, while the local clock itself is after that, within a day of it. Any
// other service on the port, or a server decades off, would otherwise set the clock of the whole
// PC wrong. The count is read as unsigned and placed in the 136-year era nearest to the local
// clock (or the build date, when the clock lies before it), so counts after the rollover of
// February 2036 read as 2036 and later.

#include "platform/TimeProtocol.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace kx {

// Process-wide values of the client; tests aim them at their own peers and dates.
struct TimeClientState {
    quint16 Port = TTimeProtocol::kPort; // where the time-sync tick and the dialog ask
    qint64 EarliestUtcSeconds;           // no server time at or before it is taken
    TimeClientState();
};
TimeClientState& TimeClientUnit();

// Midnight UTC of the day this program was built, in seconds since 1 January 1970 UTC.
qint64 BuildUtcSeconds();

// The moment of Count in seconds since 1 January 1970 UTC, in the era nearest to NowUtcSeconds.
qint64 TimeCountToUtcSeconds(quint32 count, qint64 nowUtcSeconds);

// A larger step of the clock is taken only after the user confirmed it.
inline constexpr qint64 kMaxClockStepSeconds = 24 * 60 * 60;

// A server's answer, judged.
struct TTimeAnswer {
    enum class TKind {
        Time,      // a proper time: may be set
        ZeroCount, // the server sent 0: nothing is set
        BigStep,   // a proper time more than a day from the local clock: set only when confirmed
        Refused,   // the server sent something that is no time
        NoAnswer,  // no connection, or nothing within the bound of the whole transfer
    };
    TKind Kind = TKind::NoAnswer;
    qint64 ServerUtcSeconds = 0; // Time, ZeroCount and BigStep
    QString Why;                 // all but Time: the server and what it sent
};

// What setting the clock from an answer did.
struct TTimeSyncResult {
    bool ZeroCount = false;    // the server sent 0: nothing set
    bool Set = false;          // the clock was set
    bool NotPermitted = false; // the system refused to set the clock
    QString Error;             // why the clock was not set (not for a zero count)
    qint64 ServerUtcSeconds = 0;
};

class TIdTime {
public:
    QString Host;
    quint16 Port = TimeClientUnit().Port;

    // Asks the server on a thread of its own and returns at once; Done runs on the main thread
    // with the judged answer, at the latest TTimeProtocol::kTransferTimeoutMs after the call,
    // also when looking up the name hangs. Off the main thread it asks and answers in place.
    void AskAsync(std::function<void(const TTimeAnswer&)> done) const;
    // The same, waiting for the answer while the event loop runs.
    TTimeAnswer Ask() const;
    // Connects and closes again: true when the server took the connection.
    bool Connect() const;
};

// Sets the clock from a Time or BigStep answer; a zero count sets nothing.
TTimeSyncResult SetClockFrom(const TTimeAnswer& answer);

// The local time of UtcSeconds as the monitor writes it, month first whatever the language
// (24-hour clock), or in another Qt date format.
inline constexpr char kTimeTextFormat[] = "MM/dd/yyyy hh:mm";
inline constexpr char kGermanTimeTextFormat[] = "dd.MM.yyyy hh:mm";
QString TimeText(qint64 utcSeconds, const QString& format = QLatin1String(kTimeTextFormat));
// Now, by the clock in use, in seconds since 1 January 1970 UTC.
qint64 NowUtcSeconds();

} // namespace kx
