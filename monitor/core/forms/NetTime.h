#pragma once
// The logic of the time synchronisation dialog (TNetTime): the time server, the interval, the two
// switches and the window titles that hold a synchronisation back; the time servers by region
// from [TimeServers] of the program ini, seeded from our built-in list; the "Intranet" region
// when the polled status proxy of another copy serves time; reachability marks, a server test
// and synchronising at once.

#include "platform/Ping.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace kx::frmNetTime {

struct State {
    int NetTimeConnState = 0;   // the core's ConnState when the dialog opened
    QString IntranetTimeServer; // LAN address of the polled copy that serves time; empty: none
    int PingIndex = 0;          // the server list position being pinged
    int PingLast = 0;           // the last position
};
State& Unit();

} // namespace kx::frmNetTime

namespace kx {

inline constexpr char kIntranetRegion[] = "Intranet";

// What the dialog edits.
struct TNetTimeFields {
    QString Hostname;
    int Interval = 60;
    bool Active = false;
    bool Server = false;
    QString NotRun = QStringLiteral("Lotus Notes");
    static constexpr int MinInterval = 1;
    static constexpr int MaxInterval = 9999999;

    bool operator==(const TNetTimeFields&) const = default;
};

// The region list and the region chosen at opening (-1: none).
struct TTimeServerRegions {
    QStringList Regions;
    int Selected = -1;
};

// Opening (FormCreate): the probe, the reseed question, seeding, the regions, the stored fields;
// afterwards the next tick synchronises. FromTray: the dialog was opened from the tray menu.
struct TNetTimeOpening {
    TNetTimeFields Fields;
    TTimeServerRegions Regions;
    QStringList Keys; // every key of [TimeServers], in file order
};
TNetTimeOpening OpenNetTime(bool fromTray);
// Save: writes the fields to timesync; the next tick synchronises.
void SaveNetTime(const TNetTimeFields& fields);

// The polled copy's LAN address when its status proxy says it serves time, else empty. Asked
// only while this copy polls another copy's status proxy (the proxy menu item is hidden).
QString ProbeIntranetTimeServer();
// Asks whether to replace [TimeServers] after a program update; Yes erases it.
void AskReseedTimeServers(bool fromTray);
// Seeds [TimeServers] from the built-in list when it is missing, and notes the version.
void SeedTimeServers();
// The regions of Keys: each region once, at its key with index 0; EU-Germany chosen where it is,
// else the first; "Intranet" first and chosen when Intranet.
TTimeServerRegions TimeServerRegions(const QStringList& keys, bool intranet);
// The servers of Region: Region + 0, 1, 2 … up to the first gap (the intranet server for
// "Intranet" while there is one).
QStringList TimeServersOf(const QString& region);

// The stored fields, as the opening shows them.
TNetTimeFields LoadNetTimeFields();

// Test (SpeedButton1): connects to Host and says whether that worked.
void CheckTimeServer(const QString& host);
// Synchronise now (SpeedButton2) with the dialog's unsaved fields; writes nothing. Highlight is
// called with true while the question about a running program is open, and false after it.
void SynchronizeNow(const TNetTimeFields& fields, const std::function<void(bool)>& highlight);

// Pings a list of servers one after another, each on a thread of its own and waiting at most
// kPingTimeoutMs, and reports every answer on the owner's thread. A new Start drops the answers
// of the list before.
class TServerPings : public QObject {
public:
    static constexpr int kPingTimeoutMs = 200;

    TServerPings();
    ~TServerPings() override; // waits for a ping under way

    // Index: the list position; called for each entry in order.
    std::function<void(int index, const TPingResult& result)> OnReply;
    std::function<void()> OnDone;

    void Start(const QStringList& hosts);
    bool Running() const { return running_; }

private:
    void PingNext();

    QStringList hosts_;
    int generation_ = 0;
    bool running_ = false;
    std::vector<QThread*> threads_;
};

} // namespace kx
