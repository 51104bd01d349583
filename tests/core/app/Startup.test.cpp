/*
 * Tests the start of the monitor from its parameters to its outcome, without a screen. Parameters
 * are joined into a command line, from which import flags and batch commands are read;
 * SettingsFormCreate then loads the settings, looks for a running copy and either returns an exit
 * code or leaves the monitor running with its icon or window. The units are process-wide, so the
 * fixtures reset them and put fakes in place before a start and clear them afterwards. Batch
 * commands are also tried alone, with a WAN IP set by hand instead of one found by a check.
 */
#include "monitor/core/app/Startup.h"
#include "monitor/core/base/UnitState.h"

#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/CommandLine.h"
#include "monitor/core/base/FileTypes.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayIcon.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/FakeTrayView.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/MonitorSeed.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QThread>

#include <initializer_list>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace kx {
namespace {

using frmSettings::Unit;

// From a range reserved for documentation, so it cannot be mistaken for an address that was really
// found.
const QString kWanIP = QStringLiteral("203.0.113.9");

QStringList L(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* t : texts)
        list << QString::fromLatin1(t);
    return list;
}

// Flags left as {} in a case expect no import at all.
struct JoinCase {
    QStringList params;
    const char* line;
    ImportFlags flags;
};

// The flag depends on the end of the joined line, in either case and with or without _def:
// Service.KXD is a DNS profile, but notes.kxr_def.txt is nothing. Joining puts one blank between
// parameters and trims the ends, so a path that was split at its blank becomes whole again.
TEST(CommandLineTest, ParametersAreJoinedAndTheImportFlagsReadFromTheEnd) {
    QStringList hundred;
    // One digit each and never empty, so the number of words after joining is the number of
    // parameters taken.
    for (int i = 1; i <= 100; ++i)
        hundred << QString::number(i % 10);
    const JoinCase cases[] = {
        {L({"/home/u/My", "Router.kxr_def"}), "/home/u/My Router.kxr_def", {true, false, false, false}},
        {L({"/x/Service.KXD"}), "/x/Service.KXD", {false, true, false, false}},
        {L({"a.kxs"}), "a.kxs", {false, false, true, false}},
        {L({"Deutsch.kxl_def"}), "Deutsch.kxl_def", {false, false, false, true}},
        {L({"notes.kxr_def.txt"}), "notes.kxr_def.txt", {}},
        {L({"show", "", "x.kxr"}), "show", {}}, // the first empty parameter ends the line
        {L({" NoSound "}), "NoSound", {}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.line);
        const QString line = JoinCommandLine(c.params);
        EXPECT_EQ(line, QString::fromLatin1(c.line));
        const ImportFlags f = ImportFlagsOf(line);
        EXPECT_EQ(f.Router, c.flags.Router);
        EXPECT_EQ(f.Dns, c.flags.Dns);
        EXPECT_EQ(f.Script, c.flags.Script);
        EXPECT_EQ(f.Language, c.flags.Language);
    }
    // The hundredth parameter is dropped.
    EXPECT_EQ(JoinCommandLine(hundred).split(QLatin1Char(' ')).size(), 99);
}

