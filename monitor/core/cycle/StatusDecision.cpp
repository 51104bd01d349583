#include "monitor/core/cycle/StatusDecision.h"

#include "monitor/core/request/CompactText.h"

namespace kx {

bool TPageMarkers::Has(const QString& marker) {
    for (size_t i = 0; i < count_; ++i) {
        if (known_[i].Text == marker.constData() && known_[i].Size == marker.size())
            return known_[i].Occurs;
    }
    const bool occurs = MarkerOccurs(page_, marker);
    if (count_ < known_.size())
        known_[count_++] = {marker.constData(), marker.size(), occurs};
    return occurs;
}

TStatusRow DecideStatusRow(const QString& page, const RouterProfile& profile) {
    TPageMarkers markers(page);
    return DecideStatusRow(markers, profile);
}

TStatusRow DecideStatusRow(TPageMarkers& page, const RouterProfile& p) {
    const auto has = [&page](const QString& marker) { return page.Has(marker); };
    if (has(p.Ignore))
        return TStatusRow::Ignore;
    if (has(p.IsError))
        return TStatusRow::DialUpFails;
    if (has(p.IsDSLCheck)) {
        // Offline first: an offline page may hold the online marker too.
        if (has(p.NotOnlineCheck))
            return TStatusRow::xDSLOffline;
        if (has(p.IsOnlineCheck))
            return TStatusRow::xDSLOnline;
        return TStatusRow::xDSLNoRouter;
    }
    if (has(p.IsStaticCheck))
        return has(p.IsUnreachCheck) ? TStatusRow::StaticUnreachable : TStatusRow::StaticOnline;
    if (has(p.IsDynamicCheck)) {
        if (!has(p.IsDynamicOffline))
            return TStatusRow::DynamicOnline;
        return has(p.IsDynamicReconf) ? TStatusRow::DynamicReconfiguring : TStatusRow::DynamicOffline;
    }
    if (has(p.NotOnlineCheck))
        return has(p.IsDialing) ? TStatusRow::ModemDialing : TStatusRow::ModemOffline;
    if (has(p.IsOnlineCheck) && !has(p.IsDialing))
        return TStatusRow::ModemOnline;
    return TStatusRow::NoRouter;
}

} // namespace kx
