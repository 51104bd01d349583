#include "monitor/core/forms/NewRouter.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/cycle/StatusDecision.h"
#include "monitor/core/forms/Routers.h"
#include "monitor/core/request/CompactText.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayMenu.h"
#include "tests/core/MonitorSetup.h"
#include "tests/core/forms/RouterFormsFixture.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/RuntimeDir.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>

namespace kx {
namespace {

const QString kRouters = QStringLiteral(KX_FIXTURES "/routers/");
const QString kDetection = QStringLiteral(KX_FIXTURES "/detection/");

QString Page(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture page " + path.toStdString());
    return DecodeTextBytes(f.readAll());
}

// A compacted page as the detection reads it back from its saved file.
QString DetectionText(const QString& path) {
    return CompactText(Page(path)) + QStringLiteral("\r\n");
}

// The screen of the test, which also lets a test act when a certain message comes (the router
// goes online while the user reads the second warning).
class HookedUserInterface final : public TUserInterface {
public:
    explicit HookedUserInterface(test::FakeUserInterface& inner) : inner_(inner) { SetUserInterface(this); }
    ~HookedUserInterface() override { SetUserInterface(&inner_); }
    HookedUserInterface(const HookedUserInterface&) = delete;
    HookedUserInterface& operator=(const HookedUserInterface&) = delete;

    std::function<void(const QString& text)> OnMessage;

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override {
        if (OnMessage)
            OnMessage(text);
        return inner_.MessageDlg(text, type, buttons);
    }
    TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgButtons buttons) override {
        return inner_.MessageBox(text, caption, buttons);
    }
    QString OpenFileName(const QString& c, const QString& f, const QString& x) override {
        return inner_.OpenFileName(c, f, x);
    }
    QString SaveFileName(const QString& c, const QString& f, const QString& x) override {
        return inner_.SaveFileName(c, f, x);
    }
    QString SelectFolder(const QString& c, const QString& f) override { return inner_.SelectFolder(c, f); }
    bool InputQuery(const QString& c, const QString& p, QString& v) override {
        return inner_.InputQuery(c, p, v);
    }
    void BringToFront() override { inner_.BringToFront(); }
    void SetClipboardText(const QString& text) override { inner_.SetClipboardText(text); }
    QString ClipboardText() override { return inner_.ClipboardText(); }

private:
    test::FakeUserInterface& inner_;
};

class NewRouterTest : public test::RouterFormsTest {
protected:
    void SetUp() override {
        StartupUnit().Params = {QStringLiteral("nosound")};
        view = std::make_unique<test::FakeSettingsView>();
        WriteDatabase(QStringLiteral("[Taken Router]\nBrand=T\n"));
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(QStringLiteral("Version"), GetVersion());
        reg.WriteInteger(QStringLiteral("Interval"), 7);
    }
    void TearDown() override {
        AnswerTo(TWindowText::ApplicationTitle, QString());
        AnswerTo(TWindowText::SettingsCaption, QString());
        view.reset();
    }

    // What the user types on the INI tab.
    static TNewRouterFields Named(TNewRouterFields f, const QString& name, TConnectionType type) {
        f.Brand = QStringLiteral("Test");
        f.Name = name;
        f.Domain = QStringLiteral("http://example.org");
        f.ConnectionType = type;
        return f;
    }
    static void Apply(TNewRouterFields& f, const TDetectedMarkers& m) {
        f.BeforeIP = m.BeforeIP;
        f.AfterIP = m.AfterIP;
        f.NotOnlineCheck = m.NotOnlineCheck;
        f.IsOnlineCheck = m.IsOnlineCheck;
    }

    // Activates a database entry the way the router list and the settings window do, and returns
    // the profile the status cycle then works with.
    static RouterProfile Activate(const QString& name) {
        WriteRouterActivation(kFirstDatabaseEntry, name);
        ApplyForcedIP();
        LoadSettings();
        QMutexLocker lock(&frmSettings::Unit().Shared.Lock);
        return frmSettings::Unit().Shared.Router;
    }

