// The tray menu on the screen shows the logic's items and runs their handlers.

#include "monitor/dialogs/TrayMenuView.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/TrayMenu.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kx::test {

TEST(TrayMenuView, ShowsItemsWithTitlesAsWrittenAndRunsTheirHandlers) {
    TempEnv env;
    test::FreshUnits::Reset();
    SetTrayMenuCaptions();
    env.writeFile(QStringLiteral("program/Kestrix.ini"), "[FreeDNS-A&B]\r\nNormalService=x\r\n");
    QString openedTitle;
    RegisterDialog(TDialog::FreeDNS, [&openedTitle](const TDialogPreset& preset) {
        openedTitle = std::get<TFreeDnsPreset>(preset).Title;
        return 0;
    });
    {
        TTrayPopupMenu menu;
        TrayShownUnit().Menu.PopupMenu1SideBar = QStringLiteral("Verlane");
        InsertDNS();
        QCoreApplication::processEvents();
        EXPECT_EQ(menu.BarCaption(), QStringLiteral("Verlane"));
        EXPECT_EQ(menu.contentsMargins().left(), TBarPopupMenu::kBarWidth);

        auto* options = menu.findChild<QAction*>(QStringLiteral("Options1"));
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->text(), Language().Menu_Options);
        auto* posting = menu.findChild<QMenu*>(QStringLiteral("IPPosting1"));
        ASSERT_NE(posting, nullptr);
        QAction* dns = nullptr;
        for (QAction* a : posting->actions())
            if (a->objectName() == QStringLiteral("FreeDNS-A&B"))
                dns = a;
        ASSERT_NE(dns, nullptr);
        EXPECT_EQ(dns->text(), QStringLiteral("A&&B"));
        EXPECT_FALSE(dns->icon().isNull());
        dns->trigger();
        EXPECT_EQ(openedTitle, QStringLiteral("A&B"));
        EXPECT_EQ(TrayShownUnit().MenuView, &menu);
    }
    EXPECT_EQ(TrayShownUnit().MenuView, nullptr);
    RegisterDialog(TDialog::FreeDNS, {});
    ResetAllUnits();
}

// The actions of Menu and its submenus, top to bottom.
QList<QAction*> AllActions(const QMenu& menu) {
    QList<QAction*> all;
    for (QAction* a : menu.actions()) {
        all << a;
        if (a->menu())
            all << AllActions(*a->menu());
    }
    return all;
}

TEST(TrayMenuView, AChangeTouchesOnlyWhatChanged) {
    TempEnv env;
    FreshUnits units;
    SetTrayMenuCaptions();
    TTrayPopupMenu menu;
    TrayMenuItems& items = TrayShownUnit().Menu;
    const QList<QAction*> before = AllActions(menu);
    auto* ftp = menu.findChild<QAction*>(QStringLiteral("LinktoFTP1"));
    auto* posting = menu.findChild<QMenu*>(QStringLiteral("IPPosting1"));
    auto* servers = menu.findChild<QMenu*>(QStringLiteral("Servers1"));
    ASSERT_TRUE(ftp && posting && servers);

    // Nothing changed: the same actions, showing the same.
    TrayMenuChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(AllActions(menu), before);

    // A tick and a caption: shown on the actions there are.
    items.LinktoFTP1.Checked = true;
    items.Exit1.Caption = QStringLiteral("Leave");
    TrayMenuChanged();
    TrayMenuChanged(); // told twice before the menu looks
    QCoreApplication::processEvents();
    EXPECT_EQ(AllActions(menu), before);
    EXPECT_TRUE(ftp->isChecked());
    EXPECT_EQ(menu.findChild<QAction*>(QStringLiteral("Exit1"))->text(), QStringLiteral("Leave"));

    // A new user DNS item: its submenu is built anew, the others stay.
    const QList<QAction*> serverActions = servers->actions();
    env.writeFile(QStringLiteral("program/Kestrix.ini"), "[FreeDNS-Home]\r\nNormalService=x\r\n");
    InsertDNS();
    QCoreApplication::processEvents();
    EXPECT_EQ(servers->actions(), serverActions);
    bool found = false;
    for (QAction* a : menu.findChild<QMenu*>(QStringLiteral("IPPosting1"))->actions())
        found = found || a->objectName() == QStringLiteral("FreeDNS-Home");
    EXPECT_TRUE(found);
}

} // namespace kx::test
