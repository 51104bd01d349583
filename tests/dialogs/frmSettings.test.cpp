#include "monitor/dialogs/frmSettings.h"
#include "monitor/core/base/UnitState.h"

#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayMenu.h"
#include "platform/Registry.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/MonitorSeed.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kx {
namespace {

class SettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::FreshUnits::Clear();
        LanguageTextUnit().CountryCodeOverride = 1;
        // A stored setup of this version with a router where nothing listens.
        test::SeedMonitorSettings(1, 3);
        StartupUnit().Params = {QStringLiteral("nosound")};
    }
    void TearDown() override {
        AnswerTo(TWindowText::ApplicationTitle, QString());
        AnswerTo(TWindowText::SettingsCaption, QString());
        test::FreshUnits::Clear();
    }
    template <class T> static T* Control(QWidget& form, const char* name) {
        return form.findChild<T*>(QString::fromLatin1(name));
    }

    test::TempEnv env;
    test::ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    test::FakeUserInterface ui;
};

TEST_F(SettingsFormTest, TheHiddenWindowCarriesEveryControlAndClosingIsAbort) {
    TSettings form;
    EXPECT_FALSE(form.EndCode().has_value());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Options (Verlane-Monitor)"));
    for (const char* name :
         {"Label1", "Label2", "Label4", "Label5", "Label6", "Label7", "Img_NIC", "I_Offline", "I_Online",
          "I_Error", "I_NetError", "I_Disabled", "I_Searching", "I_Dialing", "I_Online2"})
        EXPECT_NE(Control<QLabel>(form, name), nullptr) << name;
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"})
        EXPECT_NE(Control<QLineEdit>(form, name), nullptr) << name;
    for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox5"})
        EXPECT_NE(Control<QCheckBox>(form, name), nullptr) << name;
    for (const char* name : {"Button1", "BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5"})
        EXPECT_NE(Control<QPushButton>(form, name), nullptr) << name;
    ASSERT_NE(Control<QSpinBox>(form, "SpinEdit1"), nullptr);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit3")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QPushButton>(form, "BitBtn1")->text(), QStringLiteral("&OK"));

    QLineEdit* address = Control<QLineEdit>(form, "Edit1");
    EXPECT_EQ(address->text(), QStringLiteral("127.0.0.1"));
    form.ShowSettings();
    address->setText(QStringLiteral("typed.example"));
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(address->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ui.shown.size(), 0u);
}

TEST_F(SettingsFormTest, OkStoresWhatTheUserTyped) {
    TSettings form;
    form.ShowSettings();
    Control<QLineEdit>(form, "Edit4")->setText(QStringLiteral("2"));
    Control<QSpinBox>(form, "SpinEdit1")->setValue(17);
    Control<QPushButton>(form, "BitBtn1")->click();
    EXPECT_FALSE(form.isVisible());
    TRegistry reg;
    reg.OpenKey(QString::fromLatin1(ProductKey), false);
    EXPECT_EQ(reg.ReadString(QStringLiteral("LanPort")), QStringLiteral("2"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Interval")), 17);
}

// Without a tray the window is the main window: OK and the close box minimise it, a minimised
// window is not open, and Options brings it back.
TEST_F(SettingsFormTest, WithoutATrayOkAndTheCloseBoxMinimiseTheWindow) {
    TSettings form;
    frmSettings::Unit().Window.StandsInForTray = true;
    form.ShowSettings();
    Control<QPushButton>(form, "BitBtn1")->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
    EXPECT_FALSE(form.SettingsVisible());

    form.ShowSettings();
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.SettingsVisible());
    form.close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
}

// An object whose event handler fails.
class Failing : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed on purpose");
        return QObject::event(e);
    }
};

TEST_F(SettingsFormTest, AnExceptionThatEscapesAHandlerGoesToTheEventLog) {
    Failing failing;
    QEvent event(QEvent::User);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&failing, &event));
    const QByteArray log = test::TempEnv::readFile(EventLogPath());
    EXPECT_TRUE(log.contains("handler failed on purpose")) << log.constData();
}

TEST_F(SettingsFormTest, F1OpensTheHelpPage) {
    QList<QUrl> opened;
    WebPageUnit().OpenUrl = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    env.writeFile(QStringLiteral("program/hlp_index_e.html"), "<html></html>");
    TSettings form;
    form.ShowSettings();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(env.programFolder() + QStringLiteral("hlp_index_e.html")));
    EXPECT_TRUE(ui.shown.empty());
}

} // namespace
} // namespace kx
