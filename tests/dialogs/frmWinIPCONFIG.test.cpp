// The IP configuration window shows what it is given, keeps its place and prints its text.

#include "monitor/dialogs/frmWinIPCONFIG.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/RunCaptured.h"
#include "monitor/core/forms/WinIPCONFIG.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace kx::test {
namespace {

class WinIpConfigForm : public ::testing::Test {
protected:
    FreshUnits fresh;
    TempEnv env;
    FakeUserInterface ui;

    static TIpConfigPreset Shown(bool exitMode) {
        return {QStringLiteral("Kestrix IP Configuration"),
                {QString(), QStringLiteral("   Host Name . . : me"), QStringLiteral("lo:")},
                exitMode};
    }
    void InstallIpConfig(const QByteArray& script) const {
        const QString path = env.writeFile(QStringLiteral("program/kx-ipconfig"), "#!/bin/sh\n" + script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

TEST_F(WinIpConfigForm, ShowsWhatItIsGivenAndKeepsItsPlace) {
    for (const bool exitMode : {true, false}) {
        TWinIPCONFIG form{TDialogPreset{Shown(exitMode)}};
        const TIpConfigPreset back = form.Collect();
        EXPECT_EQ(back.Caption, Shown(exitMode).Caption);
        EXPECT_EQ(back.Lines, Shown(exitMode).Lines);
        EXPECT_EQ(form.windowTitle(), Shown(exitMode).Caption);
        EXPECT_EQ(form.findChild<QToolButton*>(QStringLiteral("ToolButton1"))->text(),
                  exitMode ? QStringLiteral("Exit") : QStringLiteral("Leave"));
        EXPECT_TRUE(form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->isReadOnly());
    }
    EXPECT_FALSE(frmWinIPCONFIG::LoadGeometry().has_value());
    {
        TWinIPCONFIG form{TDialogPreset{Shown(false)}};
        form.setGeometry(40, 50, 600, 400);
        form.close();
    }
    ASSERT_TRUE(frmWinIPCONFIG::LoadGeometry().has_value());
    EXPECT_EQ(frmWinIPCONFIG::LoadGeometry()->Width, 600);
    TWinIPCONFIG again{TDialogPreset{Shown(false)}};
    EXPECT_EQ(again.geometry().size(), QSize(600, 400));
    // Smaller than the window allows is refused.
    again.resize(100, 100);
    EXPECT_GE(again.width(), frmWinIPCONFIG::kMinWidth);
    EXPECT_GE(again.height(), frmWinIPCONFIG::kMinHeight);
}

// Every way out of the shown window keeps its place.
TEST_F(WinIpConfigForm, EscapeKeepsThePlaceAsTheCloseBoxAndLeaveDo) {
    const struct {
        const char* way;
        std::function<void(TWinIPCONFIG&)> leave;
    } ways[] = {
        {"Escape",
         [](TWinIPCONFIG& form) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(form.focusWidget() ? form.focusWidget() : &form, &escape);
         }},
        {"close box", [](TWinIPCONFIG& form) { form.close(); }},
        {"Leave",
         [](TWinIPCONFIG& form) { form.findChild<QToolButton*>(QStringLiteral("ToolButton1"))->click(); }},
    };
    int shift = 0;
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        shift += 10;
        TWinIPCONFIG form{TDialogPreset{Shown(false)}};
        form.show();
        form.setGeometry(40 + shift, 50 + shift, 600 + shift, 400 + shift);
        const QRect placed = form.geometry();
        w.leave(form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(frmWinIPCONFIG::LoadGeometry(),
                  (frmWinIPCONFIG::TGeometry{placed.width(), placed.height(), placed.x(), placed.y()}));
    }
}

// Refresh replaces the listing; renew and release (here without NetworkManager, as kx-ipconfig
// prints it) only add what they did below it.
TEST_F(WinIpConfigForm, RefreshReplacesTheListingRenewAndReleaseAddBelowItAndReleaseAsksFirst) {
    InstallIpConfig("echo 'Kestrix IP Configuration'\n"
                    "if [ \"$1\" = /all ]; then echo 'eth0: 192.0.2.7'; exit 0; fi\n"
                    "echo; echo \"NetworkManager (nmcli) is not installed: $1\"; exit 1\n");
    TWinIPCONFIG form{TDialogPreset{Shown(false)}};
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    form.findChild<QToolButton*>(QStringLiteral("ToolButtonAkt"))->click();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("eth0: 192.0.2.7"));
    form.findChild<QToolButton*>(QStringLiteral("ToolButtonRep"))->click();
    const QString renewed =
        QStringLiteral("eth0: 192.0.2.7\n\nNetworkManager (nmcli) is not installed: /renew");
    EXPECT_EQ(memo->toPlainText(), renewed);

    ui.answers = {TModalResult::No};
    form.findChild<QToolButton*>(QStringLiteral("ToolButtonFrei"))->click();
    EXPECT_EQ(memo->toPlainText(), renewed);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Are you sure to release all connections?"));
    ui.answers = {TModalResult::Yes};
    form.findChild<QToolButton*>(QStringLiteral("ToolButtonFrei"))->click();
    EXPECT_EQ(memo->toPlainText(),
              renewed + QStringLiteral("\n\nNetworkManager (nmcli) is not installed: /release"));
    form.findChild<QToolButton*>(QStringLiteral("ToolButtonAkt"))->click();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("eth0: 192.0.2.7"));
}

// A program that does not end in time: the window keeps what it printed and says it was stopped.
TEST_F(WinIpConfigForm, AProgramStoppedAtTheLimitLeavesItsOutputAndANote) {
    InstallIpConfig("echo 'Kestrix IP Configuration'; echo; echo 'eth0: renewed'; exec sleep 30\n");
    RunCapturedUnit().TimeLimitMs = 1000;
    TWinIPCONFIG form{TDialogPreset{Shown(false)}};
    form.findChild<QToolButton*>(QStringLiteral("ToolButtonRep"))->click();
    EXPECT_EQ(form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText(),
              Shown(false).Lines.join(u'\n') + QStringLiteral("\n\neth0: renewed\n") +
                  Language().Msg_ProgramStopped);
}

TEST_F(WinIpConfigForm, ThePrintoutHasTheHeadingTheFooterAndEveryLine) {
    const auto doc = frmWinIPCONFIG::BuildPrintout(Shown(false).Caption, Shown(false).Lines);
    const QStringList printed = doc->toPlainText().split(QChar::ParagraphSeparator).join(u'\n').split(u'\n');
    ASSERT_GE(printed.size(), 8);
    EXPECT_EQ(printed[0], QStringLiteral("\t"));
    EXPECT_EQ(printed[1], QStringLiteral("\t"));
    EXPECT_EQ(printed[2], QStringLiteral("\tKestrix IP Configuration"));
    EXPECT_TRUE(printed[3].startsWith(QStringLiteral("\tPrinted with -Monitor ")))
        << printed[3].toStdString();
    EXPECT_EQ(printed[4], QString());
    EXPECT_EQ(printed[6], QStringLiteral("\tHost Name . . : me"));

    TWinIPCONFIG form{TDialogPreset{Shown(false)}};
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(env.path(QStringLiteral("ipconfig.pdf")));
    form.PrintOn(printer);
    EXPECT_TRUE(TempEnv::readFile(env.path(QStringLiteral("ipconfig.pdf"))).startsWith("%PDF"));
}

} // namespace
} // namespace kx::test
