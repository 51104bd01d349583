// The HTTP and HTTPS road of the request executor against the router simulator on 127.0.0.1.

#include "tests/core/ExecutorFixture.h"

#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/request/HttpSession.h"
#include "monitor/core/tray/Settings.h"
#include "platform/Registry.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <sys/resource.h>

#include <thread>

namespace kx::test {
namespace {

// The router definitions named here are folders of recorded behaviour as far as the tests care:
// Serving() hands the name to RouterSim::pages, and the --page option then picks one page of that
// definition.
const char kTesmer[] = "tesmer-homedsl-w";
const char kBR7[] = "verlane-br-7";
// The page these options put at /status.htm holds one particular public address, which tests look
// for to tell a real status page from an empty or wrong answer.
const char kBR7Online[] = "--status /status.htm --page pppoe-online";
// [un] and [pw] are filled in with the router's user name and password, and [post] turns the line
// into a POST. With admin and p&ss it goes out as POST /login.cgi with the body
// username=admin&password=p%26ss, the marker itself not being sent.
const QString kFormLogin = QStringLiteral("login.cgi?username=[un]&password=[pw][post]");

// Options of the router simulator, separated by blanks.
QStringList Options(const char* options) {
    // SkipEmptyParts makes Options("") an empty list instead of one empty argument. Since each
    // blank splits, an option value must not contain one.
    return QString::fromUtf8(options).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
// The simulator serving the pages of one router definition of the fixtures.
QStringList Serving(const char* definition, const char* options) {
    // The result of pages() joins the list unsplit, so a blank in it would do no harm; just the
    // options text goes through Options().
    return QStringList{QStringLiteral("--pages"), RouterSim::pages(QString::fromUtf8(definition))} +
           Options(options);
}

// Adds nothing to the fixture but the suite name. The tests share one pattern: start a simulator,
// since its address is needed for the settings, set the router and its profile, then fetch and
// compare three things: the returned page, the cache and the simulator's request log.
// StatusRequest() comes after UseRouter and UseProfile, as the request depends on both.
class HttpRoad : public ExecutorFixture {};

TEST_F(HttpRoad, StatusRequestLogsInFetchesAndLogsOut) {
    RouterSim sim(Serving(kTesmer,
                          "--status /status_wan.htm --page online --form-login /login.cgi admin p&ss "
                          "--logout /logout.cgi --route /login.cgi login.html"));
    UseRouter(sim.address(), QStringLiteral("admin"), QStringLiteral("p&ss"));
    UseProfile(QStringLiteral("status_wan.htm"), kFormLogin, QStringLiteral("logout.cgi"));

    const QString page = Fetch(StatusRequest());
    EXPECT_TRUE(page.contains(QLatin1String("PPPoE connected"))) << page.toStdString();
    EXPECT_EQ(Cache(), page);
    EXPECT_EQ(RequestExecutorUnit().LocalIP, QStringLiteral("127.0.0.1"));

    const QJsonArray log = sim.requests();
    ASSERT_EQ(log.size(), 3);
    const QJsonObject login = log[0].toObject();
    EXPECT_EQ(login[QStringLiteral("method")].toString(), QStringLiteral("POST"));
    EXPECT_EQ(login[QStringLiteral("path")].toString(), QStringLiteral("/login.cgi"));
    // A text post: the fields exactly as the template has them, the password encoded.
    EXPECT_EQ(login[QStringLiteral("body")].toString(), QStringLiteral("username=admin&password=p%26ss"));
    EXPECT_FALSE(HeaderOf(login, QStringLiteral("Content-Type")).startsWith(QLatin1String("multipart")));
    EXPECT_EQ(HeaderOf(login, QStringLiteral("User-Agent")),
              QStringLiteral("Mozilla/3.0 (compatible; Quorvex ") + GetVersion() +
                  QStringLiteral(" using Indy Library)"));
    const QJsonObject status = log[1].toObject();
    EXPECT_EQ(status[QStringLiteral("path")].toString(), QStringLiteral("/status_wan.htm"));
    // The login takes the place of basic authentication.
    EXPECT_TRUE(HeaderOf(status, QStringLiteral("Authorization")).isEmpty());
    EXPECT_EQ(log[2].toObject()[QStringLiteral("path")].toString(), QStringLiteral("/logout.cgi"));
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(HttpRoad, FramePageIsFetchedAgainWithAFormPostLogin) {
    // The page served as the status page is a frame page, which makes the executor run its whole
    // sequence a second time.
    RouterSim sim(Serving("fenwarde-gx-8",
                          "--status /status.htm --page online --form-login /login.cgi admin secret "
                          "--logout /logout.cgi"));
    UseRouter(sim.address(), QStringLiteral("admin"), QStringLiteral("secret"));
    UseProfile(QStringLiteral("status.htm"), kFormLogin, QStringLiteral("logout.cgi"));

    const QString page = Fetch(StatusRequest());
    EXPECT_TRUE(page.contains(QLatin1String("95.90.222.14")));
    // Two complete rounds of login, status page and logout. The second round does not reuse the
    // first login, which the logout has already ended.
    EXPECT_EQ(sim.requestLines(),
              (QStringList{QStringLiteral("POST /login.cgi"), QStringLiteral("GET /status.htm"),
                           QStringLiteral("GET /logout.cgi"), QStringLiteral("POST /login.cgi"),
                           QStringLiteral("GET /status.htm"), QStringLiteral("GET /logout.cgi")}));
    // Entry 3 is the login of the second round, after the three requests of the first. Reading
    // requestLines() before did not empty the log.
    const QJsonObject again = sim.requests()[3].toObject();
    EXPECT_TRUE(
        HeaderOf(again, QStringLiteral("Content-Type")).startsWith(QLatin1String("multipart/form-data")));
    const QString body = again[QStringLiteral("body")].toString();
    // In a multipart body a blank line separates a field's headers from its value. Matching from
    // the name up to the closing line break proves that the value is exactly admin, with nothing
    // before or after it.
    EXPECT_TRUE(body.contains(QLatin1String("name=\"username\"\r\n\r\nadmin\r\n"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QLatin1String("name=\"password\"\r\n\r\nsecret\r\n"))) << body.toStdString();
}

TEST_F(HttpRoad, RefreshPageFetchesThePathWithoutItsQuery) {
    // The simulator tells the two paths apart by their query: with ?update=1 it answers the
    // refresh page, without it the real status page.
    RouterSim sim(Serving("harrowvale-wr-11",
                          "--status /status.cgi --page online --route /status.cgi?update=1 refresh.html"));
    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.cgi?update=1"));

    const QString page = Fetch(StatusRequest());
    EXPECT_FALSE(page.contains(QLatin1String("Updating status")));
    // The check before this one would also pass for an empty page, so a failed second fetch has to
    // be ruled out here.
    EXPECT_FALSE(page.isEmpty());
    EXPECT_EQ(Cache(), page);
    EXPECT_EQ(sim.requestLines(),
              (QStringList{QStringLiteral("GET /status.cgi?update=1"), QStringLiteral("GET /status.cgi")}));
}

// Only a line that got no answer at all is tried again: an answer of any status, or a page over
// the cap, would only be fetched (or an update posted) twice.
TEST_F(HttpRoad, ALineThatGotNoAnswerIsTriedOnceMoreWithHttp10) {
    RouterSim sim(Serving(kBR7, kBR7Online));
    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.htm"));
    // Passing true empties the log after reading it, so each call returns just the requests made
    // since the call before. Every step below relies on this, and a step that did not call it
    // would leave its requests to the next one.
    const auto versions = [&sim] {
        QStringList v;
        for (const QJsonValue& r : sim.requests(true))
            v << r.toObject()[QStringLiteral("version")].toString();
        return v;
    };

    // A lost connection, then an answer.
    sim.control(QStringLiteral("fail"), {{QStringLiteral("code"), QStringLiteral("drop")}});
    // The dropped connection costs the first attempt only; the caller gets the page of the second
    // and notices nothing.
    EXPECT_TRUE(Fetch(StatusRequest()).contains(QLatin1String("84.133.20.7")));
    EXPECT_EQ(versions(), (QStringList{QStringLiteral("HTTP/1.1"), QStringLiteral("HTTP/1.0")}));

    // An error status: the page, and so the cache, is empty, and the line is not asked again.
    sim.control(QStringLiteral("fail"), {{QStringLiteral("count"), QStringLiteral("1")}});
    EXPECT_TRUE(Fetch(StatusRequest(), QStringLiteral("before")).isEmpty());
    // The successful fetch above had filled the cache, so an empty one here means that the failure
    // cleared it, not that it was never written.
    EXPECT_TRUE(Cache().isEmpty());
    EXPECT_EQ(versions(), QStringList{QStringLiteral("HTTP/1.1")});

    // A line that does not fail is requested once.
    Fetch(StatusRequest());
    // The count of 1 was used up by the request before, so this one succeeds, and it starts with
    // HTTP/1.1 again: the fallback is not remembered between fetches.
    EXPECT_EQ(versions(), QStringList{QStringLiteral("HTTP/1.1")});

    // Silent until the time-out: one wait, not two.
    RequestExecutorUnit().TimeoutMs = 300;
    // The delay is ten times the time-out of 300 ms, so the request surely ends by time-out and
    // not by a late answer.
    sim.control(QStringLiteral("delay"), {{QStringLiteral("ms"), QStringLiteral("3000")},
                                          {QStringLiteral("path"), QStringLiteral("/status.htm")}});
    EXPECT_TRUE(Fetch(StatusRequest()).isEmpty());
    // A time-out brings no answer either, yet unlike the lost connection it is not followed by the
    // HTTP/1.0 attempt, which would double the wait for a router that is down.
    EXPECT_EQ(versions(), QStringList{QStringLiteral("HTTP/1.1")});
}

TEST_F(HttpRoad, BasicAuthenticationFromTheRouterAddress) {
    RouterSim sim(Serving("pollenta-netstar-4",
                          "--status /st_wan.htm --page online --basic-auth me@mail.example:se.cr@t"));
    // No login line in the profile, so the credentials travel in the Authorization header instead
    // of a form.
    UseProfile(QStringLiteral("st_wan.htm"));

    // Credentials with "." and "@" (a mail address) are credentials all the same.
    UseRouter(sim.address(), QStringLiteral("me@mail.example"), QStringLiteral("se.cr@t"));
    const QString page = Fetch(StatusRequest());
    EXPECT_FALSE(page.isEmpty());
    EXPECT_EQ(Cache(), page);
    // The header carries user:password in Base64. Both parts must arrive whole, although the @
    // also separates credentials from the host in an address.
    EXPECT_EQ(HeaderOf(sim.requests(true)[0].toObject(), QStringLiteral("Authorization")),
              QStringLiteral("Basic ") +
                  QString::fromLatin1(QByteArray("me@mail.example:se.cr@t").toBase64()));

    UseRouter(sim.address(), QStringLiteral("me@mail.example"), QStringLiteral("wrong"));
    EXPECT_TRUE(Fetch(StatusRequest()).isEmpty());
    // The message has to name the status for the user to understand it, but the password that was
    // tried must not appear in it.
    EXPECT_TRUE(LastRequestError().contains(QLatin1String("401"))) << LastRequestError().toStdString();
    EXPECT_FALSE(LastRequestError().contains(QLatin1String("wrong")));
}

TEST_F(HttpRoad, OnlyTheExactStatusRequestFillsTheCache) {
    RouterSim sim(Serving(kBR7, kBR7Online));
    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.htm"));
    const QString base = QStringLiteral("http://") + sim.address();
    // The comparison is one of text: another query, another case or another name for the same host
    // is a different request, even where the same server answers it. In a request of several lines
    // joined by ~#~ the first line decides, so the second case still fills the cache.
    const struct {
        QString request;
        bool fills;
    } cases[] = {
        {base + QStringLiteral("/status.htm"), true},
        {base + QStringLiteral("/status.htm~#~status.htm"), true}, // line 0 counts
        {base + QStringLiteral("/status.htm?x=1"), false},
        {base + QStringLiteral("/STATUS.htm"), false},
        {QStringLiteral("http://localhost:%1/status.htm").arg(sim.port()), false},
    };
    for (const auto& c : cases) {
        // Set anew for every case, otherwise a page cached by an earlier case would hide whether
        // this one wrote to the cache.
        SetCache(QStringLiteral("old"));
        const QString page = Fetch(c.request);
        // A request that must not fill the cache must not clear it either. This matters for cases
        // whose own fetch may fail: "old" has to survive whatever page came back.
        EXPECT_EQ(Cache(), c.fills ? page : QStringLiteral("old")) << c.request.toStdString();
    }
}

// The receive buffer and the storage of the cached page serve the next request, but never under
// text that someone still holds: an answer kept over the session's next request, the cached page
// as the status proxy holds it while later pages come in.
TEST_F(HttpRoad, HeldPagesStayAsTheNextAreRead) {
    RouterSim sim(Serving(kBR7, kBR7Online));
    sim.control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/first")},
                                          {QStringLiteral("text"), QStringLiteral("the first answer")}});
    sim.control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/second")},
                                          {QStringLiteral("text"), QStringLiteral("second")}});
    {
        THttpSession session{THttpOptions{}};
        const THttpResponse first =
            session.Get(QStringLiteral("http://") + sim.address() + QStringLiteral("/first"));
        const THttpResponse second =
            session.Get(QStringLiteral("http://") + sim.address() + QStringLiteral("/second"));
        EXPECT_EQ(first.Body, QByteArray("the first answer"));
        EXPECT_EQ(second.Body, QByteArray("second"));
    }

    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.htm"));
    const QString online = Fetch(StatusRequest());
    ASSERT_TRUE(online.contains(QLatin1String("84.133.20.7")));
    const QString held = Cache();
    for (const char* name : {"pppoe-offline", "pppoe-online", "pppoe-offline"}) {
        sim.control(QStringLiteral("page"), {{QStringLiteral("name"), QString::fromLatin1(name)}});
        const QString page = Fetch(StatusRequest());
        EXPECT_EQ(Cache(), page) << name;
        EXPECT_EQ(page == online, std::string(name) == "pppoe-online") << name;
        EXPECT_EQ(held, online) << name;
    }
}

TEST_F(HttpRoad, RouterCredentialsGoToTheRouterOnly) {
    RouterSim router(Serving(kBR7, "--status /status.htm --page pppoe-online --form-login /login.cgi admin "
                                   "routersecret --logout /logout.cgi"));
    // A second page on the router, used below to show what happens to a router request that is not
    // the status request.
    router.control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/info.htm")},
                                             {QStringLiteral("text"), QStringLiteral("info")}});
    RouterSim other(Serving(kBR7, kBR7Online));
    UseRouter(router.address(), QStringLiteral("admin"), QStringLiteral("routersecret"));
    UseProfile(QStringLiteral("status.htm"), kFormLogin, QStringLiteral("logout.cgi"));

    // A service URL on another host with the router's path and placeholders.
    Fetch(QStringLiteral("http://") + other.address() + QStringLiteral("/status.htm?u=[un]&p=[pw]"));
    const QJsonArray seen = other.requests();
    // Exactly one request: the path is that of the status page, but the host is not the router, so
    // no login or logout is sent there.
    ASSERT_EQ(seen.size(), 1);
    // The whole log is turned into one text, so the search covers path, headers and body at once.
    const QString text = QString::fromUtf8(QJsonDocument(seen).toJson());
    EXPECT_FALSE(text.contains(QLatin1String("routersecret")));
    EXPECT_FALSE(text.contains(QLatin1String("admin")));
    // The placeholders go out literally; they are replaced for the router's own address only.
    EXPECT_EQ(other.requestLines(), QStringList{QStringLiteral("GET /status.htm?u=[un]&p=[pw]")});

    // The same to the router: filled in, with login and logout around the status page.
    EXPECT_EQ(Fetch(QStringLiteral("http://") + router.address() + QStringLiteral("/info.htm?u=[un]")),
              QStringLiteral("info"));
    // [un] is filled in as admin, but no login surrounds the request, because that is reserved for
    // the status page.
    EXPECT_EQ(router.requestLines(), QStringList{QStringLiteral("GET /info.htm?u=admin")});
    EXPECT_TRUE(Fetch(StatusRequest()).contains(QLatin1String("84.133.20.7")));
    // The log was not emptied since the /info.htm request, which mid(1) skips.
    EXPECT_EQ(router.requestLines().mid(1),
              (QStringList{QStringLiteral("POST /login.cgi"), QStringLiteral("GET /status.htm"),
                           QStringLiteral("GET /logout.cgi")}));
}

