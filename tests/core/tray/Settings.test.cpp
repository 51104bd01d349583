#include "monitor/core/tray/Settings.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/Autostart.h"
#include "monitor/core/base/CommandLine.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/posting/ServiceTemplates.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/tray/TrayIcon.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/FakeSoundPlayer.h"
#include "tests/support/FakeTrayView.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kx {
namespace {

using frmSettings::Unit;

const QString kProductKey = QString::fromLatin1(ProductKey);

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::FreshUnits::Reset(1);
        // An unchanged version would wait a second for its start sound.
        StartupUnit().Params = {QStringLiteral("nosound")};
        view = std::make_unique<test::FakeSettingsView>();
    }
    void TearDown() override {
        AnswerTo(TWindowText::ApplicationTitle, QString());
        view.reset();
        test::FreshUnits::Clear();
    }

    QString iniPath() const { return env.programFolder() + QStringLiteral("Kestrix.ini"); }
    void writeIni(const char* text) const {
        env.writeFile(QStringLiteral("program/Kestrix.ini"), QByteArray(text));
    }
    QString iniValue(const char* section, const char* key) const {
        return TIniFile(iniPath()).ReadString(QString::fromLatin1(section), QString::fromLatin1(key),
                                              QStringLiteral("<missing>"));
    }
    static TRegistry& product(TRegistry& reg) {
        reg.OpenKey(kProductKey, true);
        return reg;
    }
    // A stored setup of the current version, so that the load is no first run.
    static void storeCurrentSetup() {
        TRegistry reg;
        product(reg).WriteString(QStringLiteral("Version"), GetVersion());
        reg.WriteInteger(QStringLiteral("Interval"), 7);
    }
    static const RouterProfile& profile() { return Unit().Shared.Router; }

    test::TempEnv env;
    test::ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    test::FakeUserInterface ui;
    std::unique_ptr<test::FakeSettingsView> view;
};

