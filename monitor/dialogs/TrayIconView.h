#pragma once
// The monitor's icon in the desktop's tray (QSystemTrayIcon): shows the record that the logic
// keeps, hands mouse events to it, and adds the icon again when the desktop's tray comes back.

#include "monitor/core/base/TrayShown.h"
#include "monitor/core/tray/TrayIcon.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <optional>

class QMenu;

namespace kx {

class TTrayIconView final : public QObject, public TTrayView {
    Q_OBJECT
public:
    // Registers itself as the tray of TrayIconUnit() for its lifetime.
    explicit TTrayIconView(QObject* parent = nullptr);
    ~TTrayIconView() override;

    void NotifyIcon(TTrayMessage message, const TrayIconRecord& record) override;
    void PopupTrayMenu() override;

    // The tray menu (PopupMenu1), popped up on a right click.
    void SetPopupMenu(QMenu* menu);
    // The view that TrayIconUnit() uses, if it is one of these.
    static TTrayIconView* Current();

    QSystemTrayIcon& Icon() { return icon_; }

private:
    void Show(const TrayIconRecord& record);
    void WatchTray();

    QSystemTrayIcon icon_;
    QPointer<QMenu> menu_;
    QHash<QString, QIcon> pictures_;   // decoded once each, by resource name
    std::optional<QString> shownIcon_; // the resource name the icon shows
    QTimer trayWatch_;
    QTimer singleClick_;
    bool sendsDoubleClicks_ = false;
    bool trayAvailable_ = false;
    bool added_ = false;
};

} // namespace kx