// A shared profile whose status page names another host and road stays a path on the router; the
// router's password goes nowhere else.
TEST_F(HttpRoad, AHostileProfileSiteIsAPathOnTheRouter) {
    RouterSim router(Serving(kBR7, kBR7Online));
    QTcpServer evil;
    ASSERT_TRUE(evil.listen(QHostAddress::LocalHost));
    RequestExecutorUnit().TelnetPort = evil.serverPort();
    UseRouter(router.address(), QStringLiteral("admin"), QStringLiteral("routersecret"));
    const QString evilHost = QStringLiteral("127.0.0.1:%1").arg(evil.serverPort());
    for (const QString& site :
         {QStringLiteral("status.htm/@") + evilHost + QStringLiteral("/telnet:[pw]"),
          QStringLiteral("status.htm/@") + evilHost + QStringLiteral("/ftp:SET pwned 1"),
          QStringLiteral("x.htmhttps://") + evilHost + QStringLiteral("/"),
          QStringLiteral("a/../../cgi-bin/backup.cfg")}) {
        SCOPED_TRACE(site.toStdString());
        UseProfile(site);
        router.requests(true);
        Fetch(StatusRequest());
        EXPECT_FALSE(evil.waitForNewConnection(100));
        const QJsonArray seen = router.requests(true);
        ASSERT_FALSE(seen.isEmpty());
        // The path as written, dot segments included; "[pw]" filled only because it goes to the router.
        QString expected = QLatin1Char('/') + site;
        expected.replace(QLatin1String("[pw]"), QLatin1String("routersecret"));
        EXPECT_EQ(seen[0]
                      .toObject()
                      .value(QStringLiteral("path"))
                      .toString()
                      .replace(QLatin1String("%20"), QLatin1String(" ")),
                  expected);
    }
}

