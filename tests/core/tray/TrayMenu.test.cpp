// The tray menu: ticks from the registry, the submenus from the program ini, the dialogs under
// their busy flags, the script run mode, and the commands that open pages.

#include "monitor/core/tray/TrayMenu.h"
#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/servers/MappedPortTCP.h"
#include "monitor/core/servers/TimeServer.h"
#include "monitor/core/servers/TimeSync.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/Settings.h"
#include "platform/Registry.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>

namespace kx::test {

namespace {

// The helpers append their key to this path as it is, so a subkey has to begin with a backslash
// and an empty string means the product key itself.
const QString kProduct = QString::fromLatin1(ProductKey);

// Gives each test an empty environment, a recording user interface and no registered dialogs. The
// destructor body runs before the members are destroyed, so the servers stop and the units reset
// while env and ui still exist.
struct MenuFixture : ::testing::Test {
    TempEnv env;
    FakeUserInterface ui;
    std::vector<TDialogPreset> opened;

    MenuFixture() {
        test::FreshUnits::Reset();
        SetTrayMenuCaptions();
        // With an empty function a dialog counts as not being part of the program. A test
        // registers the ones it needs through Fake.
        for (int i = 0; i < kDialogCount; ++i)
            RegisterDialog(static_cast<TDialog>(i), {});
        // Port 0 lets the system choose a free port, so the tests neither need a privileged port
        // nor collide with a running service.
        IdMappedPortTCP1().DefaultPort = 0;
        IdTimeServer1().DefaultPort = 0;
        // Bound to the loopback address, the time server cannot be reached from the network during
        // a test.
        IdTimeServer1().BindAddress = QHostAddress::LocalHost;
    }
    ~MenuFixture() override {
        IdMappedPortTCP1().Stop();
        IdTimeServer1().Stop();
        // The functions registered by Fake hold a pointer to this fixture, so they must be gone
        // before it is.
        for (int i = 0; i < kDialogCount; ++i)
            RegisterDialog(static_cast<TDialog>(i), {});
        ResetAllUnits();
    }
    frmSettings::State& S() { return frmSettings::Unit(); }

    // The key is created if it is missing. A failing ASSERT in a helper leaves just the helper;
    // the calling test goes on.
    void Write(const QString& key, const QString& name, int value) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProduct + key, true));
        reg.WriteInteger(name, value);
    }
    // Writes a text value, also where the program expects a number, which some tests use on
    // purpose.
    void WriteText(const QString& key, const QString& name, const QString& value) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProduct + key, true));
        reg.WriteString(name, value);
    }
    QString ReadText(const QString& key, const QString& name) {
        TRegistry reg;
        // The marker tells a missing key from a key that lacks the value.
        return reg.OpenKey(kProduct + key, false) ? reg.ReadString(name) : QStringLiteral("<no key>");
    }
    // Replaces the whole file, so a second call also removes the sections of the first.
    void Ini(const QByteArray& text) { env.writeFile(QStringLiteral("program/Kestrix.ini"), text); }
    QString EventLog() { return QString::fromUtf8(TempEnv::readFile(EventLogPath())); }

    // Registers Dialog with a show that records its setup and runs During while it is "open".
    void Fake(TDialog dialog, std::function<void()> during = {}, int result = 0) {
        // The step and the result are copied into the function, because it runs long after Fake
        // has returned.
        RegisterDialog(dialog, [this, during, result](const TDialogPreset& preset) {
            // Recorded before the step runs, so the preset is kept even if the step throws.
            opened.push_back(preset);
            if (during)
                during();
            return result;
        });
    }
};

QStringList List(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

// An entry without an Item is a separator and becomes "-". Hidden entries stay in the list with a
// mark, so a comparison covers order, separators and visibility together.
QStringList Names(const std::vector<TMenuEntry>& entries) {
    QStringList names;
    for (const TMenuEntry& e : entries)
        names << (e.Item ? (e.Item->Visible ? e.Name : e.Name + QStringLiteral("(hidden)"))
                         : QStringLiteral("-"));
    return names;
}

// Returns a reference into the given vector, so the tree must live as long as the result is used.
// An unknown name throws, which ends the test with a readable message.
const TMenuEntry& Entry(const std::vector<TMenuEntry>& entries, const QString& name) {
    for (const TMenuEntry& e : entries)
        if (e.Name == name)
            return e;
    throw std::runtime_error("no menu entry " + name.toStdString());
}

} // namespace

