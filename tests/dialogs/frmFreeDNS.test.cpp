// The user DNS service editor offscreen, by control name: fields round trip, the warning picture,
// and what Save, Abort and Export do.

#include "monitor/dialogs/frmFreeDNS.h"

#include "common/LanguageText.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kx {
namespace {

class FreeDnsFormTest : public ::testing::Test {
protected:
    template <class T> static T* Control(QWidget& form, const char* name) {
        T* control = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static TFreeDnsFields Sample() {
        return {QStringLiteral("My DNS"),
                QStringLiteral("http://dns.example.org/?h=[id]&ip=[ip]"),
                QStringLiteral("john"),
                QStringLiteral("se&cr et"),
                QStringLiteral("home.example.org"),
                true,
                true};
    }

    test::FreshUnits units;
    test::TempEnv env;
    test::FakeUserInterface ui;
};

TEST_F(FreeDnsFormTest, ControlsAndRoundTrip) {
    TFreeDNS form(OpenFreeDns());
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
        Control<QLineEdit>(form, name);
    for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn5"})
        Control<QPushButton>(form, name);
    Control<QCheckBox>(form, "CheckBox1");
    Control<QCheckBox>(form, "CheckBox2");
    Control<QPlainTextEdit>(form, "Memo1");
    Control<QAction>(form, "Send1");
    Control<QAction>(form, "Export1");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("New DNS-Service"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit2")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QAction>(form, "Send1")->text(), QStringLiteral("Send to \"Dasquo\""));

    form.Fill(Sample());
    EXPECT_EQ(form.Collect(), Sample());
    EXPECT_TRUE(Control<QPushButton>(form, "BitBtn1")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(form, "BitBtn5")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(form, "BitBtn3")->isEnabled());
}

TEST_F(FreeDnsFormTest, TakenOrRefusedTitleShowsWarningAndKeepsSaveDisabled) {
    TIniFile ini(ProgramIniPath());
    ini.WriteString(QStringLiteral("FreeDNS-Stored"), QStringLiteral("NormalService"),
                    QStringLiteral("http://x/"));
    ini.UpdateFile();

    TFreeDNS form(OpenFreeDns());
    auto* image = Control<QLabel>(form, "Image1");
    auto* save = Control<QPushButton>(form, "BitBtn1");
    EXPECT_TRUE(image->isHidden());
    EXPECT_FALSE(save->isEnabled());
    Control<QLineEdit>(form, "Edit1")->setText(QStringLiteral("https://x/"));
    Control<QLineEdit>(form, "Edit4")->setText(QStringLiteral("STORED"));
    EXPECT_FALSE(image->isHidden());
    EXPECT_EQ(image->toolTip(), QStringLiteral("This Title already exists!"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(form, "BitBtn5")->isEnabled());
    Control<QLineEdit>(form, "Edit4")->setText(QStringLiteral("a=b"));
    EXPECT_EQ(image->toolTip(), Language().Hint_TitleRefused);
    Control<QLineEdit>(form, "Edit4")->setText(QStringLiteral("Fresh"));
    EXPECT_TRUE(image->isHidden());
    EXPECT_TRUE(save->isEnabled());

    // The stored service itself, opened for editing: no warning, title read-only, Delete on.
    TFreeDNS stored(OpenFreeDns(QStringLiteral("Stored")));
    EXPECT_TRUE(Control<QLabel>(stored, "Image1")->isHidden());
    EXPECT_TRUE(Control<QLineEdit>(stored, "Edit4")->isReadOnly());
    EXPECT_TRUE(Control<QPushButton>(stored, "BitBtn3")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(stored, "BitBtn1")->isEnabled());
    EXPECT_EQ(stored.windowTitle(), QStringLiteral("Edit DNS-Service"));
}

TEST_F(FreeDnsFormTest, SaveWritesAbortDoesNot) {
    {
        TFreeDNS form(OpenFreeDns());
        form.Fill(Sample());
        Control<QPushButton>(form, "BitBtn2")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(TIniFile(ProgramIniPath()).SectionExists(QStringLiteral("FreeDNS-My DNS")));

    TFreeDNS form(OpenFreeDns());
    form.Fill(Sample());
    Control<QPushButton>(form, "BitBtn1")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(TIniFile(ProgramIniPath())
                  .ReadString(QStringLiteral("FreeDNS-My DNS"), QStringLiteral("NormalService"), {}),
              Sample().Url);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("FreeDNS-My DNS")), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastUpdated")), QStringLiteral("forced"));

    // Export from the menu goes through the screen's file chooser.
    ui.chosenPaths.push_back(env.path(QStringLiteral("dns")));
    Control<QAction>(form, "Export1")->trigger();
    EXPECT_TRUE(
        test::TempEnv::readFile(env.path(QStringLiteral("dns.kxd_def"))).startsWith("[FreeDNS-My DNS]\r\n"));
}

} // namespace
} // namespace kx
