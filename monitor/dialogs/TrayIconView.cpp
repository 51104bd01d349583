#include "monitor/dialogs/TrayIconView.h"

#include "monitor/core/base/TrayShown.h"
#include "monitor/core/logs/GuardedCall.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>

namespace kx {

namespace {
// How often the view looks whether the desktop's tray went away and came back (a restarted panel).
constexpr int kTrayWatchMs = 2000;

TTrayMouse MouseOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Context:
        return TTrayMouse::RightButtonDown;
    case QSystemTrayIcon::DoubleClick:
        return TTrayMouse::LeftButtonDoubleClick;
    default:
        return TTrayMouse::Other;
    }
}
} // namespace

TTrayIconView::TTrayIconView(QObject* parent) : QObject(parent), icon_(this) {
    TrayShownUnit().IconView = this;
    // Trays after the StatusNotifierItem protocol never send a double click: a single click that
    // no double click follows does what the double click does, until the tray shows it sends them.
    singleClick_.setSingleShot(true);
    singleClick_.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&singleClick_, &QTimer::timeout, this, [] {
        RunGuarded(QStringLiteral("TSettings"), [] { TrayIconCallback(TTrayMouse::LeftButtonDoubleClick); });
    });
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            if (!sendsDoubleClicks_)
                singleClick_.start();
            return;
        }
        if (reason == QSystemTrayIcon::DoubleClick) {
            sendsDoubleClicks_ = true;
            singleClick_.stop();
        }
        RunGuarded(QStringLiteral("TSettings"), [reason] { TrayIconCallback(MouseOf(reason)); });
    });
    trayAvailable_ = QSystemTrayIcon::isSystemTrayAvailable();
    trayWatch_.setInterval(kTrayWatchMs);
    connect(&trayWatch_, &QTimer::timeout, this, &TTrayIconView::WatchTray);
    trayWatch_.start();
}

TTrayIconView::~TTrayIconView() {
    icon_.hide();
    if (TrayShownUnit().IconView == this)
        TrayShownUnit().IconView = nullptr;
}

TTrayIconView* TTrayIconView::Current() {
    return dynamic_cast<TTrayIconView*>(TrayShownUnit().IconView);
}

void TTrayIconView::SetPopupMenu(QMenu* menu) {
    menu_ = menu;
    // StatusNotifierItem trays show only the menu the icon carries.
    icon_.setContextMenu(menu);
}

void TTrayIconView::Show(const TrayIconRecord& record) {
    // The tray redraws on every set, also of the same picture: only a change is handed on.
    if (!shownIcon_ || *shownIcon_ != record.Icon) {
        auto picture = pictures_.find(record.Icon);
        if (picture == pictures_.end())
            picture = pictures_.insert(record.Icon, QIcon(StateIconPath(record.Icon)));
        icon_.setIcon(*picture);
        shownIcon_ = record.Icon;
    }
    if (icon_.toolTip() != record.Tip)
        icon_.setToolTip(record.Tip);
}

void TTrayIconView::NotifyIcon(TTrayMessage message, const TrayIconRecord& record) {
    switch (message) {
    case TTrayMessage::Add:
        Show(record);
        // A second add registers the icon with the tray anew.
        icon_.hide();
        icon_.show();
        added_ = true;
        break;
    case TTrayMessage::Modify:
        Show(record);
        break;
    case TTrayMessage::Delete:
        icon_.hide();
        added_ = false;
        break;
    }
}

void TTrayIconView::PopupTrayMenu() {
    // The icon's own menu is shown by the tray on the same click.
    if (menu_ && icon_.contextMenu() != menu_)
        menu_->popup(QCursor::pos());
}

void TTrayIconView::WatchTray() {
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    const bool cameBack = available && !trayAvailable_;
    trayAvailable_ = available;
    if (cameBack && added_)
        RunGuarded(QStringLiteral("TSettings"), [] { TaskbarCreated(); });
}

} // namespace kx
