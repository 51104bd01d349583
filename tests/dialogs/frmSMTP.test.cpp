// The notification mail dialog offscreen: its controls by name, Fill and Collect, Save and Cancel.

#include "monitor/dialogs/frmSMTP.h"

#include "common/LanguageText.h"
#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/UnitState.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kx {
namespace {

class SmtpDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAllUnits();
        LanguageTextUnit() = LanguageTextState{};
        LanguageTextUnit().CountryCodeOverride = 1;
        LoadLanguage(Language());
    }
    void TearDown() override {
        ResetAllUnits();
        LanguageTextUnit() = LanguageTextState{};
    }
    template <class T> static T* Control(QWidget& form, const char* name) {
        T* c = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static TSmtpFields Sample() {
        TSmtpFields f;
        f.To = QStringLiteral("ann@example.org");
        f.Subject = QStringLiteral("IP [ip]");
        f.CC = QStringLiteral("cc@example.org");
        f.BCC = QStringLiteral("bcc@example.org");
        f.Priority = 4;
        f.Receipt = true;
        f.Server = QStringLiteral("mail.example.org");
        f.Port = QStringLiteral("587");
        f.AuthType = 1;
        f.Account = QStringLiteral("ann");
        f.Password = QStringLiteral("pw");
        f.ReturnMail = QStringLiteral("me@example.org");
        f.Active = true;
        f.Body = {QStringLiteral("one"), QString(), QStringLiteral("three")};
        return f;
    }
    static int Force() { return PostingPassUnit().ForceUpdate[ptSMTP]; }

    test::TempEnv env;
};

TEST_F(SmtpDialogTest, TheControlsCarryTheFields) {
    TSMTP form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Mail-Notification"));
    EXPECT_EQ(Control<QGroupBox>(form, "grpSettings")->title(), QStringLiteral("SMTP-Settings"));
    EXPECT_EQ(Control<QPlainTextEdit>(form, "Memo2")->toPlainText(), Language().Memo_SMTP);
    EXPECT_TRUE(Control<QPlainTextEdit>(form, "Memo2")->isReadOnly());
    EXPECT_EQ(Control<QLineEdit>(form, "edtOutgoingPassword")->echoMode(), QLineEdit::Password);
    // A new setup: the design values.
    EXPECT_EQ(Control<QLineEdit>(form, "edtOutgoingPort")->text(), QStringLiteral("25"));
    EXPECT_EQ(Control<QComboBox>(form, "cboPriority")->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>(form, "cboOutgoingAuthType")->count(), 2);
    EXPECT_EQ(form.Collect(), TSmtpFields());

    form.Fill(Sample());
    EXPECT_EQ(form.Collect(), Sample());
    EXPECT_EQ(Control<QLineEdit>(form, "edtTo")->text(), Sample().To);
    EXPECT_EQ(Control<QLineEdit>(form, "edtSubject")->text(), Sample().Subject);
    EXPECT_EQ(Control<QLineEdit>(form, "edtCC")->text(), Sample().CC);
    EXPECT_EQ(Control<QLineEdit>(form, "edtBCC")->text(), Sample().BCC);
    EXPECT_EQ(Control<QComboBox>(form, "cboPriority")->currentText(), QStringLiteral("Lowest"));
    EXPECT_TRUE(Control<QCheckBox>(form, "cbReceipt")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(form, "edtOutgoingServer")->text(), Sample().Server);
    EXPECT_EQ(Control<QComboBox>(form, "cboOutgoingAuthType")->currentText(), QStringLiteral("Simple Login"));
    EXPECT_EQ(Control<QLineEdit>(form, "edtOutgoingAccount")->text(), Sample().Account);
    EXPECT_EQ(Control<QLineEdit>(form, "edtReturnMail")->text(), Sample().ReturnMail);
    EXPECT_TRUE(Control<QCheckBox>(form, "cbActive")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(form, "cbForce")->isChecked());
    EXPECT_EQ(Control<QPlainTextEdit>(form, "Memo1")->toPlainText(), QStringLiteral("one\n\nthree"));
}

TEST_F(SmtpDialogTest, SaveWritesAndCancelDoesNot) {
    {
        TSMTP form;
        form.Fill(Sample());
        Control<QPushButton>(form, "BtnSave")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(frmSMTP::LoadSmtpSettings(), Sample());
    EXPECT_EQ(Force(), 1);
    {
        TSMTP form; // loads what was saved
        EXPECT_EQ(form.Collect(), Sample());
        Control<QLineEdit>(form, "edtTo")->setText(QStringLiteral("other@example.org"));
        Control<QPushButton>(form, "bbtnCancel")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    EXPECT_EQ(frmSMTP::LoadSmtpSettings(), Sample());
    EXPECT_EQ(Force(), 0);

    PostingPassUnit().ForceUpdate[ptSMTP] = 1;
    TSMTP form;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &escape); // Escape is Cancel
    EXPECT_EQ(Force(), 0);
}

} // namespace
} // namespace kx