TEST_F(MenuFixture, TicksFollowTheRegistry) {
    struct Row {
        const char* what;
        std::function<void(MenuFixture&)> setup;
        std::map<QString, bool> ticked; // items not named stay unticked
        int interval = 60;
    };
    const std::vector<Row> rows = {
        {"nothing stored", [](MenuFixture&) {}, {}},
        {"FTP active",
         [](MenuFixture& f) { f.Write(QStringLiteral("\\FTP"), QStringLiteral("Active"), 1); },
         {{QStringLiteral("LinktoFTP1"), true}, {QStringLiteral("IPPosting1"), true}}},
        {"companity and orgdns.org: one on, one off",
         [](MenuFixture& f) {
             f.Write(QStringLiteral("\\companity"), QStringLiteral("Active"), 1);
             f.Write(QStringLiteral("\\orgdns.org"), QStringLiteral("Active"), 0);
         },
         {{QStringLiteral("DynDNS31"), true}, {QStringLiteral("IPPosting1"), true}}},
        {"Active stored as text counts as missing",
         [](MenuFixture& f) {
             f.WriteText(QStringLiteral("\\SMTP"), QStringLiteral("Active"), QStringLiteral("1"));
         },
         {}},
        {"keep-online",
         [](MenuFixture& f) { f.Write(QString(), QStringLiteral("RemainOnlineActive"), 1); },
         {{QStringLiteral("RemainOnline1"), true}, {QStringLiteral("Servers1"), true}}},
        {"time server only, sync off",
         [](MenuFixture& f) {
             f.Write(QStringLiteral("\\timesync"), QStringLiteral("Active"), 0);
             f.Write(QStringLiteral("\\timesync"), QStringLiteral("Server"), 1);
             f.Write(QStringLiteral("\\timesync"), QStringLiteral("Interval"), 15);
         },
         {{QStringLiteral("Nettime1"), true}, {QStringLiteral("Servers1"), true}},
         15},
        {"time server without Active stays unticked",
         [](MenuFixture& f) { f.Write(QStringLiteral("\\timesync"), QStringLiteral("Server"), 1); },
         {}},
        {"status proxy",
         [](MenuFixture& f) {
             f.Write(QStringLiteral("\\StatusProxy"), QStringLiteral("Active"), 1);
             f.WriteText(QStringLiteral("\\StatusProxy"), QStringLiteral("Port"), QStringLiteral(" 8088"));
         },
         {{QStringLiteral("StatusProxy1"), true}, {QStringLiteral("Servers1"), true}}},
    };
    const QStringList items =
        List({"LinktoFTP1", "SMTPMail1", "DtDNS1", "DynDNS1", "DynDNS21", "ORGDNSORG1", "DynDNS31",
              "IPPosting1", "RemainOnline1", "Nettime1", "StatusProxy1", "Servers1"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            TRegistry reg;
            reg.DeleteKey(kProduct);
        }
        ResetAllUnits();
        row.setup(*this);
        UpdateMenu();
        const auto tree = TrayMenuTree();
        std::map<QString, bool> ticked;
        const std::function<void(const std::vector<TMenuEntry>&)> collect = [&](const auto& entries) {
            for (const TMenuEntry& e : entries) {
                if (e.Item)
                    ticked[e.Name] = e.Item->Checked;
                collect(e.Children);
            }
        };
        collect(tree);
        for (const QString& item : items) {
            const auto want = row.ticked.find(item);
            EXPECT_EQ(ticked[item], want != row.ticked.end() && want->second) << item.toStdString();
        }
        EXPECT_EQ(TimeSyncUnit().TimerTimeSync.Enabled(), TrayShownUnit().Menu.Nettime1.Checked);
        EXPECT_EQ(MonitorSettings().TimeSyncInterval, row.interval);
        EXPECT_FALSE(IdMappedPortTCP1().Active());
        {
            TRegistry reg;
            EXPECT_EQ(IdTimeServer1().Active(), ReadStoredFlag(reg, store::TimeSyncServer));
        }
    }
    // The proxy row wrote TelnetRouting as False.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("\\StatusProxy"), false));
    ASSERT_EQ(reg.GetDataType(QStringLiteral("TelnetRouting")), RegDataType::Integer);
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("TelnetRouting")));
}

