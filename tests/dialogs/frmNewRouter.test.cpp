#include "monitor/dialogs/frmNewRouter.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/dialogs/RouterDialogsFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace kx {
namespace {

class NewRouterFormTest : public test::RouterDialogsTest {
protected:
    NewRouterFormTest() : RouterDialogsTest("[Taken]\r\nBrand=T\r\n") {}

    // What the user types: the text, then the change notification.
    static void Type(QObject& form, const char* name, const QString& text) {
        QLineEdit* edit = Control<QLineEdit>(form, name);
        edit->setText(text);
        emit edit->textEdited(text);
    }
};

TEST_F(NewRouterFormTest, FieldsComeBackAsTheyWereFilled) {
    TNewRouter form;
    const TNewRouterFields f = Complete();
    form.Fill(f);
    EXPECT_EQ(form.Collect(), f);
    EXPECT_EQ(Control<QComboBox>(form, "ComboBox1")->currentText(), QStringLiteral("Static IP"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit3")->echoMode(), QLineEdit::Password);
    // A shortname longer than 12 characters cannot be typed.
    EXPECT_EQ(Control<QLineEdit>(form, "Edit10")->maxLength(), 12);
}

TEST_F(NewRouterFormTest, FindWaitsForAnAddressAndAStatusPageAndStaysEnabled) {
    TNewRouter form;
    QPushButton* find = Control<QPushButton>(form, "BitBtn1");
    EXPECT_FALSE(find->isEnabled());
    Type(form, "Edit4", QStringLiteral("status.htm"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit9")->text(), QStringLiteral("status.htm"));
    Type(form, "Edit1", QStringLiteral("192.168.1"));
    EXPECT_FALSE(find->isEnabled());
    Type(form, "Edit1", QStringLiteral("192.168.1.1"));
    EXPECT_TRUE(find->isEnabled());
    Type(form, "Edit1", QString());
    EXPECT_TRUE(find->isEnabled());
}

TEST_F(NewRouterFormTest, InsertWritesTheSectionAndAbortDoesNot) {
    {
        TNewRouter form;
        TNewRouterFields f = Complete();
        f.Name = QStringLiteral("taken");
        form.Fill(f);
        Type(form, "Edit11", f.Name);
        EXPECT_FALSE(Control<QPushButton>(form, "BitBtn3")->isEnabled());
        EXPECT_EQ(ui.shown.size(), 1u);
        Control<QPushButton>(form, "BitBtn2")->click();
        EXPECT_EQ(frmNewRouter::Unit().NewRouterResult, 1);
        EXPECT_EQ(TMemIniFile(RoutersIniPath()).ReadSections(), QStringList{QStringLiteral("Taken")});
    }
    TNewRouter form;
    form.Fill(Complete());
    Type(form, "Edit11", QStringLiteral("New Box 1"));
    QPushButton* insert = Control<QPushButton>(form, "BitBtn3");
    ASSERT_TRUE(insert->isEnabled());
    insert->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(frmNewRouter::Unit().NewRouterResult, 2);
    const TMemIniFile db(RoutersIniPath());
    EXPECT_EQ(db.ReadString(QStringLiteral("New Box 1"), QStringLiteral("IsStaticCheck"), {}),
              QStringLiteral("ip:0.0.0"));
    EXPECT_EQ(db.ReadString(QStringLiteral("New Box 1"), QStringLiteral("Brand"), {}),
              QStringLiteral("Twelve Chars"));
}

TEST_F(NewRouterFormTest, OpensWithTheStoredRouterAccess) {
    TRegistry reg;
    reg.OpenKey(QString::fromLatin1(ProductKey), true);
    reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("10.0.0.2"));
    reg.WriteString(QStringLiteral("LanPort"), QStringLiteral("80"));
    env.writeFile(QStringLiteral("program/Kestrix.ini"), "[Router]\r\nStatusSite=wan.htm\r\n");
    TNewRouter form;
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1")->text(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit4")->text(), QStringLiteral("wan.htm"));
    EXPECT_TRUE(Control<QPushButton>(form, "BitBtn1")->isEnabled());
    EXPECT_EQ(Control<QTabWidget>(form, "PageControl1")->currentIndex(), 0);
}

} // namespace
} // namespace kx
