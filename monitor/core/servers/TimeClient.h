#pragma once
// The time protocol client (IdTime1): asks a server for its 32-bit count of seconds since
// 1 January 1900 UTC (RFC 868 over TCP, port 37, 2.5 s read time-out) and sets the PC's clock
// from it. The count is read as unsigned and placed in the 136-year era nearest to the local
// clock, so counts after the rollover of February 2036 read as 2036 and later, not as 1900.
// On the main thread every wait keeps the event loop running.

#include <QString>
#include <QtGlobal>

namespace kx {

// The moment of Count in seconds since 1 January 1970 UTC, in the era nearest to NowUtcSeconds.
qint64 TimeCountToUtcSeconds(quint32 count, qint64 nowUtcSeconds);

// What one synchronisation did.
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
    quint16 Port = 37;

    // The server's time in seconds since 1 January 1970 UTC; raises ETimeProtocolError.
    qint64 DateTime() const;
    // Fetches the server's time and sets the clock from it (a count of 0 sets nothing); raises
    // ETimeProtocolError when the server gives no count. A clock the system does not let us set
    // is in the result, not raised.
    TTimeSyncResult SyncTime() const;
    // Connects and closes again: true when the server took the connection.
    bool Connect() const;
};

// The local time of UtcSeconds as the monitor writes it, month first whatever the language
// (24-hour clock), or in another Qt date format.
inline constexpr char kTimeTextFormat[] = "MM/dd/yyyy hh:mm";
inline constexpr char kGermanTimeTextFormat[] = "dd.MM.yyyy hh:mm";
QString TimeText(qint64 utcSeconds, const QString& format = QLatin1String(kTimeTextFormat));
// Now, by the clock in use, in seconds since 1 January 1970 UTC.
qint64 NowUtcSeconds();

} // namespace kx