    // The status decision on a raw page, and the WAN IP it yields.
    static std::pair<TStatusRow, QString> Decide(const RouterProfile& p, const QString& rawPage) {
        QString page = CompactText(rawPage);
        QString ip = QStringLiteral("-");
        CutWanIP(page, p.BeforeIP, p.AfterIP, ip);
        return {DecideStatusRow(page, p), ip};
    }

    static RouterProfile ActiveProfile() {
        QMutexLocker lock(&frmSettings::Unit().Shared.Lock);
        return frmSettings::Unit().Shared.Router;
    }

    test::ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    std::unique_ptr<test::FakeSettingsView> view;
};

TEST_F(NewRouterTest, MyGetIPsFindsEveryAddressLikeText) {
    const struct {
        const char* text;
        QStringList list;
    } rows[] = {
        {"<td>10.1.2.3</td>", {QStringLiteral("10.1.2.3")}},
        {"84.1.2.3", {QStringLiteral("84.1.2.3")}},
        {"1.2.3.4,1.2.3.4", {QStringLiteral("1.2.3.4"), QStringLiteral("1.2.3.4")}},
        {"ip=84.133.20.7;gw=84.133.0.1;", {QStringLiteral("84.133.20.7"), QStringLiteral("84.133.0.1")}},
        {"<b>0.0.0.0</b><b>0.0.0.0</b>", {QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0")}},
        // No range test: any four numbers count.
        {"mask:999.300.1.2<", {QStringLiteral("999.300.1.2")}},
        {"version 1.2.3 and 4.5", {QStringLiteral("Error")}},
        {"", {QStringLiteral("Error")}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MyGetIPs(QString::fromUtf8(r.text) + QStringLiteral("\r\n")), r.list) << r.text;
}

TEST_F(NewRouterTest, FindNeedsAnAddressWithThreeDotsAndAStatusPage) {
    const struct {
        const char* address;
        const char* page;
        bool allowed;
    } rows[] = {
        {"192.168.1.1", "status.htm", true}, {"192.168.1", "status.htm", false},
        {"192.168.1.1", "", false},          {"a.b.c.d", "x", true},
        {"", "status.htm", false},
    };
    for (const auto& r : rows) {
        TNewRouterFields f;
        f.Address = QString::fromUtf8(r.address);
        f.StatusPage = QString::fromUtf8(r.page);
        EXPECT_EQ(FindAllowed(f), r.allowed) << r.address << " " << r.page;
    }
}

// The markers derived from an offline and an online page read both pages back correctly.
TEST_F(NewRouterTest, DerivedMarkersReadTheirPagePairBack) {
    const struct {
        QString folder;
        const char* offline;
        const char* online;
        TConnectionType type;
        int questions; // asked which address is the WAN IP
        TStatusRow offlineRow, onlineRow;
        const char* wanIP;
    } rows[] = {
        {kRouters + QStringLiteral("verlane-br-7/"), "pppoe-offline.html", "pppoe-online.html",
         TConnectionType::xDSL, 1, TStatusRow::xDSLOffline, TStatusRow::xDSLOnline, "84.133.20.7"},
        {kRouters + QStringLiteral("quistra-netbox-2/"), "offline.html", "online.html", TConnectionType::xDSL,
         1, TStatusRow::xDSLOffline, TStatusRow::xDSLOnline, "93.211.50.2"},
        {kRouters + QStringLiteral("corrinet-nr-6/"), "offline.html", "online.html", TConnectionType::Modem,
         1, TStatusRow::ModemOffline, TStatusRow::ModemOnline, "84.190.33.5"},
        {kRouters + QStringLiteral("harrowvale-wr-11/"), "offline.html", "online.html",
         TConnectionType::DynamicIP, 0, TStatusRow::DynamicOffline, TStatusRow::DynamicOnline, "78.52.110.9"},
        {kRouters + QStringLiteral("pollenta-netstar-4/"), "offline.html", "online.html",
         TConnectionType::xDSL, 0, TStatusRow::xDSLOffline, TStatusRow::xDSLOnline, "80.139.4.21"},
        {kDetection + QStringLiteral("short-status/"), "offline.txt", "online.txt", TConnectionType::xDSL, 0,
         TStatusRow::xDSLOffline, TStatusRow::xDSLOnline, "84.20.1.9"},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.folder.toStdString());
        const QString offline = Page(r.folder + QString::fromUtf8(r.offline));
        const QString online = Page(r.folder + QString::fromUtf8(r.online));
        ui.shown.clear();
        ui.answers = {TModalResult::Yes};
        const auto m = DeriveRouterMarkers(CompactText(offline) + QStringLiteral("\r\n"),
                                           CompactText(online) + QStringLiteral("\r\n"));
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(static_cast<int>(ui.shown.size()), r.questions);
        EXPECT_LE(m->BeforeIP.size(), 50);
        EXPECT_EQ(m->NotOnlineCheck, m->BeforeIP + QStringLiteral("0.0.0.0"));
        EXPECT_EQ(m->IsOnlineCheck, m->NotOnlineCheck.left(8));

        TNewRouterFields f = Named({}, QStringLiteral("Detected %1").arg(++n), r.type);
        Apply(f, *m);
        f.StatusSite = QStringLiteral("status.htm");
        ASSERT_TRUE(InsertAllowed(f));
        SaveNewRouter(f);
        const RouterProfile p = Activate(f.Name);
        EXPECT_EQ(Decide(p, offline), std::make_pair(r.offlineRow, QStringLiteral("0.0.0.0")));
        EXPECT_EQ(Decide(p, online), std::make_pair(r.onlineRow, QString::fromUtf8(r.wanIP)));
    }
}

TEST_F(NewRouterTest, TheTableCellCaseGivesTheSharedTextAndTheClosingBracket) {
    const QString before = QStringLiteral("<tr><td>Status</td><td>%1</td></tr><tr><td>IP address</td><td>");
    const QString offline = before.arg(QStringLiteral("down")) + QStringLiteral("0.0.0.0</td></tr>");
    const QString online = before.arg(QStringLiteral("up")) + QStringLiteral("84.1.2.3</td></tr>");
    const auto m = DeriveRouterMarkers(CompactText(offline) + QStringLiteral("\r\n"),
                                       CompactText(online) + QStringLiteral("\r\n"));
    ASSERT_TRUE(m.has_value());
    // The window ends where the pages first differ: behind "down"/"up".
    EXPECT_EQ(*m,
              (TDetectedMarkers{QStringLiteral("</td></tr><tr><td>ipaddress</td><td>"), QStringLiteral("<"),
                                QStringLiteral("</td></tr><tr><td>ipaddress</td><td>0.0.0.0"),
                                QStringLiteral("</td></t")}));
}

TEST_F(NewRouterTest, SeveralCandidatesAreOfferedInTurnAndTheYesOneIsTaken) {
    const QString offline = DetectionText(kRouters + QStringLiteral("verlane-br-7/pppoe-offline.html"));
    const QString online = DetectionText(kRouters + QStringLiteral("verlane-br-7/pppoe-online.html"));
    // Yes on the second: the gateway, read at its own place of both pages.
    ui.answers = {TModalResult::No, TModalResult::Yes};
    auto m = DeriveRouterMarkers(offline, online);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Is 84.133.20.7 your current IP?"),
                                    QStringLiteral("Is 84.133.0.1 your current IP?")}));
    EXPECT_TRUE(m->BeforeIP.endsWith(QStringLiteral("defaultgateway</td><tdalign=center>")));
    QString page = CompactText(Page(kRouters + QStringLiteral("verlane-br-7/pppoe-online.html")));
    QString ip;
    ASSERT_TRUE(CutWanIP(page, m->BeforeIP, m->AfterIP, ip));
    EXPECT_EQ(ip, QStringLiteral("84.133.0.1"));

