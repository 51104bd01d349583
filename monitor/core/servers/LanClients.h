#pragma once
// Who may use the servers that act towards the router on a client's behalf (the status proxy, the
// port mapper): this PC and the LAN of its interface that holds the router's address. Anyone else
// is turned away before anything of theirs reaches the router, and the refusals are reported
// without flooding the event log.

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>

namespace kx {

// Times of the client rule; tests shorten them and set the clock before Follow.
struct LanClientsState {
    qint64 RefusalReportIntervalMs = 60 * 1000; // at most one event-log block of turned-away clients
    int RecheckIntervalMs = 60 * 1000;          // interfaces come and go: the LAN is looked for again
    std::function<qint64()> MonotonicMs;        // empty: the steady clock
};
LanClientsState& LanClientsUnit();

// An interface address and its prefix length; a null address when not known.
using TSubnet = std::pair<QHostAddress, int>;

// This PC's interface address whose subnet holds RouterAddress (an IP address text), with its
// prefix length; a null address when RouterAddress is no IP address or no interface holds it.
TSubnet LanSubnetTowards(const QString& routerAddress);

// A client of an IPv4 address that reached a dual-stack listener, as that IPv4 address.
QHostAddress PlainClientAddress(const QHostAddress& address);

// This PC (loopback, also IPv4-mapped) and the LAN; without a known LAN only this PC.
bool IsLanClientAllowed(const QHostAddress& client, const TSubnet& lan);

// The rule of one server. Follow and Clear belong to the thread the object lives on (its event
// loop delivers the name lookups and writes the reports); Lan, Allows and Refused may be called
// from any thread.
class TLanClients : public QObject {
public:
    // Server names the server in the event log ("Port mapper").
    explicit TLanClients(QString server, QObject* parent = nullptr);
    ~TLanClients() override;

    // From now on serves the LAN towards RouterAddress, an IP address or a name. A name is
    // resolved without waiting for it; until it is, only this PC is served.
    void Follow(const QString& routerAddress);
    // Only this PC.
    void Clear();

    TSubnet Lan() const;
    bool Allows(const QHostAddress& client) const;
    // Notes a client turned away for Why (empty: it is not one of the allowed clients): one
    // event-log block per interval, which counts the refusals it did not name one by one.
    void Refused(const QHostAddress& client, const QString& why = {});

private:
    void Look();
    void Take(const TSubnet& lan);
    void Write(const QString& block);

    const QString server_;
    QString router_;
    QTimer recheck_;
    int lookupId_ = -1;
    quint64 lookup_ = 0; // the lookup whose answer counts; older answers are dropped

    mutable QMutex lock_; // what server threads read
    TSubnet lan_{QHostAddress(), -1};
    qint64 intervalMs_ = 0;
    std::function<qint64()> clock_;
    qint64 lastReportMs_ = 0;
    bool reported_ = false;
    int unreported_ = 0;
};

} // namespace kx