// Each built-in service: its subkey ticks its own item alone, the item bears the service's name,
// opens the service's dialog, and an open dialog holds the refresh back.
TEST_F(MenuFixture, EachServiceHasItsOwnItem) {
    const struct {
        const char* subKey;
        const char* item;
        const char* caption;
        TDialog dialog;
    } services[] = {
        {"\\DtDNS.com", "DtDNS1", "DtDNS.com", TDialog::DtDNS},
        {"\\DynDNS.com", "DynDNS1", "DynDNS.com", TDialog::DynDNS},
        {"\\dyndns.org", "DynDNS21", "dyndns.org", TDialog::DynDNS_org},
        {"\\orgdns.org", "ORGDNSORG1", "ORGDNS.ORG", TDialog::ORGDNS},
        {"\\companity", "DynDNS31", "companity", TDialog::Companity},
    };
    for (const auto& service : services) {
        SCOPED_TRACE(service.item);
        {
            TRegistry reg;
            reg.DeleteKey(kProduct);
        }
        Write(QString::fromLatin1(service.subKey), QStringLiteral("Active"), 1);
        bool busy = false;
        bool keptWhileOpen = false;
        Fake(service.dialog, [&] {
            busy = DialogBusy(service.dialog);
            // A refresh while the dialog is open changes nothing.
            Write(QString::fromLatin1(service.subKey), QStringLiteral("Active"), 0);
            UpdateMenu();
            keptWhileOpen = TrayShownUnit().Menu.IPPosting1.Checked;
        });
        UpdateMenu();
        const auto posting = Entry(TrayMenuTree(), QStringLiteral("IPPosting1")).Children;
        for (const auto& other : services) {
            const TMenuEntry& e = Entry(posting, QString::fromLatin1(other.item));
            EXPECT_EQ(e.Item->Checked, &other == &service) << other.item;
        }
        EXPECT_TRUE(TrayShownUnit().Menu.IPPosting1.Checked);
        const TMenuEntry& own = Entry(posting, QString::fromLatin1(service.item));
        EXPECT_EQ(own.Item->Caption, QString::fromLatin1(service.caption));
        EXPECT_TRUE(own.Item->Enabled);
        const size_t before = opened.size();
        own.Click();
        EXPECT_EQ(opened.size(), before + 1);
        EXPECT_TRUE(busy);
        EXPECT_TRUE(keptWhileOpen);
        // The refresh after the dialog reads what it saved.
        EXPECT_FALSE(TrayShownUnit().Menu.IPPosting1.Checked);
        RegisterDialog(service.dialog, {});
    }
}

TEST_F(MenuFixture, ProxyPortThatIsNoNumberFailsTheRefresh) {
    Write(QStringLiteral("\\StatusProxy"), QStringLiteral("Active"), 1);
    Write(QStringLiteral("\\StatusProxy"), QStringLiteral("TelnetRouting"), 1);
    WriteText(QStringLiteral("\\StatusProxy"), QStringLiteral("Port"), QStringLiteral("80a"));
    S().Window.Fields.RouterAddress.Text = QStringLiteral("127.0.0.1");
    EXPECT_THROW(UpdateMenu(), std::runtime_error);
    EXPECT_FALSE(IdMappedPortTCP1().Active());
    EXPECT_FALSE(TrayShownUnit().Menu.Servers1.Checked);
}