    // No to every one.
    ui.shown.clear();
    ui.answers = {TModalResult::No, TModalResult::No};
    EXPECT_FALSE(DeriveRouterMarkers(offline, online).has_value());
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_EQ(Shown().last(), QStringLiteral("You have not pressed \"Yes\" on your IP!"));
}

TEST_F(NewRouterTest, PagesWithoutAUsableAddressEndWithAMessage) {
    const struct {
        const char* offline;
        const char* online;
        QString message;
    } rows[] = {
        {"<b>0.0.0.0</b>", "<b>not connected</b>", Language().Msg_NewRouterCheckEntries},
        {"<b>84.1.2.3</b>", "<b>84.1.2.3</b>", Language().Msg_NewRouterNotOnlineAtFirst},
        {"", "<b>84.1.2.3</b>", Language().Msg_NewRouterNotOnlineAtFirst},
    };
    for (const auto& r : rows) {
        ui.shown.clear();
        EXPECT_FALSE(DeriveRouterMarkers(QString::fromUtf8(r.offline) + QStringLiteral("\r\n"),
                                         QString::fromUtf8(r.online) + QStringLiteral("\r\n"))
                         .has_value());
        EXPECT_EQ(Shown(), QStringList{r.message}) << r.online;
    }
}

TEST_F(NewRouterTest, InsertNeedsEveryFieldAndAFreeName) {
    TNewRouterFields f = Named({}, QStringLiteral("Fresh"), TConnectionType::xDSL);
    Apply(f, {QStringLiteral("ip:"), QStringLiteral("<"), QStringLiteral("ip:0.0.0.0"),
              QStringLiteral("ip:0.0.0")});
    f.StatusSite = QStringLiteral("s.htm");
    EXPECT_TRUE(InsertAllowed(f));
    TNewRouterFields missing = f;
    missing.Domain.clear();
    EXPECT_FALSE(InsertAllowed(missing));
    EXPECT_TRUE(ui.shown.empty());
    // Taken in any case: the INI access would write into the existing section.
    f.Name = QStringLiteral("taken ROUTER");
    EXPECT_FALSE(InsertAllowed(f));
    EXPECT_EQ(Shown(), QStringList{Language().Msg_NewRouterAlreadyExists});
}

