// The support dialog: Send only with a valid case ID, Enter sends then, the report reaches the
// mail program or support.txt, and the forum link opens the forum through the maker's redirect.

#include "monitor/dialogs/frmSupport.h"

#include "common/InstallSettings.h"
#include "monitor/core/forms/MakerLinks.h"
#include "monitor/core/tray/TrayMenu.h"
#include "tests/support/FakeMailProgram.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FormControl.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kx::test {
namespace {

// A valid case ID of this year: the check letter of the digits year, month 01 and 000000.
QString ValidCaseId() {
    const QString digits = QString::number(QDate::currentDate().year()) + QStringLiteral("01000000");
    int total = 0;
    for (int i = 0; i < digits.size(); ++i)
        total += (digits.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return digits.left(4) + u'A' + digits.mid(6) + QStringLiteral("abcdefghik").at((10 - total % 10) % 10);
}

class SupportForm : public ::testing::Test {
protected:
    FreshUnits fresh;
    TempEnv env;
    FakeUserInterface ui;

    static void PressEnter(QWidget* widget) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }
};

TEST_F(SupportForm, SendOnlyWithAValidCaseId) {
    TSupport form;
    auto* send = Control<QPushButton>(form, "BitBtn1");
    auto* invalidMark = Control<QLabel>(form, "Image3");
    auto* validMark = Control<QLabel>(form, "Image4");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(invalidMark->isHidden());
    EXPECT_TRUE(validMark->isHidden());

    const QString valid = ValidCaseId();
    for (const QString& id : {valid, valid.toLower(), valid.left(11), valid.left(11) + u'x', QString()}) {
        const TSupportFields v{id};
        form.Fill(v);
        EXPECT_EQ(form.Collect(), v);
        const bool ok = id.size() == 12 && id.at(11).toLower() == valid.at(11);
        EXPECT_EQ(send->isEnabled(), ok) << id.toStdString();
        EXPECT_EQ(validMark->isHidden(), !ok);
        EXPECT_EQ(invalidMark->isHidden(), ok);
    }
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Support"));
}

TEST_F(SupportForm, EnterSendsOnlyAValidCaseAndTheDialogCloses) {
    FakeMailProgram mailer(env.root());
    TSupport form;
    auto* edit = Control<QLineEdit>(form, "Edit1");
    form.Fill({ValidCaseId().left(11)});
    PressEnter(edit);
    EXPECT_TRUE(mailer.calls().isEmpty());
    EXPECT_NE(form.result(), QDialog::Accepted);

    form.Fill({ValidCaseId()});
    PressEnter(edit);
    ASSERT_EQ(mailer.calls().size(), 1);
    EXPECT_TRUE(
        mailer.calls()[0].contains(QStringLiteral("Support (Case: ") + ValidCaseId().toUpper() + u')'));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(SupportForm, AFailedHandOverLeavesSupportTxtAndTellsTheUser) {
    FakeMailProgram mailer(env.root(), 4);
    TSupport form;
    form.Fill({ValidCaseId()});
    Control<QPushButton>(form, "BitBtn1")->click();
    EXPECT_TRUE(QFileInfo::exists(env.programFolder() + QStringLiteral("support.txt")));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.endsWith(env.programFolder() + QStringLiteral("support.txt")));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The shipped hotline and forum are placeholders: neither is offered.
TEST_F(SupportForm, PlaceholderHotlineAndForumAreNotShown) {
    ASSERT_FALSE(IsRealContact(QString::fromLatin1(settings::SupportHotline)));
    ASSERT_FALSE(IsRealContact(QString::fromLatin1(settings::SupportForumAddress)));
    TSupport form;
    form.show();
    for (const char* name : {"Label1", "Label2", "GroupBox2"})
        EXPECT_FALSE(Control<QWidget>(form, name)->isVisible()) << name;
    EXPECT_TRUE(Control<QWidget>(form, "GroupBox1")->isVisible());
}

} // namespace
} // namespace kx::test
