// The status proxy's handler: which requests it answers itself, which it passes to the router
// and how, and what its pages and pictures hold.

#include "monitor/core/servers/StatusProxy.h"

#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/core/ExecutorFixture.h"
#include "tests/support/PeerProcess.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTcpServer>

#include <functional>
#include <memory>

namespace kx::test {

namespace {

enum class Ext { Default, Txt, Empty };
// NoResponse differs from Online in the icon state alone and keeps the cached page filled, so an
// error answer shows that the state wins over the cache. EmptyCache keeps the online state and
// takes the page away.
enum class Mode { Online, NoResponse, EmptyCache };

const QString kCached = QStringLiteral("<html>cached online page</html>");

struct ProxyFixture : ExecutorFixture {
    std::unique_ptr<RouterSim> sim;
    // The handler as the menu refresh makes it; UseExtensions refreshes it.
    std::unique_ptr<TStatusProxy> proxy;

    void SetUp() override {
        ResetAllUnits();
        LanguageTextUnit().CountryCodeOverride = 1;
        LoadLanguage(Language());
        sim = std::make_unique<RouterSim>(
            QStringList{QStringLiteral("--pages"), RouterSim::pages(QStringLiteral("verlane-br-7")),
                        QStringLiteral("--status"), QStringLiteral("/status.htm"), QStringLiteral("--page"),
                        QStringLiteral("pppoe-online.html")});
        sim->control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/cgi-bin/dial")},
                                               {QStringLiteral("text"), QStringLiteral("dialled")}});
        sim->control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/page.htm")},
                                               {QStringLiteral("text"), QStringLiteral("router page")}});
        UseRouter(sim->address(), QStringLiteral("admin"), QStringLiteral("secret"));
        UseProfile(QStringLiteral("status.htm"));
        QMutexLocker lock(&S().Shared.Lock);
        RouterProfile& p = S().Shared.Router;
        p.Brand = QStringLiteral("Verlane");
        p.IsStaticCheck = QStringLiteral("staticip");
        p.IsDynamicCheck = QStringLiteral("dynamicip");
        p.xDSLConnect = QStringLiteral("cgi-bin/dial?connect=1");
        p.xDSLDisconnect = QStringLiteral("cgi-bin/dial?disconnect=1");
        p.ModemConnect = QStringLiteral("none");
        p.ModemDisconnect.clear();
        ShownStatus().TrayTip = QStringLiteral("Verlane - online");
        StartupUnit().StartTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6));
        lock.unlock();
        UseExtensions(Ext::Default);
    }
    void TearDown() override {
        proxy.reset();
        LanguageTextUnit().CountryCodeOverride = 0;
        ResetAllUnits();
    }

    void UseExtensions(Ext ext) {
        TRegistry reg;
        reg.OpenKey(ProductSubKey(QLatin1String(keys::StatusProxy)), true);
        if (ext == Ext::Default)
            reg.DeleteValue(QStringLiteral("Extensions"));
        else
            reg.WriteString(QStringLiteral("Extensions"),
                            ext == Ext::Txt ? QStringLiteral(" .htm ; .html;.txt ") : QString());
        Refresh();
    }
    // What the menu refresh does for the handler.
    void Refresh() { proxy = std::make_unique<TStatusProxy>(ReadProxySettings()); }
    static void UseMode(Mode mode) {
        QMutexLocker lock(&ShownStatus().Lock);
        ShownStatus().IconState = mode == Mode::NoResponse ? 4 : 2;
        ShownStatus().CachedStatusPage = mode == Mode::EmptyCache ? QString() : kCached;
    }
    TProxyAnswer Ask(const QString& path, const char* query = nullptr) {
        TProxyRequest r;
        r.Path = r.RawPath = path;
        r.HasQuery = query != nullptr;
        r.Query = QString::fromUtf8(query ? query : "");
        return IdHTTPServer1CommandGet(*proxy, r);
    }
};

struct Row {
    const char* path;
    const char* query; // nullptr: none
    Ext ext;
    Mode mode;
    const char* type;
    const char* body;   // what the body starts with
    const char* router; // the one request the router received, nullptr: none
    bool credentials;   // that request carried the router's login
};