TEST_F(NewRouterTest, InsertWritesTheDefinitionForItsConnectionType) {
    const QString dial = QString::fromLatin1(settings::DialTriggerPage);
    const struct {
        TConnectionType type;
        const char* disconnect;
        QString dsl, stat, dyn, connect, hangUp;
    } rows[] = {
        {TConnectionType::xDSL, "", QStringLiteral("mark"), QStringLiteral("~~"), QStringLiteral("~~"),
         QStringLiteral("none"), QStringLiteral("none")},
        {TConnectionType::xDSL, "/hangup.cgi", QStringLiteral("mark"), QStringLiteral("~~"),
         QStringLiteral("~~"), dial, QStringLiteral("/hangup.cgi")},
        {TConnectionType::Modem, "", QStringLiteral("~~"), QStringLiteral("~~"), QStringLiteral("~~"), dial,
         QString()},
        {TConnectionType::DynamicIP, "/x", QStringLiteral("~~"), QStringLiteral("~~"), QStringLiteral("mark"),
         QStringLiteral("none"), QStringLiteral("none")},
        {TConnectionType::StaticIP, "", QStringLiteral("~~"), QStringLiteral("mark"), QStringLiteral("~~"),
         QStringLiteral("none"), QStringLiteral("none")},
    };
    int n = 0;
    for (const auto& r : rows) {
        TNewRouterFields f = Named({}, QStringLiteral("Typed %1").arg(++n), r.type);
        Apply(f, {QStringLiteral("before"), QStringLiteral("<"), QStringLiteral("before0.0.0.0"),
                  QStringLiteral("mark")});
        f.StatusSite = QStringLiteral("st.htm");
        f.LoginSite = QStringLiteral("/in?pw=[pw]");
        f.LogoutSite = QStringLiteral("/out");
        f.Disconnect = QString::fromUtf8(r.disconnect);
        frmNewRouter::Unit().NewRouterResult = 0;
        SaveNewRouter(f);
        EXPECT_EQ(frmNewRouter::Unit().NewRouterResult, 2);
        const QStringList expected{
            QStringLiteral("Release=c") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")),
            QStringLiteral("Brand=Test"),
            QStringLiteral("Domain=http://example.org"),
            QStringLiteral("xDSLConnect=") + r.connect,
            QStringLiteral("xDSLDisconnect=") + r.hangUp,
            QStringLiteral("ModemConnect=") + r.connect,
            QStringLiteral("ModemDisconnect=") + r.hangUp,
            QStringLiteral("Statussite=st.htm"),
            QStringLiteral("LoginSite=/in?pw=[pw]"),
            QStringLiteral("LogoutSite=/out"),
            QStringLiteral("BeforeIP=before"),
            QStringLiteral("AfterIP=<"),
            QStringLiteral("NotOnlineCheck=before0.0.0.0"),
            QStringLiteral("IsOnlineCheck=mark"),
            QStringLiteral("IsDSLCheck=") + r.dsl,
            QStringLiteral("IsStaticCheck=") + r.stat,
            QStringLiteral("IsDynamicCheck=") + r.dyn,
            QStringLiteral("IsDynamicOffline=before0.0.0.0"),
            QStringLiteral("NewINI=True"),
        };
        EXPECT_EQ(TMemIniFile(RoutersIniPath()).ReadSectionValues(f.Name), expected) << f.Name.toStdString();
    }
}

