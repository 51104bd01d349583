// The Info window: its fields round trip, the current tray state in bold, the addresses to copy,
// "more" with the IP configuration window, and the tray's double click in a running program.

#include "monitor/dialogs/frmInfos.h"

#include "common/SharedRoutines.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/TrayIcon.h"
#include "monitor/core/tray/TrayMenu.h"
#include "monitor/dialogs/Dialogs.h"
#include "monitor/dialogs/TrayIconView.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FormControl.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class InfosForm : public ::testing::Test {
protected:
    FreshUnits fresh;
    TempEnv env;
    FakeUserInterface ui;

    void InstallIpConfig() const {
        const QString path =
            env.writeFile(QStringLiteral("program/kx-ipconfig"),
                          "#!/bin/sh\necho 'Kestrix IP Configuration'\necho '  eth0: 192.168.0.10'\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static void SetIconState(int state) {
        QMutexLocker lock(&ShownStatus().Lock);
        ShownStatus().IconState = state;
    }
};

TEST_F(InfosForm, FieldsRoundTrip) {
    TInfos form;
    for (const bool flag : {true, false}) {
        const TInfosFields v{.Title = QStringLiteral("Orvanta - Monitor"),
                             .Hint = QStringLiteral("Orvanta is a <b>mark</b>."),
                             .RouterLink = QStringLiteral("http://www.orvanta.de"),
                             .RouterLinkVisible = !flag,
                             .MakerLink = QStringLiteral("https://www.kestrix.de"),
                             .MakerLinkVisible = flag,
                             .LogoVisible = !flag,
                             .MailLink = QStringLiteral("info@kestrix.de"),
                             .MailLinkVisible = flag,
                             .MoreVisible = !flag};
        form.Fill(v);
        EXPECT_EQ(form.Collect(), v);
    }
    // Texts from profiles are shown as they are, never as markup.
    EXPECT_EQ(Control<QLabel>(form, "Label3")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Control<QLabel>(form, "Label4")->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Info"));
}

TEST_F(InfosForm, ShowsTheCurrentStateInBoldAndLoadsTheLegend) {
    env.writeFile(QStringLiteral("program/Kestrix.ini"), "[Router]\r\nBrand=Orvanta\r\nDomain=NIC\r\n");
    TInfos form;
    const char* const labels[] = {"L1", "L2", "L3", "L4", "L5", "L6"};
    // IconState 1 offline, 2 online, 3 error, 4 no response, 5 no router, 6 searching.
    const int boldLabel[] = {0, 2, 3, 4, 5, 6, 1, 0};
    for (int state = 0; state <= 7; ++state) {
        SetIconState(state);
        ShowInfo();
        for (int l = 1; l <= 6; ++l)
            EXPECT_EQ(Control<QLabel>(form, labels[l - 1])->font().bold(), l == boldLabel[state])
                << "state " << state << " label L" << l;
    }
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(frmInfos::InfosVisible());
    EXPECT_EQ(Control<QLabel>(form, "Label7")->text(), QStringLiteral("Version ") + GetVersion());
    EXPECT_EQ(Control<QLabel>(form, "L5")->toolTip(),
              QStringLiteral("No response from router, may be a network problem."));
    for (const char* image : {"I_Searching", "I_Offline", "I_Online", "I_Error", "I_NetError", "I_Disabled"})
        EXPECT_FALSE(Control<QLabel>(form, image)->pixmap().isNull()) << image;
    // The router lines were read when the window was shown.
    EXPECT_EQ(Control<QLabel>(form, "Label1")->text(), QStringLiteral("Orvanta - Monitor"));
    EXPECT_TRUE(Control<QLabel>(form, "Label5")->isHidden());

    Control<QPushButton>(form, "BitBtn1")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(frmInfos::InfosVisible());
}

// The shipped contact settings are placeholders: no line shows them, and the logo opens the help
// page next to the program.
TEST_F(InfosForm, PlaceholderContactsAreHiddenAndTheLogoOpensTheHelpPage) {
    env.writeFile(QStringLiteral("program/Kestrix.ini"), "[Router]\r\nBrand=Orvanta\r\nDomain=NIC\r\n");
    std::vector<QUrl> opened;
    WebPageUnit().OpenUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    TInfos form;
    form.show();
    // Without a router maker the router line would name the program maker's placeholder.
    for (const char* label : {"Label4", "Label5", "Label6"})
        EXPECT_TRUE(Control<QLabel>(form, label)->isHidden()) << label;
    EXPECT_TRUE(Control<QLabel>(form, "Image8")->isHidden());

    env.writeFile(QStringLiteral("program/Kestrix.ini"),
                  "[Router]\r\nBrand=Orvanta\r\nDomain=http://www.orvanta.de\r\n");
    form.hide();
    form.show();
    auto* logo = Control<QLabel>(form, "Image8");
    EXPECT_FALSE(logo->isHidden());
    EXPECT_FALSE(Control<QLabel>(form, "Label4")->isHidden());
    EXPECT_TRUE(Control<QLabel>(form, "Label5")->isHidden());
    for (const char* name : {"Image8", "Label4"}) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Control<QLabel>(form, name), &release);
    }
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(env.programFolder() + QStringLiteral("hlp_index_e.html")));
    // No redirect to count it: the router maker's page itself.
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("http://www.orvanta.de")));
}