// The canned page of an empty cache: NotOnlineCheck + IsDSLCheck + IsStaticCheck + IsDynamicCheck.
const char kCanned[] = "<!-- StatusProxy -->\r\npppoedisconnected<td>internet</td>staticipdynamicip";
const char kDenied[] = "<HTML><HEAD><TITLE>Verlane</TITLE>";
// The text stops before the port number, so the rows hold whatever port the simulator listens on.
const char kStart[] = "<html>\r\n<head>\r\n<meta http-equiv=\"refresh\" content=\"6; URL=http://127.0.0.1:";

// Neighbouring rows show the limits of a rule. "/status.htmx" passes because it contains ".htm";
// "/cgi-bin/dialxyz" is denied as it equals no dial page and has no listed extension, while
// "/cgi-bin/dialxyz.htm" goes out by its extension and so without the login. The two log paths are
// answered by the program until .txt is allowed, and then they belong to the router.
const Row kRows[] = {
    // The status page comes from the cache, in any letter case; the router is not asked.
    {"/status.htm", nullptr, Ext::Default, Mode::Online, "text/html", "<!-- StatusProxy -->\r\n<html>cached",
     nullptr, false},
    {"/STATUS.Htm", nullptr, Ext::Txt, Mode::Online, "text/html", "<!-- StatusProxy -->\r\n<html>cached",
     nullptr, false},
    {"/status.htm", nullptr, Ext::Default, Mode::NoResponse, "text/html", "<!-- StatusProxy-ERROR -->",
     nullptr, false},
    {"/status.htm", nullptr, Ext::Default, Mode::EmptyCache, "text/html", kCanned, nullptr, false},
    {"/status.htm", nullptr, Ext::Empty, Mode::Online, "text/html", kDenied, nullptr, false},
    // Other allowed pages go to the router without its login, with the client's query.
    {"/status.htmx", nullptr, Ext::Default, Mode::Online, "text/html", "", "GET /status.htmx", false},
    {"/page.htm", "a=1&b=2", Ext::Default, Mode::NoResponse, "text/html", "router page",
     "GET /page.htm?a=1&b=2", false},
    {"/page[pw].htm", "u=[un]", Ext::Default, Mode::Online, "text/html", "",
     "GET /page%5Bpw%5D.htm?u=%5Bun%5D", false},
    // Dial requests: the path equals a dial page; they go with the login, whatever the extensions.
    {"/cgi-bin/dial", "connect=1", Ext::Empty, Mode::Online, "text/html", "dialled",
     "GET /cgi-bin/dial?connect=1", true},
    {"/CGI-BIN/Dial", "disconnect=1", Ext::Default, Mode::Online, "text/html", "",
     "GET /CGI-BIN/Dial?disconnect=1", true},
    {"/cgi-bin/dialxyz", "connect=1", Ext::Default, Mode::Online, "text/html", kDenied, nullptr, false},
    {"/cgi-bin/dialxyz.htm", nullptr, Ext::Default, Mode::Online, "text/html", "", "GET /cgi-bin/dialxyz.htm",
     false},
    {"/none", nullptr, Ext::Default, Mode::Online, "text/html", kDenied, nullptr, false},
    // The program's own paths.
    {"/warp/warp.htm", nullptr, Ext::Default, Mode::Online, "text/html", "<html><head><title>Warp</title>",
     nullptr, false},
    {"/warp/other.htm", nullptr, Ext::Txt, Mode::Online, "text/html", kDenied, nullptr, false},
    {"/warp/warp.class", nullptr, Ext::Default, Mode::Online, "application/octet-stream", "\xCA\xFE\xBA\xBE",
     nullptr, false},
    {"/warp/warpsnd2.au", nullptr, Ext::Default, Mode::Online, "audio/basic", ".snd", nullptr, false},
    {"/warp/warp0.gif", nullptr, Ext::Default, Mode::Online, "image/gif", "GIF89a", nullptr, false},
    {"/dasquo_kestrix/statuslog.txt", nullptr, Ext::Default, Mode::Online, "textfile/txt", "", nullptr,
     false},
    {"/dasquo_kestrix/eventlog.txt", nullptr, Ext::Empty, Mode::Online, "textfile/txt", "", nullptr, false},
    {"/dasquo_kestrix/statuslog.txt", nullptr, Ext::Txt, Mode::Online, "text/html", "",
     "GET /dasquo_kestrix/statuslog.txt", false},
    {"/dasquo_kestrix/eventlog.txt", nullptr, Ext::Txt, Mode::Online, "text/html", "",
     "GET /dasquo_kestrix/eventlog.txt", false},
    {"/dasquo_kestrix/timeserver.txt", nullptr, Ext::Default, Mode::Online, "text/html", "offline", nullptr,
     false},
    {"/dasquo_kestrix/trayicon.jpg", nullptr, Ext::Default, Mode::Online, "image/jpeg", "\xFF\xD8\xFF",
     nullptr, false},
    {"/dasquo_kestrix/proxy.jpg", nullptr, Ext::Default, Mode::Online, "image/jpeg", "\xFF\xD8\xFF", nullptr,
     false},
    {"/dasquo_kestrix/back.gif", nullptr, Ext::Default, Mode::Online, "image/gif", "GIF89a", nullptr, false},
    {"/", nullptr, Ext::Default, Mode::NoResponse, "text/html", kStart, nullptr, false},
    {"", nullptr, Ext::Empty, Mode::Online, "text/html", kStart, nullptr, false},
    {"/any/Picture.GIF", nullptr, Ext::Default, Mode::Online, "image/gif", "GIF89a\x01\x00\x01\x00", nullptr,
     false},
    {"/any/photo.JPEG", nullptr, Ext::Default, Mode::Online, "image/jpeg", "\xFF\xD8\xFF", nullptr, false},
    {"/../dasquo_kestrix/eventlog.txt", nullptr, Ext::Default, Mode::Online, "text/html", kDenied, nullptr,
     false},
};

} // namespace

