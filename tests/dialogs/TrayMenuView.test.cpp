// The tray menu on the screen shows the logic's items and runs their handlers.

#include "monitor/dialogs/TrayMenuView.h"
#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/UnitState.h"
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
        frmSettings::Unit().Window.Menu.PopupMenu1SideBar = QStringLiteral("Verlane");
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
        EXPECT_EQ(frmSettings::Unit().Window.MenuView, &menu);
    }
    EXPECT_EQ(frmSettings::Unit().Window.MenuView, nullptr);
    RegisterDialog(TDialog::FreeDNS, {});
    ResetAllUnits();
}

} // namespace kx::test