TEST_F(NewRouterTest, TheDialogStartsFromTheStoredRouterAccess) {
    EXPECT_EQ(OpenNewRouter(), TNewRouterFields{});
    TRegistry reg;
    reg.OpenKey(QString::fromLatin1(ProductKey), true);
    reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("10.0.0.138"));
    reg.WriteString(QStringLiteral("LanPort"), QStringLiteral("8080"));
    reg.WriteString(QStringLiteral("LanUsername"), QStringLiteral("admin"));
    reg.WriteString(QStringLiteral("LanPassword"),
                    ScrambleText(QStringLiteral("pa ss"), 1, QString::fromLatin1(settings::ProfileKey)));
    env.writeFile(QStringLiteral("program/Kestrix.ini"), "[Router]\r\nStatusSite=st/wan.htm\r\n");
    TNewRouterFields expected;
    expected.Address = QStringLiteral("10.0.0.138");
    expected.Port = QStringLiteral("8080");
    expected.UserName = QStringLiteral("admin");
    expected.Password = QStringLiteral("pa ss");
    expected.StatusPage = expected.StatusSite = QStringLiteral("st/wan.htm");
    EXPECT_EQ(OpenNewRouter(), expected);
}

TEST_F(NewRouterTest, TheSettingsWindowShowsTheDetectedRouterAndFocusesItAfterAnActivation) {
    frmSettings::SettingsFields& fields = frmSettings::Unit().Window.Fields;
    fields.RouterAddress.Text = QStringLiteral("192.168.0.1");
    int result = 0;
    // What a detection leaves behind: the router fields and the stored address.
    RegisterDialog(TDialog::Routers, [&](const TDialogPreset&) {
        fields.RouterAddress.Text = QStringLiteral("10.0.0.138");
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("10.0.0.138"));
        return result;
    });
    OpenRouterList();
    EXPECT_EQ(fields.RouterAddress.Text, QStringLiteral("10.0.0.138"));
    EXPECT_EQ(view->changed, 1);
    EXPECT_EQ(view->focused, 0);

    result = 1;
    WriteDatabase(QStringLiteral("[Box]\nBrand=Box\nStatusSite=box.htm\n"));
    WriteRouterActivation(kFirstDatabaseEntry, QStringLiteral("Box"));
    OpenRouterList();
    EXPECT_EQ(ActiveProfile().Brand, QStringLiteral("Box"));
    EXPECT_EQ(fields.RouterAddress.Text, QStringLiteral("10.0.0.138")); // as stored
    EXPECT_EQ(view->focused, 1);
    RegisterDialog(TDialog::Routers, {});
}

