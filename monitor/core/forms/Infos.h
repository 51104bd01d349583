#pragma once

#include "monitor/core/base/InfosState.h"
// The logic of the Info window: what its router lines and links show, where the links lead and
// whether the IP configuration can be shown. The legend, the version and the two addresses live
// in frmInfos::Unit() (monitor/core/base/InfosState.h), which the status cycle and the tray write.

#include <QString>
#include <QUrl>

namespace kx {

struct TInfosFields {
    QString Title;      // the router brand + " - Monitor"
    QString Hint;       // the router profile's hint sentence
    QString RouterLink; // the router maker's web address
    bool RouterLinkVisible = true;
    QString MakerLink; // the program maker's web address
    bool MakerLinkVisible = true;
    bool LogoVisible = true; // the maker's logo, which links where the maker's address does
    QString MailLink;        // the program maker's mail address
    bool MailLinkVisible = true;
    bool MoreVisible = false; // the IP configuration can be shown
    bool operator==(const TInfosFields&) const = default;
};

// Opening (the window's creation): the fields as they stand before the first show.
TInfosFields OpenInfos();
// Each show: the router lines from the program ini's [Router] section; a missing key keeps what
// the field holds. A line that holds no real address is hidden. Sets frmInfos::Unit().RouterHint and
// InfosDomain.
void RefreshInfos(TInfosFields& fields);

// A mail to the program maker with the subject "Quorvex".
QUrl InfosMailTarget();

} // namespace kx