TEST_F(InfosForm, TheAddressesCanBeSelectedAndCopied) {
    TInfos form;
    ShowInfosAddresses(QStringLiteral("192.168.0.10"), QStringLiteral("84.133.20.7"));
    form.show();
    for (const auto& [memo, address] :
         {std::pair{"Memo1", "192.168.0.10"}, std::pair{"Memo2", "84.133.20.7"}}) {
        auto* edit = Control<QLineEdit>(form, memo);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_TRUE(edit->isVisible());
        edit->selectAll();
        EXPECT_EQ(edit->selectedText(), QString::fromLatin1(address)) << memo;
    }
    EXPECT_EQ(Control<QLabel>(form, "LIP")->text(), QStringLiteral("192.168.0.10"));
    EXPECT_EQ(Control<QLabel>(form, "NIP")->text(), QStringLiteral("84.133.20.7"));
}

TEST_F(InfosForm, MoreShowsTheIpConfigurationWindowInstead) {
    {
        TInfos without;
        EXPECT_TRUE(Control<QPushButton>(without, "Button1")->isHidden());
    }
    InstallIpConfig();
    TInfos form;
    auto* more = Control<QPushButton>(form, "Button1");
    EXPECT_FALSE(more->isHidden());
    std::vector<TIpConfigPreset> opened;
    bool infosVisibleMeanwhile = true;
    RegisterDialog(TDialog::WinIPCONFIG, [&](const TDialogPreset& preset) {
        opened.push_back(std::get<TIpConfigPreset>(preset));
        infosVisibleMeanwhile = form.isVisible();
        return 0;
    });
    ShowInfo();
    more->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Caption, QStringLiteral("Kestrix IP Configuration"));
    EXPECT_EQ(opened[0].Lines, QStringList{QStringLiteral("  eth0: 192.168.0.10")});
    EXPECT_FALSE(infosVisibleMeanwhile);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(InfosForm, ADoubleClickOnTheTrayIconShowsTheInfoWindow) {
    RegisterDialogs();
    EXPECT_TRUE(DialogRegistered(TDialog::Support));
    CreateStartForms();
    const auto infos = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Infos"))
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_NE(infos(), nullptr);
    EXPECT_FALSE(infos()->isVisible());
    {
        TTrayIconView tray;
        emit tray.Icon().activated(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(infos()->isVisible());
        EXPECT_EQ(infos()->findChild<QLabel*>(QStringLiteral("Label7"))->text(),
                  QStringLiteral("Version ") + GetVersion());
        // While it is open, a second double click only brings the program to the front.
        emit tray.Icon().activated(QSystemTrayIcon::DoubleClick);
        EXPECT_EQ(ui.bringToFrontCount, 1);
    }
    ReleaseStartForms();
    EXPECT_EQ(infos(), nullptr);
    EXPECT_EQ(frmInfos::Unit().View, nullptr);
}

} // namespace
} // namespace kx::test