// The whole road against the router simulator: detection with a login, insert, activation, and
// a real Kestrix that then polls the router by the new definition.
class NewRouterSimTest : public NewRouterTest {
protected:
    void SetUp() override {
        NewRouterTest::SetUp();
        sim = std::make_unique<test::RouterSim>(
            QStringList{QStringLiteral("--pages"), test::RouterSim::pages(QStringLiteral("verlane-br-7")),
                        QStringLiteral("--status"), QStringLiteral("/status.htm"), QStringLiteral("--page"),
                        QStringLiteral("pppoe-offline.html")});
        sim->control(QStringLiteral("login"), {{QStringLiteral("path"), QStringLiteral("/login.cgi")},
                                               {QStringLiteral("password"), QStringLiteral("s3cr&t")},
                                               {QStringLiteral("logout"), QStringLiteral("/logout.cgi")}});
        test::SeedMonitorSettings(sim->port());
        RequestExecutorUnit().TimeoutMs = 10000;
        // The active profile's own sequences, which the detection borrows.
        QMutexLocker lock(&frmSettings::Unit().Shared.Lock);
        frmSettings::Unit().Shared.Router.LoginSite = QStringLiteral("/old-login");
        frmSettings::Unit().Shared.Router.LogoutSite = QString();
    }

    TNewRouterFields Typed() const {
        TNewRouterFields f;
        f.Address = QStringLiteral("127.0.0.1");
        f.Port = QString::number(sim->port());
        f.UserName = QStringLiteral("admin");
        f.Password = QStringLiteral("s3cr&t");
        f.StatusPage = f.StatusSite = QStringLiteral("status.htm");
        f.LoginSequence = QStringLiteral("login.cgi?pws=[pw]");
        f.LogoutSequence = QStringLiteral("logout.cgi");
        return f;
    }

    std::unique_ptr<test::RouterSim> sim;
};