TEST_F(MenuFixture, RefreshAndRebuildsAreRefusedWhileTheirDialogIsOpen) {
    Write(QStringLiteral("\\FTP"), QStringLiteral("Active"), 1);
    Ini("[FreeDNS-A]\r\nNormalService=x\r\n[Script-S]\r\nLine-1=a\r\n");
    DialogBusy(TDialog::DynDNS_org) = true;
    UpdateMenu();
    EXPECT_FALSE(TrayShownUnit().Menu.LinktoFTP1.Checked);
    EXPECT_EQ(EventLogUnit().LastStep, QStringLiteral("2"));

    DialogBusy(TDialog::FreeDNS) = true;
    InsertDNS();
    EXPECT_TRUE(TrayShownUnit().Menu.DnsItems.empty());
    EXPECT_EQ(EventLogUnit().LastStep, QStringLiteral("6"));

    DialogBusy(TDialog::Script) = true;
    TrayMenuUnit().AnyScriptActive = true;
    UpdateScripts();
    EXPECT_TRUE(TrayShownUnit().Menu.ScriptItems.empty());
    EXPECT_TRUE(TrayShownUnit().Menu.Scripting1.Checked);
    EXPECT_EQ(EventLogUnit().LastStep, QStringLiteral("5"));
}

TEST_F(MenuFixture, SubmenusFollowTheIniInFileOrder) {
    // Empty titles, names of another case and titles that would address another key get no item.
    Ini("[Router]\r\nBrand=X\r\n[FreeDNS-B]\r\nNormalService=b\r\n[FreeDNS-]\r\n[freedns-c]\r\n"
        "[FreeDNS-A]\r\nNormalService=a\r\n[FreeDNS-x\\y]\r\n[Script-Two]\r\nLine-1=x\r\n[Script-]\r\n"
        "[Script-One & Only]\r\nLine-1=y\r\n");
    Write(QStringLiteral("\\FreeDNS-A"), QStringLiteral("Active"), 1);
    Write(QStringLiteral("\\Script-Two"), QStringLiteral("Active"), 1);
    InsertDNS();
    UpdateScripts();
    const auto tree = TrayMenuTree();
    EXPECT_EQ(Names(Entry(tree, QStringLiteral("IPPosting1")).Children),
              List({"NewDNS1", "-", "DynDNS31", "ORGDNSORG1", "DynDNS21", "DtDNS1", "DynDNS1", "FreeDNS-B",
                    "FreeDNS-A", "-", "LinktoFTP1", "SMTPMail1"}));
    EXPECT_EQ(Names(Entry(tree, QStringLiteral("Scripting1")).Children),
              List({"Neu1", "Mode1", "-", "Script-Two", "Script-One & Only"}));
    EXPECT_TRUE(TrayShownUnit().Menu.IPPosting1.Checked);
    EXPECT_TRUE(TrayShownUnit().Menu.Scripting1.Checked);
    EXPECT_FALSE(TrayShownUnit().Menu.DnsItems[0].Checked);
    EXPECT_TRUE(TrayShownUnit().Menu.DnsItems[1].Checked);
    EXPECT_EQ(TrayShownUnit().Menu.DnsItems[0].ImageIndex, 22);
    // Run mode at first: Mode1 offers the edit mode.
    EXPECT_EQ(TrayShownUnit().Menu.Mode1.Caption, Language().Menu_EditMode);
    EXPECT_EQ(TrayShownUnit().Menu.Mode1.ImageIndex, 29);
    EXPECT_EQ(TrayShownUnit().Menu.ScriptItems[0].ImageIndex, 26);

    Mode1Click();
    EXPECT_EQ(TrayShownUnit().Menu.Mode1.Caption, Language().Menu_RunMode);
    EXPECT_EQ(TrayShownUnit().Menu.Mode1.ImageIndex, 28);
    EXPECT_EQ(TrayShownUnit().Menu.ScriptItems[1].ImageIndex, 27);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProduct, false));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("ScriptMode")));

    // Without profiles only the fixed items stay, and Mode1 hides.
    Ini("[Router]\r\nBrand=X\r\n");
    InsertDNS();
    UpdateScripts();
    const auto bare = TrayMenuTree();
    EXPECT_EQ(Names(Entry(bare, QStringLiteral("IPPosting1")).Children).size(), 10);
    EXPECT_EQ(Names(Entry(bare, QStringLiteral("Scripting1")).Children),
              List({"Neu1", "Mode1(hidden)", "-"}));
    EXPECT_FALSE(TrayShownUnit().Menu.IPPosting1.Checked);
    EXPECT_FALSE(TrayShownUnit().Menu.Scripting1.Checked);
}