// Calls the batch commands directly, without the start around them. What they would find after a
// status check is written into the units by SetUp.
class BatchCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::FreshUnits::Reset(1);
        Unit().Shared.Router.Brand = QStringLiteral("Verlane");
        // No dial pages in this profile, which is what the connect and unconnect commands are
        // tested against.
        Unit().Shared.Router.xDSLConnect = QStringLiteral("none");
        StatusCycleUnit().WanIP = kWanIP; // what the batch start's status check found
    }
    void TearDown() override { test::FreshUnits::Clear(); }
    // The order matters: the parameters have to be stored before ReadCommandLine takes them in,
    // and the command is run from what it read. The result is the exit code of the process.
    static int Run(const QStringList& params) {
        StartupUnit().Params = params;
        ReadCommandLine();
        return RunBatchCommand();
    }
    // Waits, bounded, for a file that a started program writes.
    static QByteArray WaitForFile(const QString& path) {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray data = f.readAll();
                // A line end at the close marks the text as complete; anything else is read again
                // in the next round.
                if (data.endsWith('\n'))
                    return data;
            }
            QThread::msleep(20);
        }
        return {};
    }
    // A program that writes its arguments, one a line, into Out.
    QString ArgumentWriter(const QString& out) const {
        const QString path =
            env.writeFile(QStringLiteral("bin/argwriter"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" +
                                                               out.toUtf8() + ".tmp\"\nmv \"" + out.toUtf8() +
                                                               ".tmp\" \"" + out.toUtf8() + "\"\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    test::TempEnv env;
    test::FakeUserInterface ui;
};

TEST_F(BatchCommandTest, ShowAndClipboardHandTheWanIPOver) {
    EXPECT_EQ(Run({QStringLiteral("SHOW")}), 0);
    ASSERT_EQ(ui.shown.size(), 1u);
    // A plain box without the usual dialog, with its own caption made of brand and version.
    EXPECT_TRUE(ui.shown[0].plainBox);
    EXPECT_EQ(ui.shown[0].caption,
              QStringLiteral("Verlane-Monitor (Version ") + GetVersion() + QLatin1Char(')'));
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Current WAN-IP:\r\n") + kWanIP);

    StatusCycleUnit().WanIP = QStringLiteral("0.0.0.0"); // the router gave none
    Run({QStringLiteral("show")});
    EXPECT_TRUE(ui.shown.back().text.endsWith(QStringLiteral("\r\n0.0.0.0")));

    StatusCycleUnit().WanIP = kWanIP;
    EXPECT_EQ(Run({QStringLiteral("clipboard")}), 0);
    EXPECT_EQ(ui.clipboard, kWanIP);
    // Still the two boxes from before: the clipboard command shows nothing.
    EXPECT_EQ(ui.shown.size(), 2u);
}

TEST_F(BatchCommandTest, UninstallWhileACopyRunsIsRefused) {
    // The refusal is shown to the user but is no failure for the caller: the exit code is 0.
    EXPECT_EQ(Run({QStringLiteral("uninstall")}), 0);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Error);
    EXPECT_EQ(ui.shown[0].text, Language().Msg_PleaseExitbeforeUninstalling);
}

// The status text is looked at before the profile. An xDSL line that is online gets as far as the
// profile, which has no dial pages and leads to the message; other states end without one. Both
// ways return 0.
TEST_F(BatchCommandTest, DialCommandsNeedAnXdslProfileWithDialPages) {
    for (const char* word : {"connect", "unconnect"}) {
        SCOPED_TRACE(word);
        ui.shown.clear();
        // The fake counts over the whole test, so the second word needs a new start.
        ui.bringToFrontCount = 0;
        StatusCycleUnit().StatusText = Language().Stat_xDSLonline;
        EXPECT_EQ(Run({QString::fromLatin1(word)}), 0);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, Language().Msg_NotValidForthisRouter);
        EXPECT_EQ(ui.bringToFrontCount, 1);

        // No router found, no response, static or dynamic line: silently nothing.
        ui.shown.clear();
        StatusCycleUnit().StatusText = Language().Stat_Searching;
        EXPECT_EQ(Run({QString::fromLatin1(word)}), 0);
        EXPECT_TRUE(ui.shown.empty());
    }
}

TEST_F(BatchCommandTest, AFullPathGetsTheWanIPAsOneLine) {
    // The old content is longer than the new line, so a file that was not cut off first would keep
    // a tail of it.
    const QString path = env.writeFile(QStringLiteral("out/IP.txt"), "an older and longer content\r\n");
    EXPECT_EQ(Run({path}), 0);
    EXPECT_EQ(test::TempEnv::readFile(path), QByteArray("203.0.113.9\r\n"));

    // .com and .dll are neither written nor started; a profile path is the import's.
    for (const char* name : {"out/a.com", "out/B.DLL", "out/router.kxr_def"}) {
        SCOPED_TRACE(name);
        // The ending is compared without regard to case, as B.DLL shows. Being skipped is a
        // success with code 0.
        EXPECT_EQ(Run({env.path(QString::fromLatin1(name))}), 0);
        EXPECT_FALSE(QFile::exists(env.path(QString::fromLatin1(name))));
    }
    EXPECT_TRUE(ui.shown.empty());
}

