// Profile files are imported as their kind says, and the IP configuration reaches its window.

#include "monitor/core/app/ProfileFiles.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/RunCaptured.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/forms/Routers.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "platform/ProgramPaths.h"
#include "tests/support/FakeSoundPlayer.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class ProfileFilesTest : public ::testing::Test {
protected:
    FreshUnits fresh;
    TempEnv env;
    FakeUserInterface ui;
    FakeSoundPlayer sounds;
    QStringList notified;

    ProfileFilesTest() {
        ProfileFilesUnit().NotifyRunningCopy = [this](const QString& c) { notified << c; };
        ProfileFilesUnit().EndProcess = [] {};
    }
    QString Ini() const { return env.programFolder() + QStringLiteral("Kestrix.ini"); }
    QByteArray Read(const QString& path) const { return TempEnv::readFile(path); }
    QString Profile(const QByteArray& text) const {
        return env.writeFile(QStringLiteral("in/profile file"), text);
    }
    QString LastText() const { return ui.shown.empty() ? QString() : ui.shown.back().text; }
};

TEST_F(ProfileFilesTest, ScriptAndDnsImportsAskBeforeReplacingAndTellTheRunningCopy) {
    struct Case {
        const char* name;
        void (*import)(const QString&);
        QByteArray existing; // the program ini before
        QByteArray profile;
        TModalResult answer;
        QByteArray iniAfter; // empty: unchanged
        const char* message; // the start of the last message
        const char* refresh; // what the running copy was told, empty: nothing
    };
    const Case cases[] = {
        {"new script", &ImportScriptProfile, "[Router]\r\nBrand=X\r\n",
         "[Script-Ping]\r\nProtocol=4\r\nLine-0=/bin/true [ip]\r\n", TModalResult::No,
         "[Router]\r\nBrand=X\r\n\r\n[Script-Ping]\r\nProtocol=4\r\nLine-0=/bin/true "
         "[ip]\r\nIsImported=True\r\n",
         "Script-Profile \"Ping\" successfully imported.", "RenewScripts"},
        {"same script declined", &ImportScriptProfile, "[Script-Ping]\r\nProtocol=1\r\n",
         "[Script-Ping]\r\nProtocol=4\r\n", TModalResult::No, "",
         "The Script-Profile \"Ping\" already exists!", ""},
        {"same script in other case replaced", &ImportScriptProfile,
         "[script-ping]\r\nProtocol=1\r\n[Other]\r\na=b\r\n", "[Script-Ping]\r\nProtocol=4\r\n",
         TModalResult::Yes, "[Other]\r\na=b\r\n\r\n[Script-Ping]\r\nProtocol=4\r\nIsImported=True\r\n",
         "Script-Profile \"Ping\"", "RenewScripts"},
        {"dns profile given as script", &ImportScriptProfile, "", "[FreeDNS-A]\r\nNormalService=x\r\n",
         TModalResult::No, "", "This Script-Profile file if corrupted!", ""},
        {"title that names another key", &ImportDnsProfile, "", "[FreeDNS-a\\b]\r\nNormalService=x\r\n",
         TModalResult::No, "", "This DynDNS-Profile file if corrupted!", ""},
        {"dns without Version is upgraded", &ImportDnsProfile, "",
         "[FreeDNS-Home]\r\nNormalService=http://u.example/"
         "?hostname=me.example&myip=[ip]&domain=example.org\r\n",
         TModalResult::No,
         "[FreeDNS-Home]\r\nNormalService=http://u.example/"
         "?hostname=[id]&myip=[ip]&domain=[id]\r\nIsImported=True\r\n",
         "DynDNS-Profile \"Home\" successfully imported.", "RenewDynDNS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Ini());
        if (!c.existing.isEmpty())
            env.writeFile(QStringLiteral("program/Kestrix.ini"), c.existing);
        const QString path = Profile(c.profile);
        ui.shown.clear();
        ui.answers = {c.answer};
        notified.clear();
        c.import(path);
        EXPECT_EQ(Read(Ini()), c.iniAfter.isEmpty() ? c.existing : c.iniAfter);
        EXPECT_TRUE(LastText().startsWith(QString::fromUtf8(c.message))) << LastText().toStdString();
        EXPECT_EQ(notified, *c.refresh ? QStringList{QString::fromLatin1(c.refresh)} : QStringList{});
    }
}

TEST_F(ProfileFilesTest, AnOlderDnsProfileIsRewrittenOnlyWhenTheImportGoesAhead) {
    env.writeFile(QStringLiteral("program/Kestrix.ini"), "[FreeDNS-Home]\r\nNormalService=old\r\n");
    const QByteArray older = "[FreeDNS-Home]\r\nNormalService=http://u/?hostname=me&x=1\r\nVersion=1\r\n";
    const QString path = Profile(older);
    ui.answers = {TModalResult::No};
    ImportDnsProfile(path);
    EXPECT_EQ(Read(path), older);

    ui.answers = {TModalResult::Yes};
    ImportDnsProfile(path);
    EXPECT_EQ(Read(path),
              QByteArray("[FreeDNS-Home]\r\nNormalService=http://u/?hostname=[id]&x=1\r\nVersion=2\r\n"));
    // The program ini gets no Version.
    EXPECT_EQ(
        Read(Ini()),
        QByteArray("[FreeDNS-Home]\r\nNormalService=http://u/?hostname=[id]&x=1\r\nIsImported=True\r\n"));
}

TEST_F(ProfileFilesTest, DnsTemplatesOfTheOlderFormatGetThePlaceholder) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://a/?hostname=me.example&x=1", "http://a/?hostname=[id]&x=1"},
        {"http://a/?x=1&DOMAIN=me.example", "http://a/?x=1&DOMAIN=[id]"},
        {"http://a/?Hostname=h&domain=d&z", "http://a/?Hostname=[id]&domain=[id]&z"},
        {"http://a/?none", "http://a/?none"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UpgradeDnsTemplate(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST_F(ProfileFilesTest, RouterImportReplacesTheSectionAndCorruptProfilesChangeNothing) {
    ASSERT_TRUE(EnsureRoutersIni());
    const QByteArray before = Read(RoutersIniPath());
    sounds.played.clear();
    ImportRouterProfile(Profile(QByteArray("no section at all\r\n")));
    ImportRouterProfile(Profile(QByteArray("[Binary]\r\nA=\0x\r\n", 16)));
    ImportRouterProfile(Profile(QByteArray("[Huge]\r\nA=") + QByteArray(kMaxProfileBytes, 'x')));
    EXPECT_EQ(Read(RoutersIniPath()), before);
    EXPECT_EQ(sounds.BuiltinNumbers(), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(LastText(), QStringLiteral("This Router-Profile file if corrupted!"));

    ui.shown.clear();
    ImportRouterProfile(Profile("[My Router 9]\r\nBrand=Mine\r\nStatusSite=s.htm\r\n"));
    const QString routers = QString::fromUtf8(Read(RoutersIniPath()));
    EXPECT_TRUE(routers.endsWith(
        QStringLiteral("[My Router 9]\r\nBrand=Mine\r\nStatusSite=s.htm\r\nIsImported=True\r\n")));
    EXPECT_EQ(LastText(), QStringLiteral("Router-Profile \"My Router 9\" successfull imported."));
    EXPECT_EQ(notified, QStringList{QStringLiteral("RenewRouters")});
    ASSERT_EQ(ui.shown.size(), 1u); // no question for a new name
}

TEST_F(ProfileFilesTest, LanguageFileImport) {
    const QString own = env.programFolder() + QStringLiteral("Kestrix.kxl_def");
    const QByteArray translation = "[Language]\r\nVersion=1\r\n[Kestrix]\r\nBtn_OK=Jawohl\r\n";
    const QString path = env.writeFile(QStringLiteral("in/de.kxl_def"), translation);

    ImportLanguageFile(env.writeFile(QStringLiteral("in/other.kxl_def"), "[Other]\r\nBtn_OK=x\r\n"));
    EXPECT_EQ(LastText(), QStringLiteral("This language file is corrupted!"));

    ui.answers = {TModalResult::No};
    ImportLanguageFile(path);
    EXPECT_FALSE(QFile::exists(own));

    ui.answers = {TModalResult::Yes};
    ImportLanguageFile(path);
    EXPECT_EQ(Read(own), translation);
    EXPECT_TRUE(LastText().startsWith(QStringLiteral("Language file sucessfull imported.")));

    ImportLanguageFile(own);
    EXPECT_EQ(LastText(), QStringLiteral("This is the current language file."));
}

TEST_F(ProfileFilesTest, TheModeBlockRunsTheFlaggedImportAndEnds) {
    int ended = 0;
    ProfileFilesUnit().EndProcess = [&ended] { ++ended; };
    StartupFlags& f = StartupUnit();
    RunModeBlock();
    EXPECT_EQ(ended, 0);

    const QString path = Profile("[Script-S]\r\nLine-0=x\r\n");
    f.ImportScriptMode = true;
    f.CommandLine = path; // a path with a blank, as the joined command line holds it
    RunModeBlock();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(f.ApplicationTitle, QStringLiteral("Script-Profile import"));
    EXPECT_TRUE(QString::fromUtf8(Read(Ini())).contains(QStringLiteral("[Script-S]")));
}

// A stand-in for the IP configuration program, next to the program.
void InstallIpConfig(const TempEnv& env, const QByteArray& script) {
    const QString path = env.writeFile(QStringLiteral("program/kx-ipconfig"), "#!/bin/sh\n" + script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ProfileFilesTest, TheIpConfigurationWindowGetsTheHeadingAsCaption) {
    std::vector<TIpConfigPreset> shown;
    RegisterDialog(TDialog::WinIPCONFIG, [&shown](const TDialogPreset& p) {
        shown.push_back(std::get<TIpConfigPreset>(p));
        EXPECT_TRUE(DialogBusy(TDialog::WinIPCONFIG));
        return 0;
    });
    ShowIpConfig(); // no program: nothing is shown
    EXPECT_TRUE(shown.empty());

    InstallIpConfig(env, "printf '\\n  \\nKestrix IP Configuration\\n\\n   Host Name : me\\n'\n");
    StartupUnit().ApplicationTitle = QStringLiteral("IPCONFIG");
    ShowIpConfig();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Kestrix IP Configuration"));
    EXPECT_EQ(shown[0].Lines, (QStringList{QString(), QStringLiteral("   Host Name : me")}));
    EXPECT_TRUE(shown[0].ExitMode);
    EXPECT_EQ(StartupUnit().ApplicationTitle, QStringLiteral("Kestrix IP Configuration"));
    EXPECT_FALSE(DialogBusy(TDialog::WinIPCONFIG));
}

TEST_F(ProfileFilesTest, RunCapturedCollectsEndsAndReports) {
    QStringList lines{QStringLiteral("kept")};
    EXPECT_TRUE(RunCaptured(env.root(), QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("pwd; echo two")}, lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("kept"), env.root(), QStringLiteral("two")}));

    lines.clear();
    EXPECT_FALSE(RunCaptured(env.root(), QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QStringLiteral("echo x; exit 3")}, lines));
    EXPECT_EQ(lines, QStringList{QStringLiteral("x")});

    // A program that hangs is ended at the limit, which it was told, and a last line says so;
    // output beyond the cap is dropped.
    RunCapturedUnit().TimeLimitMs = 300;
    RunCapturedUnit().MaxOutputBytes = 6;
    lines.clear();
    EXPECT_FALSE(RunCaptured(
        env.root(), QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo \"$KX_TIME_LIMIT_MS\"123; exec sleep 30")}, lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("300123"), Language().Msg_ProgramStopped}));

    lines.clear();
    EXPECT_FALSE(RunCaptured(env.root(), env.path(QStringLiteral("missing")), {}, lines));
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().caption, QStringLiteral("RunCaptured Error"));
}

} // namespace
} // namespace kx::test
