#pragma once
// Which row of the status decision a compacted router page falls to. The status cycle acts on
// the row; the router database's fixtures are checked with the same routine.

#include "monitor/core/settings/RouterProfile.h"

#include <QString>

#include <array>

namespace kx {

// The markers of one compacted page, each looked for once however often it is asked for: the
// decision and the tray step ask on the same page. The page must not change meanwhile.
class TPageMarkers {
public:
    explicit TPageMarkers(const QString& page) : page_(page) {}
    // MarkerOccurs(page, Marker); markers are told apart by where their text is stored.
    bool Has(const QString& marker);

private:
    struct TKnown {
        const QChar* Text = nullptr;
        qsizetype Size = 0;
        bool Occurs = false;
    };
    const QString& page_;
    std::array<TKnown, 16> known_{};
    size_t count_ = 0;
};

// In the order in which the rows are tested; the first that applies wins.
enum class TStatusRow {
    Ignore,               // 0: nothing changes in this cycle
    DialUpFails,          // 1
    xDSLOffline,          // 2a
    xDSLOnline,           // 2b
    xDSLNoRouter,         // 2c: xDSL marker, but neither online nor offline
    StaticUnreachable,    // 3a
    StaticOnline,         // 3b
    DynamicOnline,        // 4a
    DynamicReconfiguring, // 4b
    DynamicOffline,       // 4c
    ModemOffline,         // 5a
    ModemDialing,         // 5b
    ModemOnline,          // 5c
    NoRouter,             // 5d: none of the profile's markers
};

// Page: the compacted status page after the WAN-IP step (CutWanIP); Profile: markers compacted.
TStatusRow DecideStatusRow(const QString& page, const RouterProfile& profile);
TStatusRow DecideStatusRow(TPageMarkers& page, const RouterProfile& profile);

} // namespace kx