// Two failures that a calling script can tell from the exit code: a file that cannot be created,
// since missing folders are not made, and a program that does not start.
TEST_F(BatchCommandTest, AFailedCommandIsReportedAsAFailure) {
    EXPECT_EQ(Run({env.path(QStringLiteral("missing/folder/ip.txt"))}), 1);
    // An executable file that the system cannot run.
    const QString broken = env.writeFile(QStringLiteral("bin/broken"), QByteArray("\x7f"
                                                                                  "ELF not really",
                                                                                  15));
    // The execute bit makes this a program to start; without it the file would be one to write the
    // address into.
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(Run({broken, QStringLiteral("[ip]")}), 1);
}

// A program's parameters stay separate arguments, so x y arrives as one line. In a[ip]b[ip] the
// first placeholder is filled and the second stays as text.
TEST_F(BatchCommandTest, AProgramGetsItsParametersWithTheFirstPlaceholderOfEachFilled) {
    const QString out = env.path(QStringLiteral("args.txt"));
    const QString program = ArgumentWriter(out);
    EXPECT_EQ(
        Run({program, QStringLiteral("--ip=[IP]"), QStringLiteral("a[ip]b[ip]"), QStringLiteral("x y")}), 0);
    EXPECT_EQ(WaitForFile(out), QByteArray("--ip=203.0.113.9\na203.0.113.9b[ip]\nx y\n"));

    // Otherwise WaitForFile would return the result of the previous run at once.
    QFile::remove(out);
    EXPECT_EQ(Run({program}), 0);
    // Without parameters of its own the program gets the bare address as its one argument.
    EXPECT_EQ(WaitForFile(out), QByteArray("203.0.113.9\n"));

    // Parameters 2 to 12 only.
    QFile::remove(out);
    // The program is parameter 1, and each further one carries its own number as text, so the
    // output shows directly which were passed on: 13 and 14 are missing.
    QStringList params{program};
    for (int i = 2; i <= 14; ++i)
        params << QString::number(i);
    EXPECT_EQ(Run(params), 0);
    EXPECT_EQ(WaitForFile(out), QByteArray("2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n"));
}

// The whole start-up, without a screen; the status check gets its page from Page.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The page is read when the check runs and not now, so a test can set it after this point.
        // Left alone, the router's answer is empty.
        StatusCycleUnit().Fetch = [this](const TRequest&) { return page; };
        // Fixes the language of the texts, which would otherwise depend on the machine that runs
        // the tests.
        LanguageTextUnit().CountryCodeOverride = 1;
        view = std::make_unique<test::FakeSettingsView>();
    }
    // The names and the view go while the units still exist, and the units are cleared last. The
    // runtime folder is a member and outlives all of this.
    void TearDown() override {
        AnswerTo(TWindowText::ApplicationTitle, QString());
        AnswerTo(TWindowText::SettingsCaption, QString());
        RunTime(0);
        view.reset();
        test::FreshUnits::Clear();
    }
    // A stored setup of this version under Key, with a router where nothing listens.
    static void StoreSettings(const QString& key) { test::SeedMonitorSettings(1, 3, key); }

    test::FreshUnits fresh; // first, so that the fakes below register in the fresh state
    test::TempEnv env;
    test::ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    test::FakeUserInterface ui;
    test::FakeTrayView tray;
    // A pointer, so that SetUp can create the view after the hooks and TearDown can remove it
    // before the units are cleared.
    std::unique_ptr<test::FakeSettingsView> view;
    QString page;
};

// The settings lie under an older key. The start has to move them before it loads them: afterwards
// the old key is gone, the product key exists and the stored port is in the window.
TEST_F(StartupTest, ANormalStartTakesTheOlderSettingsAndPutsTheIconUp) {
    StoreSettings(QStringLiteral("\\Software\\Tolvan\\Verlane"));
    StartupUnit().Params = {QStringLiteral("NoSound")};
    // No value means that the start goes on and the event loop is to run; a value would be the
    // exit code to end with.
    EXPECT_FALSE(SettingsFormCreate().has_value());

    const frmSettings::State& s = frmSettings::Unit();
    EXPECT_EQ(StartupUnit().BatchMode, 0);
    EXPECT_EQ(StartupUnit().FirstCheck, 1);
    EXPECT_EQ(StartupUnit().ApplicationTitle, QStringLiteral("Verlane - Monitor"));
    EXPECT_EQ(s.Window.Caption, QStringLiteral("Options (Verlane-Monitor)"));
    EXPECT_EQ(TrayShownUnit().Menu.PopupMenu1SideBar, QStringLiteral("Verlane"));
    EXPECT_EQ(s.Window.Fields.RouterPort.Text, QStringLiteral("1")); // read from the moved key
    EXPECT_TRUE(StartupUnit().StartTime.isValid());
    EXPECT_FALSE(view->visible);
    ASSERT_FALSE(tray.calls.empty());
    // The icon is added first; messages that change it need one that is there.
    EXPECT_EQ(tray.calls.front().message, TTrayMessage::Add);
    EXPECT_EQ(tray.calls.front().record.Tip, QStringLiteral("Verlane - searching..."));
    EXPECT_TRUE(WindowTextAnswers(QStringLiteral("Verlane - Monitor")));
    EXPECT_TRUE(WindowTextAnswers(QStringLiteral("Options (Verlane-Monitor)")));
    // The start also registers the file types, here seen by the one for language files.
    EXPECT_TRUE(QFile::exists(FileTypeDesktopEntryPath(QStringLiteral("kxl_def"))));

    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\Tolvan\\Verlane")));
    EXPECT_TRUE(reg.KeyExists(QString::fromLatin1(ProductKey)));
}