TEST_F(HttpRoad, TextThatIsNoRequestIsRefusedOnceInTheEventLog) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Fetch(QStringLiteral("x http://u:s3cret@127.0.0.1/status.htm"), QStringLiteral("kept")),
                  QString());
    const QString log = QString::fromUtf8(TempEnv::readFile(EventLogPath()));
    EXPECT_EQ(log.count(QLatin1String("Request refused: \"x http://")), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("s3cret")));
}

// A status page beyond its bound is read no further; the event log says so once.
TEST_F(HttpRoad, AStatusPageBeyondItsBoundEndsTheGetOnce) {
    RouterSim sim(Serving(kBR7, kBR7Online));
    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.htm"));
    RequestExecutorUnit().MaxStatusPageBytes = 200;
    EXPECT_TRUE(Fetch(StatusRequest(), QStringLiteral("before")).isEmpty());
    EXPECT_TRUE(Fetch(StatusRequest()).isEmpty());
    const QString log = QString::fromUtf8(TempEnv::readFile(EventLogPath()));
    EXPECT_EQ(log.count(QLatin1String("status page")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("larger than 0 KiB")) ||
                log.contains(QLatin1String("read no further")));
    // Other pages keep the general bound.
    EXPECT_FALSE(
        Fetch(QStringLiteral("http://") + sim.address() + QStringLiteral("/status.htm?x")).isEmpty());
}