TEST_F(MenuFixture, DialogRunsUnderItsBusyFlagAndTheMenuFollowsIt) {
    // The dialog saves the FTP target as active; the refresh afterwards ticks it.
    Fake(TDialog::FTP, [this] {
        EXPECT_TRUE(DialogBusy(TDialog::FTP));
        EXPECT_TRUE(AnyDialogBusy());
        Write(QStringLiteral("\\FTP"), QStringLiteral("Active"), 1);
    });
    LaunchDialogRow(TDialog::FTP);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(DialogBusy(TDialog::FTP));
    EXPECT_TRUE(TrayShownUnit().Menu.LinktoFTP1.Checked);

    // A dialog that fails still clears its flag.
    RegisterDialog(TDialog::PROXY,
                   [](const TDialogPreset&) -> int { throw std::runtime_error("form broke"); });
    EXPECT_THROW(LaunchDialogRow(TDialog::PROXY), std::runtime_error);
    EXPECT_FALSE(DialogBusy(TDialog::PROXY));

    // A rebuild that fails after the dialog is only logged.
    Fake(TDialog::PROXY, [this] {
        Write(QStringLiteral("\\StatusProxy"), QStringLiteral("Active"), 1);
        WriteText(QStringLiteral("\\StatusProxy"), QStringLiteral("Port"), QStringLiteral("none"));
    });
    EXPECT_NO_THROW(LaunchDialogRow(TDialog::PROXY));
    EXPECT_TRUE(EventLog().contains(QStringLiteral("is not a number")));

    // The time dialog learns the connection state.
    StatusCycleUnit().ConnState = 4;
    Fake(TDialog::NetTime);
    Nettime1Click();
    ASSERT_TRUE(std::holds_alternative<TNetTimePreset>(opened.back()));
    EXPECT_EQ(std::get<TNetTimePreset>(opened.back()).NetTimeConnState, 4);
    EXPECT_TRUE(std::get<TNetTimePreset>(opened.back()).ReachablePictures);
}

