#include "monitor/dialogs/TrayIconView.h"
#include "monitor/core/base/UnitState.h"

#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/settings/SettingsState.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/QtPrinters.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QTimer>

#include <gtest/gtest.h>

namespace kx {
namespace {

class FakeInfos final : public TInfosView {
public:
    FakeInfos() { frmInfos::Unit().View = this; }
    ~FakeInfos() override { frmInfos::Unit().View = nullptr; }
    FakeInfos(const FakeInfos&) = delete;
    FakeInfos& operator=(const FakeInfos&) = delete;
    int shown = 0;
    void InfosChanged() override {}
    void ShowInfos() override { ++shown; }
    bool InfosVisible() const override { return false; }
};

TEST(TrayIconView, ShowsTheRecordAndHandsTheClicksToTheLogic) {
    ResetAllUnits();
    test::FakeUserInterface ui;
    FakeInfos infos;
    TTrayIconView tray;
    ASSERT_EQ(TTrayIconView::Current(), &tray);
    QMenu menu;
    tray.SetPopupMenu(&menu);

    TrayIconRecord record;
    record.Icon = QStringLiteral("I_Online");
    record.Tip = QStringLiteral("Verlane - xDSL (online) - 84.133.20.7");
    tray.NotifyIcon(TTrayMessage::Add, record);
    EXPECT_TRUE(tray.Icon().isVisible());
    EXPECT_EQ(tray.Icon().toolTip(), record.Tip);
    EXPECT_FALSE(tray.Icon().icon().isNull());

    record.Icon = QStringLiteral("I_NetError");
    record.Tip = QStringLiteral("Verlane - No Response! - 84.133.20.7");
    tray.NotifyIcon(TTrayMessage::Modify, record);
    EXPECT_EQ(tray.Icon().toolTip(), record.Tip);

    // The icon carries the menu, which the tray itself shows on a right click: never twice.
    EXPECT_EQ(tray.Icon().contextMenu(), &menu);
    emit tray.Icon().activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(menu.isVisible());

    // A tray that sends no double clicks: a single click opens the Info window once the
    // double-click time has passed without one.
    const auto waitPastDoubleClick = [] {
        QEventLoop loop;
        QTimer::singleShot(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200, &loop,
                           &QEventLoop::quit);
        loop.exec();
    };
    emit tray.Icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(infos.shown, 0);
    waitPastDoubleClick();
    EXPECT_EQ(infos.shown, 1);
    // A tray that sends them: the double click opens it, once; single clicks do nothing then.
    emit tray.Icon().activated(QSystemTrayIcon::Trigger);
    emit tray.Icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(infos.shown, 2);
    waitPastDoubleClick();
    EXPECT_EQ(infos.shown, 2);
    emit tray.Icon().activated(QSystemTrayIcon::Trigger);
    waitPastDoubleClick();
    EXPECT_EQ(infos.shown, 2);

    tray.NotifyIcon(TTrayMessage::Delete, record);
    EXPECT_FALSE(tray.Icon().isVisible());
    ResetAllUnits();
}

} // namespace
} // namespace kx