TEST_F(HttpRoad, TextPostLoginAnswerGoesToTheEventLogOnce) {
    // The simulator asks for no login here, so the status page is served even though the login
    // answer reads like a refusal.
    RouterSim sim(Serving(kTesmer, "--status /status_wan.htm --page online"));
    sim.control(QStringLiteral("route"),
                {{QStringLiteral("path"), QStringLiteral("/login.cgi")},
                 {QStringLiteral("text"), QStringLiteral("Wrong password\r\nTry again")}});
    UseRouter(sim.address(), QStringLiteral("admin"), QStringLiteral("p&ss"));
    UseProfile(QStringLiteral("status_wan.htm"), kFormLogin);

    // Each fetch logs in and gets the same answer. Without a guard against repeats, a program that
    // polls its router would fill the event log with it.
    Fetch(StatusRequest());
    Fetch(StatusRequest());
    const QString log = QString::fromUtf8(TempEnv::readFile(EventLogPath()));
    EXPECT_EQ(log.count(QLatin1String("Wrong password")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("Try again")));
    // The password must not reach the log in either form, neither as typed nor as encoded for the
    // post body.
    EXPECT_FALSE(log.contains(QLatin1String("p&ss")) || log.contains(QLatin1String("p%26ss")));
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(HttpRoad, ScriptRequestsCollectTheStatusLines) {
    RouterSim sim(Serving(kBR7, kBR7Online));
    QString answer;
    ExecuteText(QStringLiteral("http://"), sim.address(), QStringLiteral("status.htm~#~missing.htm~#~"), true,
                answer);
    EXPECT_EQ(answer, QStringLiteral("HTTP/1.1 200 OK\r\nHTTP/1.1 404 Not Found"));
    // The line that got its 404 is not asked again.
    EXPECT_EQ(sim.requestLines(),
              (QStringList{QStringLiteral("GET /status.htm"), QStringLiteral("GET /missing.htm")}));
}

TEST_F(HttpRoad, StatusProxyLoopGuardSwitchesTheOwnProxyOffOnce) {
    RouterSim sim(Options(""));
    sim.control(QStringLiteral("route"),
                {{QStringLiteral("path"), QStringLiteral("/status.htm")},
                 {QStringLiteral("text"), QStringLiteral("<!-- StatusProxy -->\r\n<html>cached</html>")}});
    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.htm"));
    const QString product = QString::fromLatin1(ProductKey);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(product + QStringLiteral("\\StatusProxy"), true));
    reg.WriteBool(QStringLiteral("Active"), true);
    ASSERT_TRUE(reg.OpenKey(product + QStringLiteral("\\timesync"), true));
    reg.WriteBool(QStringLiteral("Active"), true);
    TrayShownUnit().Menu.StatusProxy1.Checked = true;

    Fetch(StatusRequest());
    Fetch(StatusRequest());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, Language().Msg_DisableStatusProxy);
    EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Information);
    ASSERT_TRUE(reg.OpenKey(product + QStringLiteral("\\StatusProxy"), false));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Active")));
    EXPECT_FALSE(TrayShownUnit().Menu.StatusProxy1.Visible);
    EXPECT_FALSE(TrayShownUnit().Menu.StatusProxy1.Checked);
    EXPECT_TRUE(TrayShownUnit().Menu.Servers1.Checked);

    // The router answers again itself.
    sim.control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/status.htm")},
                                          {QStringLiteral("text"), QStringLiteral("<html>router</html>")}});
    Fetch(StatusRequest());
    EXPECT_TRUE(TrayShownUnit().Menu.StatusProxy1.Visible);
}