// A desktop without a tray: the settings window is the main window. It shows, the log says why
// in the chosen language, monitoring runs while it is open, and OK, Abort and the close box
// minimise it instead of hiding it, until a tray comes.
TEST_F(StartupTest, WithoutATrayTheSettingsWindowIsTheMainWindow) {
    StoreSettings(QString::fromLatin1(ProductKey));
    StartupUnit().Params = {QStringLiteral("NoSound")};
    // Lets the log text below prove that the message comes in the chosen language and not in a
    // fixed one.
    LanguageTextUnit().CountryCodeOverride = 49;
    TrayIconUnit().TrayAvailable = [] { return false; };
    int fetches = 0;
    // Takes the place of the fixture's answer in order to count the checks.
    StatusCycleUnit().Fetch = [&](const TRequest&) {
        ++fetches;
        return page;
    };
    EXPECT_FALSE(SettingsFormCreate().has_value());
    EXPECT_TRUE(view->visible);
    // The missing tray is noted in the log alone; a message box would hold up every start on such
    // a desktop.
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
    const QByteArray log = test::TempEnv::readFile(EventLogPath());
    EXPECT_TRUE(log.contains("Auf diesem Desktop gibt es keinen Infobereich")) << log.constData();

    // Called directly instead of waiting for the timer. The check is made although the settings
    // window is open, and the timer is running again afterwards.
    TimerCheckTimer();
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());

    BitBtn1Click();
    // OK leads to a check of its own, in addition to the one from the timer.
    EXPECT_EQ(fetches, 2);
    EXPECT_TRUE(view->visible);
    EXPECT_TRUE(view->minimized);
    // Brings the window up again, so that Abort is tried on an open one.
    frmSettings::ShowSettings();
    BitBtn2Click();
    EXPECT_TRUE(view->minimized);

    // TrayAvailable still returns false here; the news of a tray is enough to make OK hide the
    // window again.
    TaskbarCreated();
    frmSettings::ShowSettings();
    BitBtn1Click();
    EXPECT_FALSE(view->visible);
}

// Nothing is stored and no parameter is given. The window opens with a default router address, and
// the one message is the note, yet the start goes on like any other.
TEST_F(StartupTest, AFirstStartOpensTheSettingsWindowWithTheWelcomeNote) {
    EXPECT_FALSE(SettingsFormCreate().has_value());
    EXPECT_TRUE(view->visible);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, Language().Msg_NotePleaseSelect);
    EXPECT_EQ(frmSettings::Unit().Window.Fields.RouterAddress.Text, QStringLiteral("192.168.123.254"));
}

TEST_F(StartupTest, ABatchStartCarriesOutTheCommandWithTheIPOfItsCheck) {
    StoreSettings(QString::fromLatin1(ProductKey));
    // The page that the check will read. The address in its second cell has to travel through the
    // status check into the file.
    page = QStringLiteral("<TD>IP Address</TD><TD ALIGN=CENTER>198.51.100.7</TD> PPPoE "
                          "<TD>Connection Time</TD><TD ALIGN=CENTER>01:02:03</TD>");
    const QString ipFile = env.path(QStringLiteral("ip.txt"));
    StartupUnit().Params = {ipFile};
    // The value is the exit code of the finished command, here success.
    EXPECT_EQ(SettingsFormCreate(), std::optional<int>(0));
    EXPECT_EQ(StartupUnit().BatchMode, 1);
    EXPECT_EQ(test::TempEnv::readFile(ipFile), QByteArray("198.51.100.7\r\n"));
    // A batch start never puts an icon up, not even for a moment.
    EXPECT_TRUE(tray.calls.empty());
}

