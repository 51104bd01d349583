// The screen's boxes and choosers stand above the window they were opened from, also above an
// always-on-top one (the event sounds dialog).

#include "monitor/dialogs/QtUserInterface.h"

#include "tests/support/FreshUnits.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace kx {
namespace {

struct Opening {
    const char* name;
    const char* dialogClass;
    std::function<void(TQtUserInterface&)> open;
};

void PrintTo(const Opening& o, std::ostream* os) {
    *os << o.name;
}

class QtUserInterfaceTest : public ::testing::TestWithParam<Opening>, protected test::FreshUnits {};

TEST_P(QtUserInterfaceTest, OpensAboveAnAlwaysOnTopWindow) {
    QDialog onTop;
    onTop.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    onTop.show();
    QWidget* seen = nullptr;
    bool seenOnTop = false;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == &onTop)
            return;
        seen = modal;
        seenOnTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(modal->inherits(GetParam().dialogClass)) << modal->metaObject()->className();
        EXPECT_EQ(modal->parentWidget(), &onTop);
        static_cast<QDialog*>(modal)->reject();
    });
    look.start();
    // Bounded: whatever opened is closed after 5 s.
    QTimer::singleShot(5000, &onTop, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
    });
    TQtUserInterface screen;
    GetParam().open(screen);
    ASSERT_NE(seen, nullptr) << "nothing opened";
    EXPECT_TRUE(seenOnTop);
}

INSTANTIATE_TEST_SUITE_P(
    EveryBoxAndChooser, QtUserInterfaceTest,
    ::testing::Values(
        Opening{
            "OpenFileName", "QFileDialog",
            [](TQtUserInterface& s) {
                EXPECT_TRUE(
                    s.OpenFileName(QStringLiteral("Sounds"), {}, QStringLiteral("Audio (*.wav)")).isEmpty());
            }},
        Opening{"SaveFileName", "QFileDialog",
                [](TQtUserInterface& s) {
                    EXPECT_TRUE(
                        s.SaveFileName(QStringLiteral("Export"), {}, QStringLiteral("All (*)")).isEmpty());
                }},
        Opening{
            "SelectFolder", "QFileDialog",
            [](TQtUserInterface& s) { EXPECT_TRUE(s.SelectFolder(QStringLiteral("Folder"), {}).isEmpty()); }},
        Opening{"InputQuery", "QInputDialog",
                [](TQtUserInterface& s) {
                    QString value = QStringLiteral("kept");
                    EXPECT_FALSE(s.InputQuery(QStringLiteral("Mail"), QStringLiteral("Address"), value));
                    EXPECT_EQ(value, QStringLiteral("kept"));
                }},
        Opening{"MessageDlg", "QMessageBox",
                [](TQtUserInterface& s) {
                    EXPECT_EQ(s.MessageDlg(QStringLiteral("Sure?"), TMsgDlgType::Confirmation,
                                           TMsgDlgButtons::YesNo),
                              TModalResult::No);
                }}),
    [](const ::testing::TestParamInfo<Opening>& p) { return std::string(p.param.name); });

} // namespace
} // namespace kx