TEST_F(MenuFixture, ADialogThatIsNotPartOfTheProgramHasItsItemDisabled) {
    // FTP is the single dialog registered here; the others still have the empty function from the
    // fixture.
    Fake(TDialog::FTP);
    const auto tree = TrayMenuTree();
    // A reference into tree, which is why the tree is kept in a variable.
    const auto& posting = Entry(tree, QStringLiteral("IPPosting1")).Children;
    EXPECT_TRUE(Entry(posting, QStringLiteral("LinktoFTP1")).Item->Enabled);
    EXPECT_FALSE(Entry(posting, QStringLiteral("SMTPMail1")).Item->Enabled);
    const auto& servers = Entry(tree, QStringLiteral("Servers1")).Children;
    EXPECT_FALSE(Entry(servers, QStringLiteral("Fehlerbehandlung1")).Item->Enabled);
    // Reached anyway, it opens nothing, quietly.
    OpenEventSounds();
    // The call for a dialog that is not registered leaves no trace: no busy flag, no log line and
    // no message.
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(AnyDialogBusy());
    EXPECT_TRUE(EventLog().isEmpty());
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(MenuFixture, ProfileItemsOpenTheirOwnSection) {
    // The two titles differ just by the ampersand. If it were dropped, as menus do with shortcut
    // marks, the click on "A&B" would open the section "AB" with the wrong address.
    Ini("[FreeDNS-A&B]\r\nNormalService=http://ab/[ip]\r\n[FreeDNS-AB]\r\nNormalService=http://wrong/\r\n"
        "[Script-S&T]\r\nProtocol=1\r\nHost=router\r\nPort=23\r\nLine-2=second\r\nOther=x\r\nLine-1="
        "first\r\n");
    // The password is stored scrambled with the service key; the preset must hold it in plain form
    // again.
    WriteText(QStringLiteral("\\FreeDNS-A&B"), QStringLiteral("Password"),
              ScrambleText(QStringLiteral("pw"), 1, QString::fromLatin1(settings::ServiceKey)));
    Write(QStringLiteral("\\FreeDNS-A&B"), QStringLiteral("Active"), 1);
    Fake(TDialog::FreeDNS);
    Fake(TDialog::Script);
    InsertDNS();
    UpdateScripts();
    const auto tree = TrayMenuTree();
    Entry(Entry(tree, QStringLiteral("IPPosting1")).Children, QStringLiteral("FreeDNS-A&B")).Click();
    ASSERT_EQ(opened.size(), 1u);
    const TFreeDnsPreset& dns = std::get<TFreeDnsPreset>(opened[0]);
    EXPECT_EQ(dns.Title, QStringLiteral("A&B"));
    EXPECT_EQ(dns.Url, QStringLiteral("http://ab/[ip]"));
    EXPECT_EQ(dns.Password, QStringLiteral("pw"));
    EXPECT_TRUE(dns.Active);
    EXPECT_TRUE(dns.TitleReadOnly);
    EXPECT_EQ(dns.Caption, Language().Title_FreeDNSEdit);

    Mode1Click(); // edit mode
    // The temporary tree lives until the end of this statement, so the nested references are still
    // valid when Click runs. The menu is built anew because the mode has changed.
    Entry(Entry(TrayMenuTree(), QStringLiteral("Scripting1")).Children, QStringLiteral("Script-S&T")).Click();
    ASSERT_EQ(opened.size(), 2u);
    const TScriptPreset& script = std::get<TScriptPreset>(opened[1]);
    // The lines keep the order of the file, not that of their numbers, so Line-2 comes first.
    // Other keys of the section are left out.
    EXPECT_EQ(script.Lines, List({"second", "first"}));
    EXPECT_EQ(script.Protocol, 1);
    EXPECT_EQ(script.Host, QStringLiteral("router"));
    EXPECT_FALSE(script.SaveEnabled);
    EXPECT_TRUE(ui.shown.empty());

    // A section that went away: the error text, and the dialog with what the registry holds.
    DnsProfileItemClick(QStringLiteral("Gone"));
    // Exactly one message appears, and the dialog opens all the same. Nothing is stored for
    // "Gone", so its title is empty.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Error!!!"));
    EXPECT_TRUE(std::get<TFreeDnsPreset>(opened.back()).Title.isEmpty());

    NewDNS1Click();
    // A new profile starts with saving switched off, and its own caption tells it from editing.
    EXPECT_FALSE(std::get<TFreeDnsPreset>(opened.back()).SaveEnabled);
    EXPECT_EQ(std::get<TFreeDnsPreset>(opened.back()).Caption, Language().Title_FreeDNSNew);
    Neu1Click();
    EXPECT_EQ(std::get<TScriptPreset>(opened.back()).Title, Language().Edit_ScriptNew);
}

// The click forces one run of the script, active or not, and leaves its Active switch alone.
TEST_F(MenuFixture, RunModeForcesAScriptOnceWithoutActivatingIt) {
    Ini("[Script-On]\r\nLine-1=a\r\n[Script-Off]\r\nLine-1=b\r\n");
    Write(QStringLiteral("\\Script-On"), QStringLiteral("Active"), 1);
    Write(QStringLiteral("\\Script-Off"), QStringLiteral("Active"), 0);
    Fake(TDialog::Script);
    UpdateScripts();
    for (const char* title : {"On", "Off"}) {
        const QString key = QStringLiteral("\\Script-") + QLatin1String(title);
        ScriptItemClick(QLatin1String(title));
        EXPECT_EQ(ReadText(key, QStringLiteral("LastUpdated")), QStringLiteral("forced")) << title;
    }
    EXPECT_TRUE(ui.shown.empty());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductKey) + QStringLiteral("\\Script-Off"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Active")), 0);
    EXPECT_FALSE(TrayShownUnit().Menu.ScriptItems[1].Checked);
    EXPECT_EQ(PostingPassUnit().ForceUpdate[ptScript], 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(MenuFixture, MacPlaceholderWarningAfterTheRouterList) {
    // The placeholder is returned in the case and with the separators it was found in. In the
    // third case the text between is skipped: "XX-XX-XX" and the later "-XX" together give
    // "XX-XX-XX-XX". Without a placeholder the result is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"<td>MAC</td><td>XX-XX-XX-XX-XX-XX</td>", "XX-XX-XX-XX-XX-XX"},
        {"mac:xx:xx:xx:xx:xx:xx;", "xx:xx:xx:xx:xx:xx"},
        {"XX-XX-XX then -XX later", "XX-XX-XX-XX"},
        {"no placeholder", ""},
    };
    for (const auto& [before, want] : cases)
        EXPECT_EQ(MacPlaceholder(QString::fromLatin1(before)), QString::fromLatin1(want)) << before;

    {
        // The router record is shared, so it is written under its lock, and the block frees the
        // lock before the list opens.
        QMutexLocker lock(&S().Shared.Lock);
        S().Shared.Router.BeforeIP = QStringLiteral("wanmac:XX-XX-XX-XX-XX-XX");
    }
    Fake(TDialog::Routers, [] { EXPECT_TRUE(DialogBusy(TDialog::Routers)); });
    OpenRouterList();
    EXPECT_FALSE(DialogBusy(TDialog::Routers));
    // The warning comes once the dialog has closed, and it quotes the placeholder without the
    // "wanmac:" in front of it.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Please open your Kestrix.ini and replace "
                                                           "\"XX-XX-XX-XX-XX-XX\" from the value")))
        << ui.shown[0].text.toStdString();
}