// Without parameters the start still counts as batch mode once a copy is found, and it takes the
// batch title, so that it does not claim the name the other copy holds. Finding that copy is no
// failure, hence 0.
TEST_F(StartupTest, APlainStartNextToARunningCopyEndsAtOnce) {
    StoreSettings(QString::fromLatin1(ProductKey));
    QLocalServer other;
    // Listens under the title that the stored brand leads to, in the folder where the start will
    // look.
    ASSERT_TRUE(other.listen(InstanceSocketPath(QStringLiteral("Verlane - Monitor"))));
    EXPECT_EQ(SettingsFormCreate(), std::optional<int>(0));
    EXPECT_EQ(StartupUnit().BatchMode, 1);
    EXPECT_EQ(StartupUnit().ApplicationTitle, QStringLiteral("Verlane - Monitor (batchmode)"));
    EXPECT_TRUE(tray.calls.empty());
}

// Kestrix copied into a folder the user cannot write (here /proc, which refuses even root):
// every file it keeps next to itself goes to the user's data folder instead.
TEST_F(StartupTest, AProgramFolderThatCannotBeWrittenSendsItsFilesToTheDataFolder) {
    StoreSettings(QString::fromLatin1(ProductKey));
    // The path need not exist: what counts is that its folder takes no files.
    OverrideProgramPath(QStringLiteral("/proc/Kestrix"));
    const QString data = env.path(QStringLiteral("home/.local/share/Kestrix/"));
    // Just a heading of 11 bytes, so the size check below can tell a completed file from this one.
    env.writeFile(QStringLiteral("home/.local/share/Kestrix/Kestrix.kxl_def"), "[Kestrix]\r\n");
    StartupUnit().Params = {QStringLiteral("NoSound")};
    EXPECT_FALSE(SettingsFormCreate().has_value());

    EXPECT_EQ(ProgramIniPath(), data + QStringLiteral("Kestrix.ini"));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("Kestrix.ini")));
    // The language file there is the one completed with the texts.
    EXPECT_GT(test::TempEnv::readFile(data + QStringLiteral("Kestrix.kxl_def")).size(), 100);
    // The database and both logs are asked for directly, which shows that their own code finds the
    // data folder too and not just the start.
    ASSERT_TRUE(EnsureRoutersIni());
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("Routers.ini")));
    AppendEventLogBlock(QStringLiteral("Errors from:"), {QStringLiteral("x")});
    AppendStatusLogEntry(2, QString());
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("eventlog.txt")));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("statuslog.txt")));
}

// Neither place for the sockets can be used: the variable is unset and the fallback is a link.
// Another copy could then not be found, so the start ends with 1 instead of running unseen beside
// it.
TEST_F(StartupTest, WithoutAPrivateFolderForTheCopiesItDoesNotStart) {
    StoreSettings(QString::fromLatin1(ProductKey));
    qunsetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(ConfigFolder() + QStringLiteral("/Kestrix"));
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("run")), FallbackInstanceFolder()));
    ::testing::internal::CaptureStderr();
    // The result is kept until the capture has ended, so that the output of a failed check is not
    // caught in it.
    const std::optional<int> end = SettingsFormCreate();
    const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(end, std::optional<int>(1));
    EXPECT_TRUE(err.contains(QStringLiteral("no private folder"))) << err.toStdString();
    // The message names the folder, so that the user knows which one to put right.
    EXPECT_TRUE(err.contains(FallbackInstanceFolder()));
    // The reason goes to the event log as well, since a start from the desktop has no console to
    // show it.
    const QString log = QString::fromUtf8(test::TempEnv::readFile(EventLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("Errors from:")));
    EXPECT_TRUE(log.contains(QStringLiteral("it could run as a second copy"))) << log.toStdString();
    EXPECT_TRUE(tray.calls.empty());
    // The title from before the search for a copy is still there: the start ended before it took
    // one of its own.
    EXPECT_EQ(StartupUnit().ApplicationTitle, QStringLiteral("Quorvex (starting)"));
}

} // namespace
} // namespace kx
