#pragma once
// The unit-level variables of the Info window's unit frmInfos, and what the logic asks of the
// window. The window implements TInfosView and registers itself in frmInfos::Unit().View; without
// a window the helpers below do nothing. Main thread only.

#include <QString>

namespace kx {

class TInfosView {
public:
    virtual ~TInfosView();
    // Show frmInfos::Unit() as it now stands.
    virtual void InfosChanged() = 0;
    // Shows the window and brings it to the front (it is modeless).
    virtual void ShowInfos() = 0;
    virtual bool InfosVisible() const = 0;
};

namespace frmInfos {

struct State {
    QString RouterHint;  // the hint sentence of the active router profile
    QString InfosDomain; // the router maker's web address
    // "IP Address local" (LIP with Memo1 over it) and "IP Address ISP-connection" (NIP, Memo2).
    QString LIP;
    QString NIP = QStringLiteral("0.0.0.0");
    // The legend label shown in bold: 1 to 6 for L1 to L6, 0 for none.
    int BoldLegend = 0;
    // The size suffix of the legend images once they are loaded (first ShowInfo); empty before.
    bool LegendLoaded = false;
    QString LegendSuffix;
    QString Label7; // "Version " + program version
    TInfosView* View = nullptr;
};

State& Unit();

bool InfosVisible();
// Shows the state in the window while it is visible; a window being shown fills itself.
void InfosChanged();

} // namespace frmInfos

// The legend line of the Info window that the tray icon state stands for: 1 offline, 2 online,
// 3 error, 4 no response, 5 no router, 6 searching; any other value marks none.
void ShowInfosState(int state);
// The Info window's two address lines: the local address, and the WAN IP that the tray tip shows.
void ShowInfosAddresses(const QString& localIP, const QString& wanIP);

} // namespace kx