TEST_F(ProxyFixture, AnswersEachPathAsTheTableSays) {
    // One handler for the rows of one extension setting: it sees each row's state change as the
    // running server sees the status cycle's.
    Ext ext = Ext::Default;
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.path) + (row.query ? std::string("?") + row.query : std::string()) +
                     " extensions " + std::to_string(static_cast<int>(row.ext)) + " mode " +
                     std::to_string(static_cast<int>(row.mode)));
        if (row.ext != ext) {
            ext = row.ext;
            UseExtensions(ext);
        }
        UseMode(row.mode);
        sim->requests(true);
        const TProxyAnswer a = Ask(QString::fromUtf8(row.path), row.query);
        EXPECT_EQ(a.Status, 200);
        EXPECT_EQ(a.ContentType, QByteArray(row.type));
        EXPECT_TRUE(a.Body.startsWith(QByteArray(row.body))) << a.Body.left(120).toStdString();
        const QJsonArray received = sim->requests(true);
        if (!row.router) {
            EXPECT_TRUE(received.isEmpty());
            continue;
        }
        // A page the router does not have is asked for once more over HTTP/1.0.
        ASSERT_FALSE(received.isEmpty());
        for (const QJsonValue& v : received) {
            const QJsonObject r = v.toObject();
            QString line = r.value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                           r.value(QStringLiteral("path")).toString();
            if (!r.value(QStringLiteral("query")).toString().isEmpty())
                line += QLatin1Char('?') + r.value(QStringLiteral("query")).toString();
            EXPECT_EQ(line, QString::fromUtf8(row.router));
            EXPECT_EQ(!HeaderOf(r, QStringLiteral("Authorization")).isEmpty(), row.credentials);
        }
    }
}