TEST_F(HttpRoad, LoopGuardOfAnotherThreadRunsOnTheMainThread) {
    RouterSim sim(Options(""));
    sim.control(QStringLiteral("route"),
                {{QStringLiteral("path"), QStringLiteral("/status.htm")},
                 {QStringLiteral("text"), QStringLiteral("<!-- StatusProxy -->\r\nx")}});
    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.htm"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductKey) + QStringLiteral("\\StatusProxy"), true));
    reg.WriteBool(QStringLiteral("Active"), true);
    Fetch(QStringLiteral("http://") + sim.address() + QStringLiteral("/other")); // the main thread's fields
    const TRequest request = StatusRequest();

    std::thread proxyThread([&request] { Fetch(request); });
    proxyThread.join();
    EXPECT_TRUE(ui.shown.empty()); // queued, not shown on the server thread
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.shown.size(), 1u);
}

TEST_F(HttpRoad, SiblingStandDown) {
    RouterSim sim(Serving(kBR7, kBR7Online));
    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.htm"));
    // A running program whose file is called ipvex.exe.
    const QString sibling = env.path(QStringLiteral("sibling/ipvex.exe"));
    QDir().mkpath(env.path(QStringLiteral("sibling")));
    // The copy keeps the execute permission, and the process it starts carries the name of the
    // copied file.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), sibling));
    // Declared outside the loop, as the second case uses the process started by the first. If the
    // test leaves early, the destructor kills the process.
    QProcess running;

    // Both conditions are needed: the exact spelling "Web" and a running process. Each of the two
    // later cases breaks one of them. Their order lets the process be started once, kept for the
    // second case and ended for the third.
    const struct {
        const char* location;
        bool runs;
        bool standsDown;
    } cases[] = {{"Web", true, true}, {"web", true, false}, {"Web", false, false}};
    for (const auto& c : cases) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tolvan\\Ipvex"), true));
        reg.WriteString(QStringLiteral("Location"), QString::fromLatin1(c.location));
        if (c.runs && running.state() == QProcess::NotRunning) {
            running.start(sibling, {QStringLiteral("30")});
            ASSERT_TRUE(running.waitForStarted(5000));
        } else if (!c.runs && running.state() != QProcess::NotRunning) {
            running.kill();
            // kill() only sends the signal; without the wait the process could still be found by
            // the fetch below.
            running.waitForFinished(5000);
        }
        const QString answer = Fetch(StatusRequest());
        EXPECT_EQ(answer == QStringLiteral("~notonline~"), c.standsDown) << c.location << " " << c.runs;
        // Standing down means that the router is not asked at all. Reading with true also empties
        // the log, so the next case starts from zero.
        EXPECT_EQ(sim.requests(true).isEmpty(), c.standsDown) << c.location << " " << c.runs;
    }
}

