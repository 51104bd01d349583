// The script editor offscreen, by control name: fields round trip, the protocol choice, the line
// buttons, and what Save and Abort do.

#include "monitor/dialogs/frmScript.h"

#include "common/LanguageText.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kx {
namespace {

class ScriptFormTest : public ::testing::Test {
protected:
    template <class T> static T* Control(QWidget& form, const char* name) {
        T* control = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static TScriptFields Sample() {
        return {QStringLiteral("Hook"),
                spFTP,
                QStringLiteral("ftp.example.org"),
                QStringLiteral("2121"),
                {QStringLiteral("SITE IP [ip]"), QStringLiteral("QUIT")},
                true,
                QStringLiteral("john"),
                QStringLiteral("se&cr et")};
    }
    static void Choose(QWidget& form, int protocol) {
        auto* combo = Control<QComboBox>(form, "ComboBox1");
        combo->setCurrentIndex(protocol);
        emit combo->activated(protocol);
    }

    test::FreshUnits units;
    test::TempEnv env;
    test::FakeUserInterface ui;
};

TEST_F(ScriptFormTest, ControlsAndRoundTrip) {
    TScript form(OpenScript());
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"})
        Control<QLineEdit>(form, name);
    for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5", "BitBtn6", "BitBtn7"})
        Control<QPushButton>(form, name);
    Control<QCheckBox>(form, "CheckBox1");
    Control<QListWidget>(form, "ListBox1");
    Control<QLabel>(form, "Image1");
    Control<QAction>(form, "Send1");
    Control<QAction>(form, "Export1");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("New Script"));
    // A new script: its default title, HTTP, and no port until a protocol is chosen.
    EXPECT_EQ(form.Collect().Title, QStringLiteral("New Script"));
    EXPECT_EQ(form.Collect().Protocol, spHTTP);
    EXPECT_TRUE(form.Collect().Port.isEmpty());
    EXPECT_EQ(Control<QComboBox>(form, "ComboBox1")->count(), 5);

    form.Fill(Sample());
    EXPECT_EQ(form.Collect(), Sample());
    for (int protocol = 0; protocol < kScriptProtocolCount; ++protocol) {
        TScriptFields f = Sample();
        f.Protocol = protocol;
        form.Fill(f);
        EXPECT_EQ(form.Collect(), f) << protocol;
    }
}

TEST_F(ScriptFormTest, ProtocolChoiceAndLineButtons) {
    TScript form(OpenScript());
    form.Fill(Sample());
    auto* port = Control<QLineEdit>(form, "Edit3");
    auto* line = Control<QLineEdit>(form, "Edit2");
    auto* list = Control<QListWidget>(form, "ListBox1");
    auto* add = Control<QPushButton>(form, "BitBtn4");
    auto* change = Control<QPushButton>(form, "BitBtn5");
    auto* remove = Control<QPushButton>(form, "BitBtn6");

    Choose(form, spTelnet);
    EXPECT_EQ(port->text(), QStringLiteral("23"));
    EXPECT_TRUE(port->isReadOnly());
    Choose(form, spHTTP);
    EXPECT_EQ(port->text(), QStringLiteral("80"));
    EXPECT_FALSE(port->isReadOnly());
    EXPECT_FALSE(add->isEnabled());

    port->setText(QStringLiteral("8080"));
    line->setText(QStringLiteral("/third?ip=[ip]"));
    EXPECT_TRUE(add->isEnabled());
    add->click();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("/third?ip=[ip]"));

    // A click takes the line into the field and puts the protocol's port back.
    list->setCurrentRow(0);
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(line->text(), QStringLiteral("SITE IP [ip]"));
    EXPECT_EQ(port->text(), QStringLiteral("80"));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->count(), 3);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    line->setText(QStringLiteral("/first"));
    EXPECT_TRUE(change->isEnabled());
    change->click();
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("/first"));
    list->setCurrentRow(1);
    emit list->itemClicked(list->item(1));
    remove->click();
    EXPECT_EQ(form.Collect().Lines,
              (QStringList{QStringLiteral("/first"), QStringLiteral("/third?ip=[ip]")}));

    Choose(form, spProgramStart);
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_TRUE(Control<QLineEdit>(form, "Edit5")->isReadOnly());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(ScriptFormTest, SaveWritesAbortDoesNot) {
    {
        TScript form(OpenScript());
        form.Fill(Sample());
        Control<QPushButton>(form, "BitBtn2")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(TIniFile(ProgramIniPath()).SectionExists(QStringLiteral("Script-Hook")));

    {
        TScript form(OpenScript());
        form.Fill(Sample());
        Control<QPushButton>(form, "BitBtn1")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // Reopened as the menu opens a stored script: the same fields, Delete on, no warning.
    TScript stored(OpenScript(QStringLiteral("Hook")));
    EXPECT_EQ(stored.Collect(), Sample());
    EXPECT_TRUE(Control<QPushButton>(stored, "BitBtn3")->isEnabled());
    EXPECT_TRUE(Control<QLabel>(stored, "Image1")->isHidden());
    EXPECT_TRUE(Control<QPushButton>(stored, "BitBtn1")->isEnabled());

    // A new script of that title is refused.
    TScript again(OpenScript());
    Control<QLineEdit>(again, "Edit1")->setText(QStringLiteral("hook"));
    EXPECT_FALSE(Control<QLabel>(again, "Image1")->isHidden());
    EXPECT_FALSE(Control<QPushButton>(again, "BitBtn1")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(again, "BitBtn7")->isEnabled());
}

} // namespace
} // namespace kx