TEST_F(SettingsStoreTest, EmptyIniCompletesItselfToTheDocumentedSections) {
    LoadSettings();
    QFile expected(QStringLiteral(KX_FIXTURES "/settings/empty-load.expected.ini"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray golden = expected.readAll();
    EXPECT_EQ(test::TempEnv::readFile(iniPath()), golden);

    EXPECT_EQ(profile().BeforeIP, QStringLiteral("<td>ipaddress</td><tdalign=center>"));
    EXPECT_EQ(profile().LoginSite, QString());
    EXPECT_EQ(ServiceTemplatesUnit().Of(ptCompanity).Normal,
              BuiltinServiceTemplates().Of(ptCompanity).Normal);
    EXPECT_EQ(Unit().Window.Fields.RouterAddress.Text, QStringLiteral("192.168.123.254"));
    EXPECT_EQ(StartupUnit().FirstRun, 1);
    EXPECT_EQ(StartupUnit().ShowWelcome, 1);
    EXPECT_EQ(MonitorSettings().TimeSyncInterval, 60000);
    EXPECT_FALSE(MonitorSettings().DirectMode);
    EXPECT_GT(view->changed, 0);

    // A complete file stays as it is.
    LoadSettings();
    EXPECT_EQ(test::TempEnv::readFile(iniPath()), golden);
}

// One stored ini per case; the check sees the file after the load and the loaded state.
struct IniCase {
    const char* name;
    std::string ini;
    std::function<void(const TIniFile& file, const frmSettings::State& s)> check;
};

class IniMigrationTest : public SettingsStoreTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(IniMigrationTest, LoadReadsAndMigratesTheStoredIni) {
    writeIni(GetParam().ini.c_str());
    LoadSettings();
    GetParam().check(TIniFile(iniPath()), Unit());
}

QString Value(const TIniFile& file, const char* section, const char* key) {
    return file.ReadString(QString::fromLatin1(section), QString::fromLatin1(key),
                           QStringLiteral("<missing>"));
}
const QString kMissing = QStringLiteral("<missing>");

// A companity template of an earlier version, made with one of its older hosts.
std::string OlderCompanityIni(const char* host) {
    return std::string("[companity]\r\nNormalService=http://[un]:[pw]@") + host +
           "/nic/update?hostname=[id]&myip=[ip]&wildcard=[wc]&backmx=[bx]\r\n";
}
void ExpectCurrentCompanityTemplate(const TIniFile& f, const frmSettings::State&) {
    const QString current = BuiltinServiceTemplates().Of(ptCompanity).Normal;
    EXPECT_EQ(ServiceTemplatesUnit().Of(ptCompanity).Normal, current);
    EXPECT_EQ(Value(f, "companity", "NormalService"), current);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniMigrationTest,
    ::testing::Values(
        IniCase{"MarkerIsUsedCompactedButStoredAsWritten",
                "[Router]\r\nIsDSLCheck=<B>PPP over \"Ethernet\"</B>\r\n",
                [](const TIniFile& f, const frmSettings::State& s) {
                    EXPECT_EQ(s.Shared.Router.IsDSLCheck, QStringLiteral("<b>pppoverethernet</b>"));
                    EXPECT_EQ(Value(f, "Router", "IsDSLCheck"),
                              QStringLiteral("<B>PPP over \"Ethernet\"</B>"));
                }},
        IniCase{"LoginSiteTrimmedAndFromTheRoot",
                "[Router]\r\nLoginSite=  login.cgi?u=[un]  \r\nLogoutSite=/out.cgi\r\n",
                [](const TIniFile&, const frmSettings::State& s) {
                    EXPECT_EQ(s.Shared.Router.LoginSite, QStringLiteral("/login.cgi?u=[un]"));
                    EXPECT_EQ(s.Shared.Router.LogoutSite, QStringLiteral("/out.cgi"));
                }},
        IniCase{"EmptyLoginSiteStaysEmpty", "[Router]\r\nLoginSite=\r\nLogoutSite=   \r\n",
                [](const TIniFile&, const frmSettings::State& s) {
                    EXPECT_EQ(s.Shared.Router.LoginSite, QString());
                    EXPECT_EQ(s.Shared.Router.LogoutSite, QString());
                }},
        IniCase{"OlderDialKeysMove", "[Router]\r\nConnect=dial.cgi\r\nDisconnect=hangup.cgi\r\n",
                [](const TIniFile& f, const frmSettings::State& s) {
                    EXPECT_EQ(s.Shared.Router.xDSLConnect, QStringLiteral("dial.cgi"));
                    EXPECT_EQ(s.Shared.Router.xDSLDisconnect, QStringLiteral("hangup.cgi"));
                    EXPECT_EQ(Value(f, "Router", "xDSLConnect"), QStringLiteral("dial.cgi"));
                    EXPECT_EQ(Value(f, "Router", "xDSLDisconnect"), QStringLiteral("hangup.cgi"));
                    EXPECT_EQ(Value(f, "Router", "Connect"), kMissing);
                    EXPECT_EQ(Value(f, "Router", "Disconnect"), kMissing);
                }},
        IniCase{"OlderDhcpKeyGoesFirst", "[Router]\r\nDHCP-Fixed-Mapping or Static-IP=1\r\nDHCPFixed=1\r\n",
                [](const TIniFile& f, const frmSettings::State&) {
                    EXPECT_EQ(Value(f, "Router", "DHCP-Fixed-Mapping or Static-IP"), kMissing);
                    EXPECT_EQ(Value(f, "Router", "DHCPFixed"), QStringLiteral("1"));
                }},
        IniCase{"DhcpFixedGoes", "[Router]\r\nDHCPFixed=1\r\n",
                [](const TIniFile& f, const frmSettings::State&) {
                    EXPECT_EQ(Value(f, "Router", "DHCPFixed"), kMissing);
                }},
        IniCase{"OlderServiceSectionsMove",
                "[DtDNS]\r\nNormalService=http://old.example/a?[ip]\r\nSecureService=https://old.example/"
                "a?[ip]\r\n"
                "[DynDNS]\r\nNormalService=http://dyn.example/b?[ip]\r\n",
                [](const TIniFile& f, const frmSettings::State&) {
                    EXPECT_EQ(ServiceTemplatesUnit().Of(ptDtDNS).Normal,
                              QStringLiteral("http://old.example/a?[ip]"));
                    EXPECT_EQ(ServiceTemplatesUnit().Of(ptDtDNS).Secure,
                              QStringLiteral("https://old.example/a?[ip]"));
                    EXPECT_EQ(ServiceTemplatesUnit().Of(ptDynDNS).Normal,
                              QStringLiteral("http://dyn.example/b?[ip]"));
                    EXPECT_EQ(ServiceTemplatesUnit().Of(ptDynDNS).Secure,
                              BuiltinServiceTemplates().Of(ptDynDNS).Secure);
                    EXPECT_EQ(Value(f, "DtDNS.com", "SecureService"),
                              QStringLiteral("https://old.example/a?[ip]"));
                    EXPECT_EQ(Value(f, "DtDNS", "NormalService"), kMissing);
                    EXPECT_EQ(Value(f, "DynDNS", "NormalService"), kMissing);
                }},
        IniCase{"ChangedTemplateIsKept", "[ORGDNS.ORG]\r\nNormalService=http://mine.example/u?ip=[ip]\r\n",
                [](const TIniFile& f, const frmSettings::State&) {
                    EXPECT_EQ(ServiceTemplatesUnit().Of(ptORGDNS).Normal,
                              QStringLiteral("http://mine.example/u?ip=[ip]"));
                    EXPECT_EQ(Value(f, "ORGDNS.ORG", "NormalService"),
                              QStringLiteral("http://mine.example/u?ip=[ip]"));
                }},
        IniCase{"OlderCompanityTemplateIsReplaced", OlderCompanityIni(settings::CompanityOlderUpdateAddress),
                &ExpectCurrentCompanityTemplate},
        IniCase{"OlderCompanityHostIsReplaced", OlderCompanityIni(settings::CompanityOlderUpdateHost),
                &ExpectCurrentCompanityTemplate},
        IniCase{
            "OlderSectionsAreErased",
            "[internet-solution-center]\r\nNormalService=http://isc.example/?[ip]\r\n[Setup]\r\nDir=/opt\r\n",
            [](const TIniFile& f, const frmSettings::State&) {
                EXPECT_FALSE(f.SectionExists(QStringLiteral("internet-solution-center")));
                EXPECT_FALSE(f.SectionExists(QStringLiteral("Setup")));
                EXPECT_EQ(Value(f, "companity", "NormalService"),
                          BuiltinServiceTemplates().Of(ptCompanity).Normal);
            }},
        IniCase{"RouterWithoutDialPages", "[Router]\r\nxDSLConnect=none\r\n",
                [](const TIniFile&, const frmSettings::State& s) {
                    EXPECT_FALSE(TrayShownUnit().Menu.Connect1.Visible);
                    EXPECT_FALSE(s.Window.Fields.AskBeforeDialing.Enabled);
                    EXPECT_TRUE(s.Window.Fields.RouterAddress.Visible);
                }},
        IniCase{"DirectMode", "[Direct]\r\nNoRouter=1\r\nExclude=192\r\n",
                [](const TIniFile&, const frmSettings::State& s) {
                    EXPECT_TRUE(s.Settings.DirectMode);
                    EXPECT_FALSE(s.Window.Fields.RouterAddress.Visible);
                    EXPECT_FALSE(s.Window.Fields.Interval.Visible);
                    EXPECT_FALSE(s.Window.Fields.PortLabel.Visible);
                    EXPECT_TRUE(s.Window.Fields.DirectPicture.Visible);
                    EXPECT_FALSE(TrayShownUnit().Menu.GoTo1.Visible);
                    EXPECT_FALSE(TrayShownUnit().Menu.Connect1.Visible);
                    EXPECT_FALSE(s.Window.Fields.AskBeforeDialing.Enabled);
                }}),
    [](const ::testing::TestParamInfo<IniCase>& param) { return std::string(param.param.name); });

struct LanIPCase {
    const char* stored;
    const char* user;
    const char* password;
    const char* address;
    const char* port;
};

TEST(SplitCombinedLanIPTest, OlderFormsGiveTheFourFields) {
    const LanIPCase cases[] = {
        {"admin:secret@10.0.0.1:8080", "admin", "secret", "10.0.0.1", "8080"},
        {"10.0.0.1:8080", "", "", "10.0.0.1", "8080"},
        {"router.local", "", "", "router.local", ""},
        {"%20:secret@router", "", "secret", "router", ""},
        {"admin:%20@router", "admin", "", "router", ""},
        {"admin@router:81", "", "", "router", "81"}, // a credential without ":" is lost
        {"a:b:c@h:1", "a", "b:c", "h", "1"},
    };
    for (const LanIPCase& c : cases) {
        SCOPED_TRACE(c.stored);
        const CombinedLanIP r = SplitCombinedLanIP(QString::fromLatin1(c.stored));
        EXPECT_EQ(r.Username, QString::fromLatin1(c.user));
        EXPECT_EQ(r.Password, QString::fromLatin1(c.password));
        EXPECT_EQ(r.Address, QString::fromLatin1(c.address));
        EXPECT_EQ(r.Port, QString::fromLatin1(c.port));
    }
}

TEST_F(SettingsStoreTest, OlderCombinedLanIPFillsTheRouterFields) {
    TRegistry reg;
    product(reg).WriteString(QStringLiteral("LanIP"), QStringLiteral("admin:secret@10.0.0.1:8080"));
    LoadSettings();
    const frmSettings::SettingsFields& c = Unit().Window.Fields;
    EXPECT_EQ(c.RouterAddress.Text, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(c.RouterUser.Text, QStringLiteral("admin"));
    EXPECT_EQ(c.RouterPassword.Text, QStringLiteral("secret"));
    EXPECT_EQ(c.RouterPort.Text, QStringLiteral("8080"));
}

TEST_F(SettingsStoreTest, StoredValuesFillTheWindowAndTheVariables) {
    const QString key = QString::fromLatin1(settings::ProfileKey);
    {
        TRegistry reg;
        product(reg).WriteString(QStringLiteral("Version"), GetVersion());
        reg.WriteInteger(QStringLiteral("Interval"), 5000);
        reg.WriteBool(QStringLiteral("AutoRun"), false);
        reg.WriteBool(QStringLiteral("Errors"), true);
        reg.WriteBool(QStringLiteral("Sounds"), false);
        reg.WriteBool(QStringLiteral("Questions"), true);
        reg.WriteBool(QStringLiteral("ScriptMode"), true);
        reg.WriteBool(QStringLiteral("RemainOnlineActive"), true);
        reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("10.0.0.2"));
        reg.WriteString(QStringLiteral("LanUsername"), QStringLiteral("root"));
        reg.WriteString(QStringLiteral("LanPassword"), ScrambleText(QStringLiteral("s3cr&t"), 1, key));
        reg.WriteString(QStringLiteral("PINGBefore"), QStringLiteral("1"));
        reg.OpenKey(kProductKey + QStringLiteral("\\timesync"), true);
        reg.WriteInteger(QStringLiteral("Interval"), 120);
    }
    LoadSettings();
    const frmSettings::State& s = Unit();
    EXPECT_EQ(StartupUnit().FirstRun, 0);
    EXPECT_EQ(StartupUnit().ShowWelcome, 0);
    EXPECT_EQ(s.Window.Fields.Interval.Value, 999); // clamped
    EXPECT_FALSE(s.Window.Fields.Autostart.Checked);
    EXPECT_TRUE(s.Window.Fields.PauseOnErrors.Checked);
    EXPECT_FALSE(s.Window.Fields.PlaySounds.Checked);
    EXPECT_TRUE(s.Window.Fields.AskBeforeDialing.Checked);
    EXPECT_EQ(s.Settings.ScriptMode, 1);
    EXPECT_TRUE(TrayShownUnit().Menu.RemainOnline1.Checked);
    EXPECT_EQ(s.Window.Fields.RouterAddress.Text, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(s.Window.Fields.RouterUser.Text, QStringLiteral("root"));
    EXPECT_EQ(s.Window.Fields.RouterPassword.Text, QStringLiteral("s3cr&t"));
    EXPECT_EQ(s.Window.Fields.RouterPort.Text, QStringLiteral("80"));
    EXPECT_EQ(s.Settings.TimeSyncInterval, 120);
    // The one value every request to the router is built from.
    EXPECT_EQ(RouterAccess(), (TRouterAccess{QStringLiteral("10.0.0.2"), QStringLiteral("80"),
                                             QStringLiteral("root"), QStringLiteral("s3cr&t")}));
    TRegistry reg;
    EXPECT_FALSE(product(reg).ValueExists(QStringLiteral("PINGBefore")));
}

TEST_F(SettingsStoreTest, AnotherVersionOrANewRouterSelectionIsAFirstRun) {
    for (const QString& stored : {QStringLiteral("1.0.0.0"), QStringLiteral("NewSelection")}) {
        SCOPED_TRACE(qPrintable(stored));
        TRegistry reg;
        product(reg).WriteString(QStringLiteral("Version"), stored);
        reg.WriteInteger(QStringLiteral("Interval"), 3);
        LoadSettings();
        EXPECT_EQ(StartupUnit().FirstRun, 1);
        EXPECT_EQ(StartupUnit().ShowWelcome, 0);
    }
}

TEST_F(SettingsStoreTest, ForcedAddressIsAppliedOnceWithoutCredentials) {
    writeIni("[Router]\r\nBrand=Web-IP\r\nForceIP=ip.example.net\r\n");
    {
        TRegistry reg;
        product(reg).WriteString(QStringLiteral("LanIP"), QStringLiteral("10.0.0.1"));
        reg.WriteString(QStringLiteral("LanUsername"), QStringLiteral("admin"));
        reg.WriteString(QStringLiteral("LanPassword"), QStringLiteral("x"));
        reg.WriteString(QStringLiteral("LanPort"), QStringLiteral("81"));
        reg.WriteInteger(QStringLiteral("Interval"), 5);
    }
    LoadSettings();
    const frmSettings::State& s = Unit();
    EXPECT_EQ(s.Window.Fields.RouterAddress.Text, QStringLiteral("ip.example.net"));
    EXPECT_EQ(s.Window.Fields.RouterUser.Text, QString());
    EXPECT_EQ(s.Window.Fields.RouterPassword.Text, QString());
    EXPECT_EQ(s.Window.Fields.RouterPort.Text, QString());
    EXPECT_EQ(s.Window.Fields.Interval.Value, 30);
    EXPECT_EQ(TrayShownUnit().Menu.GoTo1.Caption, Language().Menu_StatusSite);
    EXPECT_EQ(iniValue("Router", "ForceIP"), QStringLiteral("<missing>"));
    TRegistry reg;
    product(reg);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Interval")), 30);
    EXPECT_EQ(reg.ReadString(QStringLiteral("LanIP")), QStringLiteral("ip.example.net"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LanUsername")), QString());
    EXPECT_EQ(reg.ReadString(QStringLiteral("LanPort")), QString());
}

TEST_F(SettingsStoreTest, WebIPLocksTheRouterFieldsAndAnotherProfileTakesTheBackups) {
    storeCurrentSetup();
    {
        TRegistry reg;
        product(reg).WriteString(QStringLiteral("LanIP"), QStringLiteral("127.0.0.1"));
        reg.WriteString(QStringLiteral("LanPort"), QStringLiteral("1"));
        reg.WriteString(QStringLiteral("LanUsername"), QString());
        reg.WriteString(QStringLiteral("LanIP_backup"), QStringLiteral("router.backup"));
        reg.WriteString(QStringLiteral("LanPort_backup"), QStringLiteral("8080"));
        reg.WriteInteger(QStringLiteral("Interval_backup"), 4);
    }
    writeIni("[Router]\r\nBrand=Web-IP\r\n");
    LoadSettings();
    const frmSettings::SettingsFields& c = Unit().Window.Fields;
    EXPECT_EQ(c.RouterAddress.Text, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(c.RouterAddress.Enabled);
    EXPECT_FALSE(c.PortLabel.Enabled);
    EXPECT_EQ(c.AddressLabel.Caption, Language().Label_InternetAddress);

    // OK leaves the backups of the last real router alone.
    BitBtn1Click();
    TRegistry reg;
    EXPECT_EQ(product(reg).ReadString(QStringLiteral("LanIP_backup")), QStringLiteral("router.backup"));

    writeIni("[Router]\r\nBrand=Verlane\r\n");
    LoadSettings();
    EXPECT_EQ(c.RouterAddress.Text, QStringLiteral("router.backup"));
    EXPECT_EQ(c.RouterPort.Text, QStringLiteral("8080"));
    EXPECT_EQ(c.Interval.Value, 4);
    EXPECT_TRUE(c.RouterAddress.Enabled);
    EXPECT_EQ(c.AddressLabel.Caption, Language().Label_RouterIP);
}

TEST_F(SettingsStoreTest, OkWritesTheDocumentedValuesAndTheAutostartEntry) {
    LoadSettings();
    frmSettings::SettingsFields& c = Unit().Window.Fields;
    c.RouterAddress.Text = QStringLiteral("127.0.0.1");
    c.RouterUser.Text = QStringLiteral("admin");
    c.RouterPassword.Text = QStringLiteral("p@ss&w#rd");
    c.RouterPort.Text = QStringLiteral("1"); // nothing listens: the cycle that OK starts ends at once
    c.Interval.Value = 12;
    c.Autostart.Checked = true;
    c.PauseOnErrors.Checked = true;
    c.PlaySounds.Checked = false;
    c.AskBeforeDialing.Checked = true;
    view->visible = true;
    BitBtn1Click();

    TRegistry reg;
    product(reg);
    QStringList names = reg.GetValueNames();
    // Written by the status cycle that OK starts.
    names.removeAll(QStringLiteral("Status"));
    names.removeAll(QStringLiteral("CurrentIP"));
    EXPECT_EQ(names,
              QStringLiteral(
                  "ExePath Version AutoRun Errors Sounds Questions LanIP LanUsername LanPassword LanPort "
                  "Interval LanIP_backup LanUsername_backup LanPassword_backup LanPort_backup "
                  "Interval_backup")
                  .split(QLatin1Char(' ')));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ExePath")), ProgramPath());
    EXPECT_EQ(reg.ReadString(QStringLiteral("Version")), GetVersion());
    EXPECT_EQ(reg.GetDataType(QStringLiteral("AutoRun")), RegDataType::Integer);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("AutoRun")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Errors")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Sounds")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Questions")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LanIP")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LanPort")), QStringLiteral("1"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Interval")), 12);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Interval_backup")), 12);
    const QString stored = reg.ReadString(QStringLiteral("LanPassword"));
    EXPECT_NE(stored, QStringLiteral("p@ss&w#rd"));
    EXPECT_EQ(ScrambleText(stored, 0, QString::fromLatin1(settings::ProfileKey)),
              QStringLiteral("p@ss&w#rd"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LanPassword_backup")), stored);
    EXPECT_EQ(StartupUnit().FirstRun, 0);
    EXPECT_EQ(StatusCycleUnit().CheckTimerInterval, 12000);
    EXPECT_FALSE(view->visible);

    const QByteArray entry = test::TempEnv::readFile(AutostartEntryPath());
    EXPECT_TRUE(entry.contains("\nExec=\"" + ProgramPath().toUtf8() + "\" \"NoSound\"\n"))
        << entry.constData();

    // Version is stored once per first run; an unticked box removes the entry.
    reg.WriteString(QStringLiteral("Version"), QStringLiteral("kept"));
    c.Autostart.Checked = false;
    BitBtn1Click();
    EXPECT_EQ(reg.ReadString(QStringLiteral("Version")), QStringLiteral("kept"));
    EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
}

TEST_F(SettingsStoreTest, AbortReadsTheStoredValuesBack) {
    storeCurrentSetup();
    {
        TRegistry reg;
        product(reg).WriteBool(QStringLiteral("AutoRun"), false);
        reg.WriteBool(QStringLiteral("Errors"), false);
        reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("127.0.0.1"));
        reg.WriteString(QStringLiteral("LanUsername"), QStringLiteral("u"));
        reg.WriteString(QStringLiteral("LanPort"), QStringLiteral("1"));
    }
    LoadSettings();
    frmSettings::SettingsFields& c = Unit().Window.Fields;
    c.RouterAddress.Text = QStringLiteral("typed.example");
    c.Interval.Value = 55;
    c.Autostart.Checked = true;
    c.PauseOnErrors.Checked = true;
    c.PlaySounds.Checked = false;
    view->visible = true;
    env.writeFile(QStringLiteral("home/.config/autostart/Kestrix.desktop"), "stale");

    BitBtn2Click();
    EXPECT_EQ(c.RouterAddress.Text, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.Interval.Value, 7);
    EXPECT_FALSE(c.Autostart.Checked);
    EXPECT_FALSE(c.PauseOnErrors.Checked);
    EXPECT_FALSE(c.PlaySounds.Checked); // kept until the next load
    EXPECT_FALSE(view->visible);
    EXPECT_EQ(view->terminated, 0);
    EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
    EXPECT_EQ(StatusCycleUnit().CheckTimerInterval, 7000);
}

TEST_F(SettingsStoreTest, AbortOnTheFirstRunRemovesTheIconAndEndsTheProgram) {
    LoadSettings();
    ASSERT_EQ(StartupUnit().FirstRun, 1);
    Unit().Window.Fields.RouterAddress.Text = QStringLiteral("127.0.0.1");
    Unit().Window.Fields.RouterPort.Text = QStringLiteral("1");
    test::FakeTrayView tray;
    BitBtn2Click();
    EXPECT_EQ(view->terminated, 1);
    ASSERT_FALSE(tray.calls.empty());
    EXPECT_EQ(tray.calls.front().message, TTrayMessage::Delete);
    EXPECT_TRUE(tray.calls.front().record.Icon.startsWith(QStringLiteral("I_Offline")));
    EXPECT_EQ(tray.calls.front().record.Tip, QString());
}

// A value of the wrong type reads as its default, is reported once, and the rest still loads, so
// that the next OK keeps the user's settings.
TEST_F(SettingsStoreTest, AMistypedValueReadsAsItsDefaultAndTheRestLoads) {
    {
        TRegistry reg;
        product(reg).WriteString(QStringLiteral("Version"), GetVersion());
        reg.WriteString(QStringLiteral("Sounds"), QStringLiteral("yes"));
        reg.WriteString(QStringLiteral("Interval"), QStringLiteral("30"));
        reg.WriteInteger(QStringLiteral("LanIP"), 10);
        reg.WriteBool(QStringLiteral("Questions"), true);
        reg.WriteString(QStringLiteral("LanUsername"), QStringLiteral("root"));
        reg.WriteString(QStringLiteral("LanPort"), QStringLiteral("8080"));
        reg.WriteBool(QStringLiteral("RemainOnlineActive"), true);
        reg.OpenKey(kProductKey + QStringLiteral("\\timesync"), true);
        reg.WriteString(QStringLiteral("Interval"), QStringLiteral("soon"));
    }
    EXPECT_NO_THROW(LoadSettings());
    const frmSettings::SettingsFields& c = Unit().Window.Fields;
    EXPECT_TRUE(c.PlaySounds.Checked); // the defaults
    EXPECT_EQ(c.Interval.Value, 3);
    EXPECT_EQ(c.RouterAddress.Text, QStringLiteral("192.168.123.254"));
    EXPECT_TRUE(c.AskBeforeDialing.Checked);
    EXPECT_EQ(c.RouterUser.Text, QStringLiteral("root"));
    EXPECT_EQ(c.RouterPort.Text, QStringLiteral("8080"));
    EXPECT_TRUE(TrayShownUnit().Menu.RemainOnline1.Checked);
    EXPECT_EQ(MonitorSettings().TimeSyncInterval, 60000);

    const QString log = QString::fromUtf8(test::TempEnv::readFile(EventLogPath()));
    EXPECT_EQ(log.count(QStringLiteral("wrong type")), 1) << log.toStdString();
    for (const char* name : {"\\Sounds", "\\Interval", "\\LanIP", "timesync\\Interval"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(log.contains(QStringLiteral("LanUsername")));
}

TEST_F(SettingsStoreTest, UnwritableProgramIniDoesNotStopTheLoad) {
    // Nobody, root included, may create files in /proc.
    OverrideProgramPath(QStringLiteral("/proc/Kestrix"));
    {
        TRegistry reg;
        product(reg).WriteString(QStringLiteral("LanIP"), QStringLiteral("10.9.9.9"));
        reg.WriteString(QStringLiteral("LanUsername"), QStringLiteral("u"));
        reg.WriteInteger(QStringLiteral("Interval"), 9);
    }
    EXPECT_NO_THROW(LoadSettings());
    EXPECT_EQ(Unit().Window.Fields.RouterAddress.Text, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(Unit().Window.Fields.Interval.Value, 9);
    EXPECT_EQ(profile().StatusSite, QStringLiteral("status.htm"));
}

TEST_F(SettingsStoreTest, OlderUninstallEntryIsRemovedOnlyWhenItIsOurs) {
    const QString key = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex");
    for (const bool ours : {false, true}) {
        TRegistry hklm(RootKey::LocalMachine);
        hklm.OpenKey(key, true);
        hklm.WriteString(QStringLiteral("DisplayName"),
                         ours ? QString::fromLatin1(settings::OlderUninstallDisplayName)
                              : QStringLiteral("Other"));
        hklm.CloseKey();
        LoadSettings();
        EXPECT_EQ(hklm.KeyExists(key), !ours);
    }
}

TEST_F(SettingsStoreTest, TheTitleFollowsANewProfileButNotABatchStart) {
    writeIni("[Router]\r\nBrand=Acme\r\n");
    StartupUnit().ApplicationTitle = QStringLiteral("Verlane - Monitor (batchmode)");
    LoadSettings();
    EXPECT_EQ(StartupUnit().ApplicationTitle, QStringLiteral("Verlane - Monitor (batchmode)"));
    StartupUnit().ApplicationTitle = QStringLiteral("Verlane - Monitor");
    LoadSettings();
    EXPECT_EQ(StartupUnit().ApplicationTitle, QStringLiteral("Acme - Monitor"));
}

TEST_F(SettingsStoreTest, StartSoundsFollowTheVersionAndTheCommandWord) {
    const struct {
        const char* param;
        bool currentVersion;
        int batchMode;
        std::vector<int> sounds;
        int firstRun;
    } cases[] = {
        {"nosound", true, 0, {}, 0},   {"NoSound", false, 0, {7}, 1}, {"ipconfig", false, 0, {}, 1},
        {"x.kxr_def", true, 0, {}, 0}, {"", true, 0, {5}, 0},         {"", false, 1, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.param) + (c.currentVersion ? " current" : " older") + " batch " +
                     std::to_string(c.batchMode));
        TRegistry reg;
        product(reg).WriteString(QStringLiteral("Version"),
                                 c.currentVersion ? GetVersion() : QStringLiteral("1.0.0.0"));
        reg.WriteInteger(QStringLiteral("Interval"), 3);
        StartupUnit().Params = QStringList{QString::fromLatin1(c.param)};
        ReadCommandLine();
        StartupUnit().BatchMode = c.batchMode;
        test::FakeSoundPlayer sounds;
        LoadSettings();
        EXPECT_EQ(sounds.BuiltinNumbers(), c.sounds);
        EXPECT_EQ(StartupUnit().FirstRun, c.firstRun);
    }
}

} // namespace
} // namespace kx