TEST_F(HttpRoad, DebugParametersAnswerTheCannedPage) {
    RouterSim sim(Serving(kBR7, kBR7Online));
    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.htm"));
    const QString canned = S().Shared.Router.NotOnlineCheck + S().Shared.Router.IsDSLCheck;

    StartupUnit().Params = QStringList{QStringLiteral("DEBUG2")};
    QString script;
    EXPECT_EQ(Fetch(StatusRequest()), canned);
    ExecuteText(QStringLiteral("http://"), sim.address(), QStringLiteral("status.htm~#~"), true, script);
    EXPECT_EQ(script, canned);
    EXPECT_TRUE(sim.requests().isEmpty());

    StartupUnit().Params = QStringList{QStringLiteral("debug")};
    EXPECT_EQ(Fetch(StatusRequest()), canned);
    ExecuteText(QStringLiteral("http://"), sim.address(), QStringLiteral("status.htm~#~"), true, script);
    EXPECT_EQ(script, QStringLiteral("HTTP/1.1 200 OK")); // scripts are sent
    EXPECT_EQ(sim.requests().size(), 1);
}

TEST_F(HttpRoad, CallsKeepTheEventLoopRunningAndMayNest) {
    RouterSim sim(Serving(kBR7, kBR7Online));
    // The delay applies to this path alone, so /fast is answered at once while the slow request is
    // still pending.
    sim.control(QStringLiteral("delay"), {{QStringLiteral("ms"), QStringLiteral("4000")},
                                          {QStringLiteral("path"), QStringLiteral("/status.htm")}});
    sim.control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/fast")},
                                          {QStringLiteral("text"), QStringLiteral("fast")}});
    int ticks = 0;
    QString nested;
    qint64 nestedDoneMs = -1;
    QElapsedTimer clock;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Counting comes before the test, so only the first tick starts a nested call; later ticks
        // just show that events are still delivered.
        if (++ticks == 1) {
            // Runs inside the event loop of the outer Fetch, so two calls are active on one
            // thread, and each must keep its own answer.
            nested = Fetch(QStringLiteral("http://") + sim.address() + QStringLiteral("/fast"));
            nestedDoneMs = clock.elapsed();
        }
    });
    // Started before the outer call, so the time noted by the nested one includes any wait for the
    // outer one.
    clock.start();
    timer.start();
    const QString slow = Fetch(QStringLiteral("http://") + sim.address() + QStringLiteral("/status.htm"));
    timer.stop();
    EXPECT_TRUE(slow.contains(QLatin1String("84.133.20.7")));
    EXPECT_EQ(nested, QStringLiteral("fast"));
    // Four seconds at 20 ms would allow about 200 ticks. Ten are plenty to prove that the loop was
    // not blocked.
    EXPECT_GE(ticks, 10);
    // The nested call ran beside the one it interrupted, not behind its four seconds of delay
    // (the margin is wide, so that a loaded machine cannot fail it).
    EXPECT_GE(nestedDoneMs, 0);
    EXPECT_LT(nestedDoneMs, 3000);
}

