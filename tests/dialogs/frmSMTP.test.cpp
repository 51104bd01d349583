// The notification mail dialog offscreen: its controls by name, Fill and Collect, Save and Cancel.

#include "monitor/dialogs/frmSMTP.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/posting/PostingPass.h"
#include "tests/dialogs/DialogFixture.h"
#include "tests/support/FormSamples.h"
#include "tests/support/QtPrinters.h"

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

class SmtpDialogTest : public test::DialogFixture {
protected:
    static TSmtpFields Sample() { return test::SampleSmtpFields(); }
    static int Force() { return PostingPassUnit().ForceUpdate[ptSMTP]; }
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
    EXPECT_EQ(Control<QPlainTextEdit>(form, "Memo1")->toPlainText(), QStringLiteral("one\n\nthree [ip]"));
}

TEST_F(SmtpDialogTest, SaveWritesAndCancelDoesNot) {
    {
        TSMTP form;
        form.Fill(Sample());
        Control<QPushButton>(form, "BtnSave")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(OpenSmtp(), Sample());
    EXPECT_EQ(Force(), 1);
    {
        TSMTP form; // loads what was saved
        EXPECT_EQ(form.Collect(), Sample());
        Control<QLineEdit>(form, "edtTo")->setText(QStringLiteral("other@example.org"));
        Control<QPushButton>(form, "bbtnCancel")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    EXPECT_EQ(OpenSmtp(), Sample());
    EXPECT_EQ(Force(), 0);

    PostingPassUnit().ForceUpdate[ptSMTP] = 1;
    TSMTP form;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &escape); // Escape is Cancel
    EXPECT_EQ(Force(), 0);
}

} // namespace
} // namespace kx
