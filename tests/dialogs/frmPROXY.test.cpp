// The status proxy dialog on the offscreen platform, by control name.

#include "monitor/dialogs/frmPROXY.h"

#include "common/LanguageText.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

namespace kx::test {

namespace {

struct ProxyDialog : ::testing::Test {
    TempEnv env;
    void SetUp() override {
        ResetAllUnits();
        LanguageTextUnit().CountryCodeOverride = 1;
        LoadLanguage(Language());
        frmInfos::Unit().LIP = QStringLiteral("192.168.0.5");
    }
    void TearDown() override {
        LanguageTextUnit().CountryCodeOverride = 0;
        ResetAllUnits();
    }
    template <class T> static T* Control(TPROXY& form, const char* name) {
        T* control = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static bool Stored() {
        TRegistry reg;
        return reg.OpenKey(ProductSubKey(QLatin1String(keys::StatusProxy)), false) &&
               !reg.GetValueNames().isEmpty();
    }
};

} // namespace

TEST_F(ProxyDialog, OpensWithItsDefaultsAndFollowsThePortField) {
    TPROXY form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Status Proxy"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1")->text(), QStringLiteral("88"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit2")->text(), QStringLiteral(".htm;.html"));
    EXPECT_FALSE(Control<QCheckBox>(form, "CheckBox1")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(form, "CheckBox2")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(form, "CheckBox2")->isEnabled());
    QPlainTextEdit* memo = Control<QPlainTextEdit>(form, "Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("\"192.168.0.5:88\"")));
    QTimer* timer = Control<QTimer>(form, "Timer1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);

    Control<QLineEdit>(form, "Edit1")->setText(QStringLiteral("8080"));
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("\"192.168.0.5:8080\"")));
    EXPECT_FALSE(Stored());
}

TEST_F(ProxyDialog, ARefreshOfTheSameTextKeepsTheUsersSelection) {
    TPROXY form;
    QPlainTextEdit* memo = Control<QPlainTextEdit>(form, "Memo1");
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(9);
    cursor.setPosition(30, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    const QString selected = memo->textCursor().selectedText();
    ASSERT_FALSE(selected.isEmpty());
    QMetaObject::invokeMethod(Control<QTimer>(form, "Timer1"), "timeout");
    EXPECT_EQ(memo->textCursor().selectedText(), selected);
}

TEST_F(ProxyDialog, FillAndCollectRoundTrip) {
    TPROXY form;
    for (const TProxyFields& f :
         {TProxyFields{}, TProxyFields{QStringLiteral("x"), QString(), true, false},
          TProxyFields{QStringLiteral("8088"), QStringLiteral(".txt"), false, true}}) {
        form.Fill(f);
        EXPECT_EQ(form.Collect(), f);
        EXPECT_EQ(Control<QCheckBox>(form, "CheckBox2")->isEnabled(), f.Active);
    }
}

TEST_F(ProxyDialog, SaveStoresTheTelnetTickOfAnUntickedProxy) {
    SaveProxy({QStringLiteral("8088"), QStringLiteral(".htm"), true, true});
    TPROXY form;
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1")->text(), QStringLiteral("8088"));
    EXPECT_TRUE(Control<QCheckBox>(form, "CheckBox2")->isEnabled());
    Control<QCheckBox>(form, "CheckBox1")->click();
    EXPECT_FALSE(Control<QCheckBox>(form, "CheckBox2")->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(form, "CheckBox2")->isChecked());
    Control<QPushButton>(form, "BitBtn1")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(OpenProxy(), (TProxyFields{QStringLiteral("8088"), QStringLiteral(".htm"), false, true}));
}

TEST_F(ProxyDialog, AbortRestoresTheStoredValuesAndWritesNothing) {
    TPROXY form;
    Control<QLineEdit>(form, "Edit1")->setText(QStringLiteral("9999"));
    Control<QCheckBox>(form, "CheckBox1")->click();
    Control<QPushButton>(form, "BitBtn2")->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.Collect(), TProxyFields{});
    EXPECT_FALSE(Stored());
}

} // namespace kx::test