TEST_F(HttpRoad, ALargePageFailsAtTheCapWithBoundedMemory) {
    RouterSim sim(Options(""));
    // Sent without a length, so that only reading it shows how large it is.
    const QString size = QString::number(50LL * 1024 * 1024);
    sim.control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/big.htm")},
                                          {QStringLiteral("bytes"), size},
                                          {QStringLiteral("stream"), QStringLiteral("1")}});
    sim.control(QStringLiteral("route"),
                {{QStringLiteral("path"), QStringLiteral("/sized.htm")}, {QStringLiteral("bytes"), size}});
    rusage before{};
    getrusage(RUSAGE_SELF, &before);

    EXPECT_TRUE(
        Fetch(QStringLiteral("http://") + sim.address() + QStringLiteral("/big.htm"), QStringLiteral("x"))
            .isEmpty());
    EXPECT_TRUE(LastRequestError().contains(QLatin1String("larger than 16777216 bytes")))
        << LastRequestError().toStdString();
    EXPECT_EQ(sim.requests().size(), 1); // not pulled a second time
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
#ifndef KX_SANITIZED // the sanitizers' shadow memory and quarantine count in the peak
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 40L * 1024) << "KiB more at the peak";
#endif

    // The session's buffer never grows beyond the cap, also while it reads.
    THttpOptions options;
    options.MaxPageBytes = 1000 * 1000;
    THttpSession session(options);
    const THttpResponse r =
        session.Get(QStringLiteral("http://") + sim.address() + QStringLiteral("/big.htm"));
    EXPECT_FALSE(r.Ok);
    EXPECT_LE(r.Body.capacity(), options.MaxPageBytes);
    EXPECT_GT(r.Body.size(), 0);
    // A page that gives its length beforehand is not read at all.
    const THttpResponse sized =
        session.Get(QStringLiteral("http://") + sim.address() + QStringLiteral("/sized.htm"));
    EXPECT_FALSE(sized.Ok);
    EXPECT_TRUE(sized.Body.isEmpty());
    EXPECT_TRUE(sized.Error.contains(QLatin1String("larger than"))) << sized.Error.toStdString();
}

