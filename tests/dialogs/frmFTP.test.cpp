// The FTP page upload dialog offscreen: its controls by name, Fill and Collect, Save and Abort.

#include "monitor/dialogs/frmFTP.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/StoreKeys.h"
#include "tests/dialogs/DialogFixture.h"
#include "tests/support/FormSamples.h"
#include "tests/support/QtPrinters.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kx {
namespace {

class FtpDialogTest : public test::DialogFixture {
protected:
    static TFtpFields Sample() { return test::SampleFtpFields(); }
    static int Force() { return PostingPassUnit().ForceUpdate[ptFTP]; }
};

TEST_F(FtpDialogTest, TheControlsCarryTheFields) {
    TFTP form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Link to FTP - provides your dynamic IP to the web!"));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit3")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QPlainTextEdit>(form, "Memo1")->toPlainText(),
              QStringLiteral("var MyIP = \"[IP]\";\nvar LastUpdatet = \"[TIME]\";"));

    form.Fill(Sample());
    EXPECT_EQ(form.Collect(), Sample());
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1")->text(), Sample().Host);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit2")->text(), Sample().UserName);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit3")->text(), Sample().Password);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit4")->text(), Sample().Folder);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit5")->text(), Sample().FileName);
    EXPECT_TRUE(Control<QCheckBox>(form, "CheckBox1")->isChecked());
    EXPECT_EQ(Control<QPlainTextEdit>(form, "Memo1")->toPlainText(), QStringLiteral("a=[IP]\nb"));
}

TEST_F(FtpDialogTest, SaveWritesAndAbortDoesNot) {
    {
        TFTP form;
        TFtpFields entered = Sample();
        entered.Host = QStringLiteral("ftp://ftp.example.org/");
        entered.Folder = QStringLiteral("/www/ip/");
        form.Fill(entered);
        Control<QPushButton>(form, "BitBtn1")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(LoadFtpSettings(), Sample());
    EXPECT_EQ(Force(), 1);
    {
        TFTP form; // opening disarms and loads what was saved
        EXPECT_EQ(Force(), 0);
        EXPECT_EQ(form.Collect(), Sample());
        PostingPassUnit().ForceUpdate[ptFTP] = 1;
        Control<QLineEdit>(form, "Edit1")->setText(QStringLiteral("other.example.org"));
        Control<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("changed"));
        Control<QPushButton>(form, "BitBtn2")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(form.Collect(), Sample()); // the stored values again
    }
    EXPECT_EQ(LoadFtpSettings(), Sample());
    EXPECT_EQ(Force(), 0);
}

} // namespace
} // namespace kx