TEST_F(MenuFixture, RouterPageHelpAndBrowserPicture) {
    QList<QUrl> urls;
    WebPageUnit().OpenUrl = [&urls](const QUrl& url) {
        urls << url;
        return true;
    };
    S().Window.Fields.RouterAddress.Text = QStringLiteral(" 192.168.1.1 ");
    S().Window.Fields.RouterUser.Text = QStringLiteral("admin");
    S().Window.Fields.RouterPassword.Text = QStringLiteral("secret");
    S().Window.Fields.RouterPort.Text = QStringLiteral(" 8080 ");
    GoTo1Click();
    S().Window.Fields.RouterPort.Text = QString();
    GoTo1Click();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].toString(), QStringLiteral("http://192.168.1.1:8080/"));
    EXPECT_EQ(urls[1].toString(), QStringLiteral("http://192.168.1.1/"));

    // Help: a topic page next to the program, or a clear message when it is missing.
    Help1Click();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.contains(env.programFolder() + QStringLiteral("hlp_index_e.html")));
    env.writeFile(QStringLiteral("program/hlp_index_e.html"), "<html></html>");
    Action1Execute();
    ASSERT_EQ(urls.size(), 3);
    EXPECT_TRUE(urls[2].isLocalFile());

    // No default browser: the fixed picture; a browser with an icon: its picture.
    qunsetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", env.path(QStringLiteral("nodata")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", env.path(QStringLiteral("noconfig")).toUtf8());
    SetBrowserIcon();
    EXPECT_EQ(TrayShownUnit().Menu.GoTo1.ImageIndex, 4);
    env.writeFile(QStringLiteral("home/.config/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/http=web-kx.desktop;other.desktop;\n");
    env.writeFile(QStringLiteral("home/.local/share/applications/web-kx.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Web\nIcon=web-kx-icon\nExec=web %u\n");
    SetBrowserIcon();
    EXPECT_EQ(TrayShownUnit().Menu.GoTo1.ImageIndex, 24);
    EXPECT_EQ(TrayMenuUnit().BrowserIconName, QStringLiteral("web-kx-icon"));
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_CONFIG_DIRS");
}

} // namespace kx::test
