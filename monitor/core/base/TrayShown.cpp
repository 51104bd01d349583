#include "monitor/core/base/TrayShown.h"

#include "monitor/core/base/CommandLine.h"
#include "monitor/core/base/MonitorResources.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/UnitState.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QMutexLocker>
#include <QScreen>

namespace kx {

TTrayView::~TTrayView() = default;
TTrayMenuView::~TTrayMenuView() = default;

TrayShownState& TrayShownUnit() {
    return TUnitState<TrayShownState>::Get();
}

void TrayMenuChanged() {
    if (TTrayMenuView* view = TrayShownUnit().MenuView)
        view->MenuChanged();
}

bool TrayIconHidden() {
    return FirstParamLower() == QLatin1String("ipconfig") || StartupUnit().ImportRouterMode;
}

QString StateIconPath(const QString& name) {
    return QStringLiteral(":/monitor/icons/state/") + name + QStringLiteral(".png");
}

// Linux meaning: the screen's colour depth alone decides (no Windows version test), and X11's
// 24-bit true colour counts as full colour like Windows' 32 bits.
QString IconSuffixForDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 24:
    case 32:
        return {};
    case 8:
    case 16:
        return QStringLiteral("_256");
    default:
        return QStringLiteral("_16");
    }
}

QString IconSuffix() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return IconSuffixForDepth(screen ? screen->depth() : 0);
}

void LoadTrayIcon(const QString& baseName) {
    InitMonitorResources();
    const QString name = baseName + IconSuffix();
    // Every cycle loads its icon; the resources stay as they are while the program runs.
    static QHash<QString, bool> known;
    auto exists = known.find(name);
    if (exists == known.end())
        exists = known.insert(name, QFile::exists(StateIconPath(name)));
    if (!*exists)
        throw ETrayIconError("the state icon " + name.toStdString() +
                             " is missing from the program's resources");
    TrayShownUnit().Icon.Icon = name;
}

void SetTrayTip(const QString& tip) {
    TrayShownState& shown = TrayShownUnit();
    const QStringView cut = QStringView(tip).left(TrayIconRecord::TipLength);
    // An unchanged tip keeps its text: the status proxy knows its answers still hold by that.
    if (shown.Icon.Tip != cut)
        shown.Icon.Tip = cut.toString();
    QMutexLocker lock(&ShownStatus().Lock);
    ShownStatus().TrayTip = shown.Icon.Tip;
}

void ShellNotifyIcon(TTrayMessage message) {
    TrayShownState& shown = TrayShownUnit();
    SetTrayTip(shown.Icon.Tip);
    if (TTrayView* view = shown.IconView)
        view->NotifyIcon(message, shown.Icon);
}

} // namespace kx
