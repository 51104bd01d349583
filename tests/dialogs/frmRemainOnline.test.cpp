#include "monitor/dialogs/frmRemainOnline.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/dialogs/Dialogs.h"
#include "platform/Registry.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace kx {
namespace {

using frmRemainOnline::Unit;

class RemainOnlineFormTest : public ::testing::Test {
protected:
    template <class T> static T* Control(QWidget& form, const char* name) {
        T* c = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static TRemainOnlineFields Stored() {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), false);
        return {reg.ReadInteger(StoreName(store::RemainOnlineInterval)),
                reg.ReadBool(StoreName(store::RemainOnlineActive)),
                reg.ReadString(StoreName(store::RemainOnlineSite))};
    }
    static void Store(const TRemainOnlineFields& f) {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteInteger(StoreName(store::RemainOnlineInterval), f.Interval);
        reg.WriteBool(StoreName(store::RemainOnlineActive), f.Active);
        reg.WriteString(StoreName(store::RemainOnlineSite), f.Site);
    }

    test::FreshUnits fresh;
    test::TempEnv env;
    test::FakeUserInterface ui;
};

TEST_F(RemainOnlineFormTest, TheControlsCarryTheFieldsAndTheCaptions) {
    TRemainOnline form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Remain Online"));
    EXPECT_EQ(Control<QGroupBox>(form, "GroupBox1")->title(), QStringLiteral("Settings"));
    EXPECT_EQ(Control<QLabel>(form, "Label1")->text(), QStringLiteral("&Interval"));
    EXPECT_EQ(Control<QLabel>(form, "Label2")->text(), QStringLiteral("seconds"));
    EXPECT_EQ(Control<QLabel>(form, "Label3")->text(), QStringLiteral("&Website to call"));
    EXPECT_EQ(Control<QCheckBox>(form, "CheckBox1")->text(), QStringLiteral("&activate Remain Online"));
    EXPECT_EQ(Control<QPushButton>(form, "BitBtn1")->text(), QStringLiteral("&Save"));
    EXPECT_EQ(Control<QPushButton>(form, "BitBtn2")->text(), QStringLiteral("&Abort"));
    QSpinBox* interval = Control<QSpinBox>(form, "SpinEdit1");
    EXPECT_EQ(interval->minimum(), 1);
    EXPECT_EQ(interval->maximum(), 9999);
    EXPECT_EQ(form.Collect(), TRemainOnlineFields{});
    EXPECT_FALSE(Unit().Timer1.isActive());

    for (const TRemainOnlineFields& v :
         {TRemainOnlineFields{1, true, QStringLiteral("www.example.org/x")},
          TRemainOnlineFields{9999, false, QStringLiteral("https://www.example.org:8443/")}}) {
        form.Fill(v);
        EXPECT_EQ(form.Collect(), v);
    }
}

TEST_F(RemainOnlineFormTest, SaveStoresAbortReloadsAndTheCloseBoxKeepsTheEditsUnsaved) {
    const TRemainOnlineFields stored{60, false, QStringLiteral("stored.example.org/")};
    const TRemainOnlineFields edited{5, true, QStringLiteral("edited.example.org/")};
    Store(stored);
    TRemainOnline form;
    EXPECT_EQ(form.Collect(), stored);

    form.show();
    form.Fill(edited);
    Control<QPushButton>(form, "BitBtn2")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(Unit().Controls, stored);
    EXPECT_FALSE(Unit().Timer1.isActive());

    form.show();
    EXPECT_EQ(form.Collect(), stored);
    form.Fill(edited);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Stored(), stored);
    // The next tick uses what the controls hold.
    EXPECT_EQ(Unit().Controls, edited);

    form.show();
    EXPECT_EQ(form.Collect(), edited);
    Control<QPushButton>(form, "BitBtn1")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Stored(), edited);
    EXPECT_TRUE(Unit().Timer1.isActive());
    EXPECT_EQ(Unit().Timer1.interval(), 5000);

    // The hang-up switches it off while the form is hidden; the form shows it next time.
    SwitchOffRemainOnline();
    form.show();
    EXPECT_FALSE(Control<QCheckBox>(form, "CheckBox1")->isChecked());
    form.close();
    EXPECT_FALSE(Stored().Active);
    EXPECT_FALSE(Unit().Timer1.isActive());
}

TEST_F(RemainOnlineFormTest, TheTrayItemShowsTheOneFormThatLivesFromStartToExit) {
    RegisterDialogs();
    EXPECT_TRUE(DialogRegistered(TDialog::RemainOnline));
    Store({30, true, QStringLiteral("www.example.org/")});
    CreateStartForms();
    // Created at start, the form armed the timer from the store.
    EXPECT_TRUE(Unit().Timer1.isActive());
    EXPECT_EQ(Unit().Timer1.interval(), 30000);

    QWidget* shown[2] = {};
    for (QWidget*& seen : shown) {
        QTimer::singleShot(0, [&seen] {
            seen = QApplication::activeModalWidget();
            EXPECT_TRUE(DialogBusy(TDialog::RemainOnline));
            if (seen)
                seen->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
        });
        LaunchDialog(TDialog::RemainOnline, {}, nullptr);
        EXPECT_FALSE(DialogBusy(TDialog::RemainOnline));
    }
    ASSERT_NE(shown[0], nullptr);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_TRUE(Unit().Timer1.isActive());
    ReleaseStartForms();
    EXPECT_FALSE(Unit().Timer1.isActive());
}

} // namespace
} // namespace kx