TEST_F(NewRouterSimTest, DetectsInsertsAndActivatesARouterThatKestrixThenPolls) {
    HookedUserInterface hooked(ui);
    hooked.OnMessage = [this](const QString& text) {
        if (text == Language().Msg_NewRouterMakeOnline)
            sim->control(QStringLiteral("page"), {{QStringLiteral("name"), QStringLiteral("pppoe-online")}});
    };
    ui.answers = {TModalResult::OK, TModalResult::OK, TModalResult::Yes};
    TNewRouterFields f = Typed();
    ASSERT_TRUE(DetectRouter(f));
    EXPECT_EQ(f.LoginSite, QStringLiteral("login.cgi?pws=[pw]"));
    EXPECT_EQ(f.LogoutSite, QStringLiteral("logout.cgi"));
    EXPECT_EQ(sim->requestLines(),
              (QStringList{QStringLiteral("GET /login.cgi?pws=s3cr%26t"), QStringLiteral("GET /status.htm"),
                           QStringLiteral("GET /logout.cgi"), QStringLiteral("GET /login.cgi?pws=s3cr%26t"),
                           QStringLiteral("GET /status.htm"), QStringLiteral("GET /logout.cgi")}));
    EXPECT_EQ(ActiveProfile().LoginSite, QStringLiteral("/old-login"));
    EXPECT_EQ(ActiveProfile().StatusSite, QStringLiteral("status.htm"));
    // The two saved pages, the stored router access and the status page stay.
    const QByteArray offlineDump = test::TempEnv::readFile(OfflineDumpPath());
    EXPECT_TRUE(
        offlineDump.startsWith("STATUS-SITE (UNCONNECTED)\r\n=========================\r\n\r\n\r\n<html>"));
    EXPECT_EQ(offlineDump.split('\n').size(), 6);
    EXPECT_TRUE(test::TempEnv::readFile(OnlineDumpPath()).contains("84.133.20.7"));
    EXPECT_EQ(ProductValue(QStringLiteral("LanPort")), QString::number(sim->port()));
    EXPECT_EQ(ScrambleText(ProductValue(QStringLiteral("LanPassword")), 0,
                           QString::fromLatin1(settings::ProfileKey)),
              QStringLiteral("s3cr&t"));
    EXPECT_EQ(Read(ProgramIniPath(), QStringLiteral("Router"), QStringLiteral("StatusSite")),
              QStringLiteral("status.htm"));

    f = Named(f, QStringLiteral("Learned BR-7"), TConnectionType::xDSL);
    ASSERT_TRUE(InsertAllowed(f));
    SaveNewRouter(f);
    ui.answers = {TModalResult::Yes};
    ASSERT_TRUE(ActivateRouter(kFirstDatabaseEntry, f.Name));

    // The user confirms the settings window, and a Kestrix of its own polls the router.
    TRegistry reg;
    reg.OpenKey(QString::fromLatin1(ProductKey), true);
    reg.WriteString(QStringLiteral("Version"), GetVersion());
    const QString program = test::InstallKestrix(env);
    ASSERT_FALSE(program.isEmpty());
    QProcess monitor;
    ASSERT_TRUE(test::StartMonitorProcess(monitor, program, env.root()));
    const auto waitFor = [&](const QString& status, const QString& ip) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && monitor.state() == QProcess::Running) {
            if (ProductValue(QStringLiteral("Status")) == status &&
                ProductValue(QStringLiteral("CurrentIP")) == ip)
                return true;
            QThread::msleep(50);
        }
        return false;
    };
    EXPECT_TRUE(waitFor(QStringLiteral("online"), QStringLiteral("84.133.20.7")));
    sim->control(QStringLiteral("page"), {{QStringLiteral("name"), QStringLiteral("pppoe-offline")}});
    EXPECT_TRUE(waitFor(QStringLiteral("offline"), QStringLiteral("0.0.0.0")));
    monitor.kill();
    monitor.waitForFinished(5000);
}

TEST_F(NewRouterSimTest, AbortAtTheSecondWarningKeepsTheOnlinePageAndGivesTheSequencesBack) {
    env.writeFile(QStringLiteral("program/Kestrix_con.txt"), "earlier");
    ui.answers = {TModalResult::OK, TModalResult::Cancel};
    TNewRouterFields f = Typed();
    const TNewRouterFields typed = f;
    EXPECT_FALSE(DetectRouter(f));
    EXPECT_EQ(f, typed);
    EXPECT_TRUE(test::TempEnv::readFile(OfflineDumpPath()).contains("0.0.0.0"));
    EXPECT_EQ(test::TempEnv::readFile(OnlineDumpPath()), QByteArray("earlier"));
    EXPECT_EQ(ActiveProfile().LoginSite, QStringLiteral("/old-login"));
    EXPECT_EQ(sim->requestLines().size(), 3);

    // Abort at the first warning changes nothing at all.
    sim->requestLines(true);
    ui.answers = {TModalResult::Cancel};
    f.Address = QStringLiteral("10.9.9.9");
    EXPECT_FALSE(DetectRouter(f));
    EXPECT_EQ(ProductValue(QStringLiteral("LanIP")), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(sim->requestLines().isEmpty());
}

} // namespace
} // namespace kx
