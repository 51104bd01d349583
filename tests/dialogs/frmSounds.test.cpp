#include "monitor/dialogs/frmSounds.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/TrayMenu.h"
#include "monitor/dialogs/Dialogs.h"
#include "platform/Registry.h"
#include "tests/support/FakeSoundPlayer.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WaveFile.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kx {
namespace {

class SoundsFormTest : public ::testing::Test {
protected:
    static QString Name(const char* prefix, int number) {
        return QLatin1String(prefix) + QString::number(number);
    }
    template <class T> static T* Control(QWidget& form, const QString& name) {
        T* c = form.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    static QString SoundsKey() { return QString::fromLatin1(ProductKey) + QStringLiteral("\\Sounds"); }
    static bool WindowColoured(QLineEdit* edit) {
        return edit->palette().color(QPalette::Base) ==
               edit->style()->standardPalette().color(QPalette::Base);
    }

    test::FreshUnits fresh;
    test::TempEnv env;
    test::FakeUserInterface ui;
    test::FakeSoundPlayer player;
};

TEST_F(SoundsFormTest, EightRowsInTheFormsOrderAlwaysOnTop) {
    TSounds form;
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Sounds"));
    EXPECT_EQ(Control<QGroupBox>(form, QStringLiteral("GroupBox1"))->title(),
              QStringLiteral("Here you can define individual sounds"));
    EXPECT_EQ(Control<QPushButton>(form, QStringLiteral("BitBtn1"))->text(), QStringLiteral("&Save"));
    EXPECT_EQ(Control<QPushButton>(form, QStringLiteral("BitBtn2"))->text(), QStringLiteral("&Abort"));
    const char* labels[] = {
        "Hi",         "Online", "OK (offline)", "Connection established", "Connection closed",
        "Pleas note", "Error",  "Good bye"};
    TSoundsFields v;
    for (int row = 0; row < kSoundRows; ++row) {
        EXPECT_EQ(Control<QLabel>(form, Name("Label", row + 1))->text(), QLatin1String(labels[row]));
        EXPECT_TRUE(Control<QLineEdit>(form, Name("Edit", row + 1))->text().isEmpty());
        EXPECT_FALSE(WindowColoured(Control<QLineEdit>(form, Name("Edit", row + 1))));
        Control<QToolButton>(form, Name("SpeedButton", row + 1));
        Control<QToolButton>(form, Name("SpeedButton", row + 9));
        v.Paths[row] = QStringLiteral("/sounds/row%1.wav").arg(row);
    }
    form.Fill(v);
    EXPECT_EQ(form.Collect(), v);
}

TEST_F(SoundsFormTest, BrowseTryAndSaveByTheRowsButtons) {
    const QString hi = env.writeFile(QStringLiteral("own/hi.wav"), test::WaveFile(1, 16));
    const QString ok = env.writeFile(QStringLiteral("own/ok.wav"), test::WaveFile(1, 8));
    {
        TRegistry reg;
        reg.OpenKey(SoundsKey(), true);
        reg.WriteString(QStringLiteral("Sound5"), hi); // row 1
    }
    TSounds form;
    QLineEdit* edit1 = Control<QLineEdit>(form, QStringLiteral("Edit1"));
    QLineEdit* edit3 = Control<QLineEdit>(form, QStringLiteral("Edit3"));
    EXPECT_EQ(edit1->text(), hi);
    EXPECT_TRUE(WindowColoured(edit1));

    ui.chosenPaths.push_back(ok);
    Control<QToolButton>(form, QStringLiteral("SpeedButton3"))->click();
    EXPECT_EQ(edit3->text(), ok);
    EXPECT_TRUE(WindowColoured(edit3));
    edit3->setText(ok + QStringLiteral(".missing"));
    EXPECT_FALSE(WindowColoured(edit3));
    // A double click into the edit browses too.
    ui.chosenPaths.push_back(ok);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(edit3, &dbl);
    EXPECT_EQ(edit3->text(), ok);
    EXPECT_EQ(ui.chooserCaptions.size(), 2);

    Control<QToolButton>(form, QStringLiteral("SpeedButton11"))->click(); // row 3
    Control<QToolButton>(form, QStringLiteral("SpeedButton16"))->click(); // row 8, empty
    EXPECT_EQ(player.played, (QStringList{ok, QStringLiteral(":/monitor/sounds/6.wav")}));

    Control<QPushButton>(form, QStringLiteral("BitBtn1"))->click();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SoundsKey(), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Sound5")), hi);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Sound8")), ok);
    EXPECT_EQ(reg.GetValueNames().size(), 2);
}

TEST_F(SoundsFormTest, AbortWritesNothingAndTheSettingsButtonOpensTheDialog) {
    const QString hi = env.writeFile(QStringLiteral("own/hi.wav"), test::WaveFile(1, 16));
    RegisterDialogs();
    EXPECT_TRUE(DialogRegistered(TDialog::Sounds));
    bool opened = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        opened = DialogBusy(TDialog::Sounds);
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(hi);
        dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    });
    OpenEventSounds();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(DialogBusy(TDialog::Sounds));
    EXPECT_FALSE(TRegistry().KeyExists(SoundsKey()));
}

} // namespace
} // namespace kx