TEST_F(HttpRoad, HttpsVerifiesCertificates) {
    const TestCertificates certs = MakeTestCertificates(env.root());
    // Two servers that differ only in their certificate and key, so a different outcome can come
    // from nothing but verification.
    RouterSim trusted(Serving(kBR7, kBR7Online) + QStringList{QStringLiteral("--cert"), certs.ServerCert,
                                                              QStringLiteral("--key"), certs.ServerKey});
    RouterSim untrusted(Serving(kBR7, kBR7Online) + QStringList{QStringLiteral("--cert"), certs.UntrustedCert,
                                                                QStringLiteral("--key"), certs.UntrustedKey});
    // Must be set before the first HTTPS fetch, as the system's authorities alone would reject
    // this server too.
    RequestExecutorUnit().CaFile = certs.CaFile;

    EXPECT_TRUE(Fetch(QStringLiteral("https://") + trusted.address() + QStringLiteral("/status.htm"))
                    .contains(QLatin1String("84.133.20.7")))
        << LastRequestError().toStdString();
    EXPECT_TRUE(
        Fetch(QStringLiteral("https://") + untrusted.address() + QStringLiteral("/status.htm")).isEmpty());
    // Ties the empty page to the certificate; a server that could not be reached would give an
    // empty page as well.
    EXPECT_TRUE(LastRequestError().contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        << LastRequestError().toStdString();

    // The system's authorities do not know the test authority.
    RequestExecutorUnit().CaFile.clear();
    // The same server was accepted above, so this failure also shows that the cleared setting
    // takes effect at the next fetch, with no earlier approval carried over.
    EXPECT_TRUE(
        Fetch(QStringLiteral("https://") + trusted.address() + QStringLiteral("/status.htm")).isEmpty());
}

} // namespace
} // namespace kx::test
