// The time dialog offscreen: its fields round-trip through the controls, it opens on the seeded
// list with EU-Germany chosen and marks the servers, Save writes and Abort does not.

#include "monitor/dialogs/frmNetTime.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/servers/TimeSync.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/support/FakeTimeSync.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace kx {
namespace {

class NetTimeFormTest : public ::testing::Test {
protected:
    template <class T> static T* Control(QWidget& form, const char* name) {
        T* control = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static bool WaitUntil(const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    static QString TimeSyncKey() { return ProductSubKey(QLatin1String(keys::TimeSync)); }

    test::FreshUnits fresh;
    test::TempEnv env;
    test::FakeUserInterface ui;
    test::FakePinger pinger;
};

TEST_F(NetTimeFormTest, FieldsRoundTripThroughTheControls) {
    TNetTime form;
    const TNetTimeFields defaults = form.Collect();
    EXPECT_EQ(defaults, TNetTimeFields{});
    TNetTimeFields f;
    f.Hostname = QStringLiteral(" ptbtime1.ptb.de");
    f.Interval = 9999999;
    f.Active = true;
    f.Server = true;
    f.NotRun = QStringLiteral("Lotus Notes; Game ");
    form.Fill(f);
    EXPECT_EQ(form.Collect(), f);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1")->text(), f.Hostname);
    EXPECT_TRUE(Control<QCheckBox>(form, "CheckBox2")->isChecked());
    EXPECT_EQ(Control<QSpinBox>(form, "SpinEdit1")->minimum(), 1);
}

TEST_F(NetTimeFormTest, OpensOnTheSeededListWithGermanyAndMarksTheServers) {
    pinger.Reach({QStringLiteral("time-a-g.nist.gov")});
    TNetTime form(TNetTimePreset{1, true});
    EXPECT_EQ(form.objectName(), QStringLiteral("NetTime"));
    auto* regions = Control<QListWidget>(form, "SelCountries");
    auto* servers = Control<QListWidget>(form, "ListView1");
    auto* keys = Control<QListWidget>(form, "MyCountries");
    ASSERT_EQ(regions->count(), 49);
    EXPECT_EQ(regions->item(0)->text(), QStringLiteral("US-California"));
    ASSERT_NE(regions->currentItem(), nullptr);
    EXPECT_EQ(regions->currentItem()->text(), QStringLiteral("EU-Germany"));
    EXPECT_EQ(keys->count(), 143);
    EXPECT_TRUE(keys->isHidden());
    EXPECT_EQ(TimeSyncUnit().TimeSyncChanged, 1);

    form.show();
    ASSERT_EQ(servers->count(), 12);
    EXPECT_EQ(form.windowTitle(), Language().Title_TimePinging);
    ASSERT_TRUE(WaitUntil([&] { return form.windowTitle() == Language().Title_Time; }));
    int reachable = 0;
    for (int i = 0; i < servers->count(); ++i) {
        const int mark = servers->item(i)->data(Qt::UserRole).toInt();
        EXPECT_NE(mark, TNetTime::NotPinged) << i;
        reachable += mark == TNetTime::Reachable ? 1 : 0;
        EXPECT_EQ(mark == TNetTime::Reachable,
                  servers->item(i)->text() == QStringLiteral("time-a-g.nist.gov"));
    }
    EXPECT_EQ(reachable, 1);

    servers->setCurrentRow(1);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1")->text(), servers->item(1)->text());
    regions->setCurrentRow(0);
    EXPECT_EQ(servers->count(), 9);
    form.hide();
}

TEST_F(NetTimeFormTest, OfflineOpeningPingsWithoutThePingingCaptionAndSaysHowItChecked) {
    pinger.Reach({QStringLiteral("gap0")}, true);
    {
        TMemIniFile ini(ProgramIniPath());
        ini.WriteString(QString::fromLatin1(keys::TimeServers), QStringLiteral("EU-Gap0"),
                        QStringLiteral("gap0"));
        ini.WriteString(QString::fromLatin1(keys::TimeServers), QStringLiteral("EU-Gap1"),
                        QStringLiteral("gap1"));
        ini.WriteString(QString::fromLatin1(keys::TimeServers), QStringLiteral("EU-Gap3"),
                        QStringLiteral("gap3"));
        ini.UpdateFile();
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(StoreName(store::TimeSyncVersion), QStringLiteral("an older one"));
    }
    TNetTime form(TNetTimePreset{0, false}); // not opened from the tray: no question
    EXPECT_TRUE(ui.shown.empty());
    auto* servers = Control<QListWidget>(form, "ListView1");
    form.show();
    EXPECT_EQ(form.windowTitle(), Language().Title_Time);
    ASSERT_EQ(servers->count(), 2);
    ASSERT_TRUE(
        WaitUntil([&] { return servers->item(1)->data(Qt::UserRole).toInt() != TNetTime::NotPinged; }));
    EXPECT_EQ(servers->item(0)->data(Qt::UserRole).toInt(), TNetTime::Reachable);
    EXPECT_EQ(servers->item(1)->data(Qt::UserRole).toInt(), TNetTime::Unreachable);
    EXPECT_EQ(servers->item(0)->toolTip(), Language().Hint_TimeTcpProbe);
    form.hide();
}

TEST_F(NetTimeFormTest, SaveWritesAndAbortDoesNot) {
    {
        TNetTime form;
        Control<QLineEdit>(form, "Edit1")->setText(QStringLiteral("time.example"));
        Control<QCheckBox>(form, "CheckBox1")->setChecked(true);
        Control<QPushButton>(form, "BitBtn2")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TimeSyncKey(), false)); // opened with creation, as the dialog does
        EXPECT_FALSE(reg.ValueExists(QStringLiteral("Hostname")));
        EXPECT_EQ(TimeSyncUnit().TimeSyncChanged, 1) << "opening alone makes the next tick synchronise";
    }
    TimeSyncUnit().TimeSyncChanged = 0;
    TNetTime form;
    Control<QLineEdit>(form, "Edit1")->setText(QStringLiteral("time.example"));
    Control<QSpinBox>(form, "SpinEdit1")->setValue(15);
    Control<QCheckBox>(form, "CheckBox1")->setChecked(true);
    Control<QLineEdit>(form, "Edit2")->setText(QStringLiteral("Game"));
    const TNetTimeFields wanted = form.Collect();
    TimeSyncUnit().TimeSyncChanged = 0;
    Control<QPushButton>(form, "BitBtn1")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(TimeSyncUnit().TimeSyncChanged, 1);
    EXPECT_EQ(LoadNetTimeFields(), wanted);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TimeSyncKey(), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Hostname")), QStringLiteral("time.example"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Interval")), 15);
    EXPECT_EQ(reg.ReadString(QStringLiteral("NotRun")), QStringLiteral("Game"));
}

} // namespace
} // namespace kx