// What a client sends is a path on the router and nothing else: no other host, road or login.
TEST_F(ProxyFixture, AClientPathReachesNoOtherHostOrRoad) {
    QTcpServer evil;
    ASSERT_TRUE(evil.listen(QHostAddress::LocalHost));
    RequestExecutorUnit().TelnetPort = evil.serverPort();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(evil.serverPort());
    UseMode(Mode::Online);
    const struct {
        QString path;
        const char* reached; // the path the router received
    } cases[] = {
        {QStringLiteral("/.htm@") + host + QStringLiteral("/telnet:LINE"), nullptr},
        {QStringLiteral("/.htm@") + host + QStringLiteral("/ftp:SET pwned 1"), nullptr},
        {QStringLiteral("/.htmhttps://") + host, nullptr},
        {QStringLiteral("/.htm/~#~/ftp:x"), "/.htm/~%23~/ftp:x"},
        {QStringLiteral("/.htm/../../cgi-bin/backup.cfg"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        sim->requests(true);
        TProxyRequest r;
        r.Path = c.path;
        r.RawPath = c.path;
        IdHTTPServer1CommandGet(*proxy, r);
        EXPECT_FALSE(evil.waitForNewConnection(100));
        const QJsonArray received = sim->requests(true);
        ASSERT_FALSE(received.isEmpty());
        for (const QJsonValue& v : received) {
            const QJsonObject o = v.toObject();
            EXPECT_EQ(
                o.value(QStringLiteral("path")).toString().replace(QLatin1String("%20"), QLatin1String(" ")),
                c.reached ? QString::fromUtf8(c.reached) : c.path);
            EXPECT_TRUE(HeaderOf(o, QStringLiteral("Authorization")).isEmpty());
        }
    }
}

TEST_F(ProxyFixture, StatusPageWhileNoResponseIsTheMarkerAlone) {
    UseMode(Mode::NoResponse);
    EXPECT_EQ(Ask(QStringLiteral("/status.htm")).Body, QByteArray("<!-- StatusProxy-ERROR -->"));
}

TEST_F(ProxyFixture, EmptyCacheKeepsTheCannedPageUntilTheNextFetch) {
    UseMode(Mode::EmptyCache);
    Ask(QStringLiteral("/status.htm"));
    // The marker is 20 characters and the line break 2, so mid(22) leaves the page as the cache
    // keeps it. The marker is put in front when answering and is not stored.
    const QString canned = QString::fromUtf8(kCanned).mid(22);
    EXPECT_EQ(Cache(), canned);
    EXPECT_EQ(Ask(QStringLiteral("/status.htm")).Body, QByteArray(kCanned));
    // The next status fetch replaces it.
    Fetch(StatusRequest());
    EXPECT_NE(Cache(), canned);
    EXPECT_TRUE(Ask(QStringLiteral("/status.htm")).Body.contains("PPPoE"));
}

TEST_F(ProxyFixture, LogsAndTimeServerAnswers) {
    EXPECT_EQ(Ask(QStringLiteral("/dasquo_kestrix/statuslog.txt")).FilePath, StatusLogPath());
    EXPECT_EQ(Ask(QStringLiteral("/dasquo_kestrix/eventlog.txt")).FilePath, EventLogPath());
    TRegistry reg;
    reg.OpenKey(ProductSubKey(QLatin1String(keys::TimeSync)), true);
    reg.WriteBool(QStringLiteral("Server"), true);
    // The store is read by the refresh, not by a request.
    EXPECT_EQ(Ask(QStringLiteral("/dasquo_kestrix/timeserver.txt")).Body, QByteArray("offline"));
    Refresh();
    EXPECT_EQ(Ask(QStringLiteral("/dasquo_kestrix/timeserver.txt")).Body, QByteArray("online"));
    reg.WriteString(QStringLiteral("Server"), QStringLiteral("1")); // not a Boolean
    Refresh();
    EXPECT_EQ(Ask(QStringLiteral("/dasquo_kestrix/timeserver.txt")).Body, QByteArray("offline"));
}

// The answers made of the shared state are kept between requests; each change the cycle, the
// tray or a settings load makes, also one made in place, shows in the next answer.
TEST_F(ProxyFixture, KeptAnswersFollowEveryChangeOfTheSharedState) {
    UseMode(Mode::Online);
    using Shared = frmSettings::SharedValues;
    const struct {
        const char* what;
        std::function<void(Shared&, TShownStatus&)> change;
        const char* path;
        QByteArray answer; // what the body holds
    } steps[] = {
        {"the first answers", [](Shared&, TShownStatus&) {}, "/status.htm",
         "<!-- StatusProxy -->\r\n<html>cached online page"},
        {"a new page of the cycle",
         [](Shared&, TShownStatus& v) { v.CachedStatusPage = QStringLiteral("<html>page two</html>"); },
         "/status.htm", "<!-- StatusProxy -->\r\n<html>page two</html>"},
        {"the page changed in place",
         [](Shared&, TShownStatus& v) {
             v.CachedStatusPage.replace(QStringLiteral("two"), QStringLiteral("six"));
         },
         "/status.htm", "<html>page six</html>"},
        {"no response", [](Shared&, TShownStatus& v) { v.IconState = 4; }, "/status.htm",
         "<!-- StatusProxy-ERROR -->"},
        {"the picture of no response", [](Shared&, TShownStatus&) {}, "/dasquo_kestrix/trayicon.jpg",
         TrayIconJpeg(4)},
        {"online again", [](Shared&, TShownStatus& v) { v.IconState = 2; }, "/status.htm",
         "<html>page six</html>"},
        {"the picture of online", [](Shared&, TShownStatus&) {}, "/dasquo_kestrix/trayicon.jpg",
         TrayIconJpeg(2)},
        {"a new tray tip", [](Shared&, TShownStatus& v) { v.TrayTip = QStringLiteral("Verlane - offline"); },
         "/", "alt=\"Verlane - offline\""},
        {"the tip changed in place",
         [](Shared&, TShownStatus& v) { v.TrayTip.append(QStringLiteral(" now")); }, "/",
         "alt=\"Verlane - offline now\""},
        {"another router address",
         [](Shared& s, TShownStatus&) { s.Access.Address = QStringLiteral("127.0.0.9"); }, "/",
         "URL=http://127.0.0.9:"},
        {"another brand", [](Shared& s, TShownStatus&) { s.Router.Brand[0] = QLatin1Char('W'); }, "/nothing",
         "<TITLE>Werlane</TITLE>"},
        {"another status page",
         [](Shared& s, TShownStatus&) { s.Router.StatusSite = QStringLiteral("other.htm"); }, "/Other.htm",
         "<html>page six</html>"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        {
            QMutexLocker routerLock(&S().Shared.Lock);
            QMutexLocker shownLock(&ShownStatus().Lock);
            step.change(S().Shared, ShownStatus());
        }
        const QByteArray body = Ask(QString::fromUtf8(step.path)).Body;
        EXPECT_TRUE(body.contains(step.answer)) << body.left(200).toStdString();
        EXPECT_EQ(body, Ask(QString::fromUtf8(step.path)).Body); // and kept for the next request
    }
    EXPECT_TRUE(sim->requests().isEmpty());
}

TEST(ProxyDecisions, ExtensionsAndDialRequests) {
    EXPECT_EQ(AllowedExtensions(QStringLiteral(" .htm ;; .HTML ; ")),
              (QStringList{QStringLiteral(".htm"), QStringLiteral(".HTML")}));
    EXPECT_EQ(AllowedExtensions(QStringLiteral("")), QStringList{});
    EXPECT_TRUE(ExtensionAllowed(QStringLiteral("/A.HTML/x"), {QStringLiteral(".html")}));
    EXPECT_FALSE(ExtensionAllowed(QStringLiteral("/a.ht"), {QStringLiteral(".htm")}));

    RouterProfile p;
    p.xDSLConnect = QStringLiteral("/cgi-bin/connect?x=[un]");
    p.ModemConnect = QStringLiteral("NONE");
    p.ModemDisconnect = QStringLiteral("none?x");
    const std::vector<TDialPage> pages = DialPages(p);
    EXPECT_EQ(DialRequestOf(QStringLiteral("/cgi-bin/CONNECT"), pages), p.xDSLConnect);
    EXPECT_TRUE(DialRequestOf(QStringLiteral("/cgi-bin/connect/x"), pages).isEmpty());
    EXPECT_TRUE(DialRequestOf(QStringLiteral("/none"), pages).isEmpty());
    EXPECT_TRUE(DialPages(RouterProfile{}).empty());

    EXPECT_EQ(ClientRequestText(QStringLiteral("/a[pw]~#~b?%5B")), QStringLiteral("/a%5Bpw%5D~%23~b?%5B"));
}

TEST(ProxyPages, ValuesAreEscapedAndDatesFollowTheLanguage) {
    ResetAllUnits();
    for (const auto& [country, stamp] :
         {std::pair{1, "03/04/2026 05:06"}, std::pair{49, "04.03.2026 05:06"}}) {
        LanguageTextUnit().CountryCodeOverride = country;
        LoadLanguage(Language());
        TProxyPageValues v;
        v.Brand = QStringLiteral("Ver<script>\"lane");
        v.Address = QStringLiteral("192.168.0.1:8080\"><b>");
        v.TrayTip = QStringLiteral("tip \"x\" <i>");
        v.StartTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6));
        v.Now = v.StartTime;
        const QString page = QString::fromUtf8(StartPage(v));
        EXPECT_TRUE(page.contains(QStringLiteral("<title>Ver&lt;script&gt;&quot;lane-Monitor ") +
                                  GetVersion() + QStringLiteral("</title>")));
        EXPECT_TRUE(
            page.contains(QStringLiteral("content=\"6; URL=http://192.168.0.1:8080&quot;&gt;&lt;b&gt;/\"")));
        EXPECT_TRUE(page.contains(QStringLiteral("alt=\"tip &quot;x&quot; &lt;i&gt;\"")));
        EXPECT_TRUE(page.contains(Language().HTTP_Started + QLatin1String(stamp)));
        // These two look at the whole page, not just the places checked above. They also mean that
        // the page itself cannot use a plain b tag.
        EXPECT_FALSE(page.contains(QStringLiteral("<script>\"")));
        EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
    }
    LanguageTextUnit().CountryCodeOverride = 1;
    LoadLanguage(Language());
    EXPECT_EQ(AccessDeniedPage(QStringLiteral("Verlane")),
              "<HTML><HEAD><TITLE>Verlane</TITLE><SCRIPT LANGUAGE=\"JavaScript\">alert(\"Verlane-Monitor " +
                  GetVersion().toUtf8() +
                  "\\n\\nAccess denied!\"); history.back();</SCRIPT></HEAD><BODY "
                  "BGCOLOR=\"FFFFFF\"></BODY></HTML>");
    // The brand goes into the title and into a script string. One closing script tag, the page's
    // own, and no x"); mean that the brand ends neither the tag nor the string.
    const QByteArray hostile = AccessDeniedPage(QStringLiteral("x\");alert(1);//</SCRIPT><SCRIPT>"));
    EXPECT_EQ(hostile.count("</SCRIPT>"), 1);
    EXPECT_FALSE(hostile.contains("x\");"));
    LanguageTextUnit().CountryCodeOverride = 0;
    ResetAllUnits();
}

TEST(ProxyPictures, ResourcesAndIconsDecodeAtTheirSizes) {
    struct Picture {
        const char* path;
        QSize size;
    };
    const Picture pictures[] = {{"/dasquo_kestrix/back.gif", {96, 50}},
                                {"/dasquo_kestrix/dasquo.gif", {92, 45}},
                                {"/dasquo_kestrix/indy.gif", {145, 37}},
                                {"/warp/warp0.gif", {320, 198}},
                                {"/warp/warp9.gif", {4, 10}},
                                {"/x.gif", {1, 1}},
                                {"/x.jpg", {1, 1}},
                                {"/dasquo_kestrix/proxy.jpg", {16, 16}}};
    TStatusProxy proxy{TProxySettings{}};
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.path);
        TProxyRequest r;
        r.Path = r.RawPath = QString::fromUtf8(p.path);
        const QImage image = QImage::fromData(IdHTTPServer1CommandGet(proxy, r).Body);
        EXPECT_EQ(image.size(), p.size);
    }
    for (int state = 0; state <= 9; ++state) {
        SCOPED_TRACE(state);
        const QByteArray jpeg = TrayIconJpeg(state);
        EXPECT_TRUE(jpeg.contains("\xFF\xC0")); // baseline
        EXPECT_FALSE(jpeg.contains("\xFF\xC2"));
        const QImage image = QImage::fromData(jpeg, "JPEG");
        EXPECT_EQ(image.size(), QSize(16, 16));
        if (state == 3) {
            EXPECT_NE(image, QImage::fromData(TrayIconJpeg(2), "JPEG")); // error is not online
        }
    }
    EXPECT_EQ(QImage::fromData(TrayIconJpeg(0)), QImage::fromData(TrayIconJpeg(5))); // unknown: disabled
}

} // namespace kx::test
