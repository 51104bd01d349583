// The status proxy's server on 127.0.0.1: it answers GET, POST and HEAD alike, turns away the
// clients its rule refuses, takes the store's settings only from the menu refresh, and its limits
// hold under oversized, slow, idle and concurrent clients and a slow router while other clients
// are still served.

#include "monitor/core/servers/StatusProxyServer.h"

#include "common/LanguageText.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/TrayMenu.h"
#include "platform/Registry.h"
#include "tests/core/ExecutorFixture.h"
#include "tests/support/PeerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx::test {

namespace {

// A blocking client socket whose every read and write gives up after 5 s.
class RawClient {
public:
    explicit RawClient(quint16 port, const char* source = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }

    // A send may take part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed by
    // the server into a false result; without it SIGPIPE would end the test program.
    bool Send(const QByteArray& data) {
        qsizetype sent = 0;
        while (sent < data.size()) {
            const ssize_t n =
                ::send(fd_, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    struct Reply {
        int Status = 0; // 0: no answer
        QByteArray Head, Body;
    };
    // One answer: its head, then the body its Content-Length announces (none for HEAD).
    Reply Read(bool headOnly = false) {
        // Bytes beyond this answer stay in buffer_ for the next Read, so one client can take
        // several answers from one connection. If the stream ends or times out before the blank
        // line, Status stays 0.
        Reply r;
        qsizetype end;
        while ((end = buffer_.indexOf("\r\n\r\n")) < 0) {
            if (!Fill())
                return r;
        }
        r.Head = buffer_.left(end + 4);
        buffer_.remove(0, end + 4);
        // In "HTTP/1.1 200 OK" the version takes 8 characters and a blank follows, so the code is
        // at 9 to 11.
        r.Status = r.Head.mid(9, 3).toInt();
        qsizetype length = 0;
        for (const QByteArray& line : r.Head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // A HEAD answer announces a length but sends no such bytes; waiting for them would use up
        // the 5 s.
        if (headOnly)
            return r;
        while (buffer_.size() < length) {
            if (!Fill())
                return r;
        }
        r.Body = buffer_.left(length);
        buffer_.remove(0, length);
        return r;
    }

    Reply Get(const QByteArray& target) {
        Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        return Read();
    }

    // Some of an answer has arrived.
    bool Answered() {
        char c;
        return !buffer_.isEmpty() || ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    // The server has closed the connection (reads end).
    bool Closed() {
        char c;
        const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // The same within Ms.
    bool ClosedWithin(int ms) {
        const QDeadlineTimer deadline(ms);
        while (!Closed()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

private:
    bool Fill() {
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, n);
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    QByteArray buffer_;
};

struct ProxyServerFixture : ExecutorFixture {
    TStatusProxyServer server;
    TStatusProxy handler{TProxySettings{}}; // for tests that put a handler of their own around it

    void SetUp() override {
        ResetAllUnits();
        LanguageTextUnit().CountryCodeOverride = 1;
        LoadLanguage(Language());
        UseProfile(QStringLiteral("status.htm"));
        {
            QMutexLocker lock(&S().Shared.Lock);
            S().Shared.Router.Brand = QStringLiteral("Verlane");
            S().Shared.Router.xDSLConnect = QStringLiteral("cgi-bin/dial?connect=1");
            ShownStatus().IconState = 2;
        }
        server.BindAddress = QHostAddress::LocalHost;
    }
    void TearDown() override {
        server.Stop();
        LanguageTextUnit().CountryCodeOverride = 0;
        ResetAllUnits();
    }
    void StartServer() { ASSERT_TRUE(server.Start(0)); }

    // A new client gets the start page.
    bool OthersServed(const char* source = "127.0.0.1") {
        RawClient other(server.Port(), source);
        const RawClient::Reply r = other.Get("/");
        return r.Status == 200 && r.Body.startsWith("<html>");
    }

    // Waits (bounded) until the server holds Count connections.
    bool ConnectionsSettle(unsigned count) {
        // The server learns of opened and closed connections later than the client, hence the
        // polling.
        const QDeadlineTimer deadline(5000);
        while (server.ConnectionCount() != count) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }
};

} // namespace

TEST_F(ProxyServerFixture, AnswersGetPostAndHeadAlike) {
    StartServer();
    RawClient c(server.Port());
    const RawClient::Reply get = c.Get("/");
    EXPECT_EQ(get.Status, 200);
    EXPECT_TRUE(get.Head.contains("Server: Verlane-Monitor\r\n"));
    EXPECT_TRUE(get.Head.contains("Content-Type: text/html\r\n"));
    ASSERT_TRUE(get.Body.startsWith("<html>"));

    // The same connection carries on: a POST body is read and not used, HEAD sends no body.
    c.Send("POST /dasquo_kestrix/timeserver.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
    const RawClient::Reply post = c.Read();
    EXPECT_EQ(post.Status, 200);
    EXPECT_EQ(post.Body, QByteArray("offline"));
    c.Send("HEAD /dasquo_kestrix/timeserver.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    const RawClient::Reply head = c.Read(true);
    EXPECT_EQ(head.Status, 200);
    EXPECT_TRUE(head.Head.contains("Content-Length: 7\r\n"));
    EXPECT_EQ(c.Get("/x.gif").Status, 200);

    c.Send("PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(c.Read().Status, 501);
}

TEST_F(ProxyServerFixture, AClientTheRuleRefusesIsClosedBeforeTheHandler) {
    std::atomic<int> handled{0};
    server.Handler = [&](const TProxyRequest& r) {
        ++handled;
        return handler.Route(r);
    };
    const QHostAddress stranger(QStringLiteral("127.0.0.2"));
    server.AllowClient = [stranger](const QHostAddress& client) { return client != stranger; };
    StartServer();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RawClient c(server.Port(), "127.0.0.2");
        c.Send("GET /status.htm HTTP/1.1\r\nHost: x\r\n\r\n"); // the connection may be closed already
        EXPECT_EQ(c.Read().Status, 0);
        EXPECT_TRUE(c.ClosedWithin(3000));
    }
    EXPECT_EQ(handled.load(), 0);
    EXPECT_TRUE(OthersServed());
    EXPECT_EQ(handled.load(), 1);

    // One block for the three, written on this thread.
    const QString refused = QStringLiteral("Status proxy: turned away 127.0.0.2, only this PC may connect");
    const auto log = [] { return QString::fromUtf8(TempEnv::readFile(EventLogPath())); };
    const QDeadlineTimer deadline(5000);
    while (!log().contains(refused) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(log().contains(refused));
    EXPECT_EQ(log().count(QStringLiteral("turned away")), 1);
}

TEST_F(ProxyServerFixture, ServesTheLogFilesAndAnErrorAsAnError) {
    server.Handler = [this](const TProxyRequest& r) {
        if (r.Path == QLatin1String("/boom"))
            throw std::runtime_error("the picture could not be made");
        return handler.Route(r);
    };
    StartServer();
    RawClient c(server.Port());
    RawClient::Reply log = c.Get("/dasquo_kestrix/statuslog.txt");
    EXPECT_EQ(log.Status, 200);
    EXPECT_TRUE(log.Head.contains("Content-Type: textfile/txt\r\n"));
    EXPECT_TRUE(log.Body.isEmpty()); // no log yet
    env.writeFile(QStringLiteral("program/statuslog.txt"), "line one\r\n");
    EXPECT_EQ(c.Get("/dasquo_kestrix/statuslog.txt").Body, QByteArray("line one\r\n"));
    const RawClient::Reply boom = c.Get("/boom");
    EXPECT_EQ(boom.Status, 500);
    EXPECT_EQ(boom.Body, QByteArray("the picture could not be made"));
}

TEST_F(ProxyServerFixture, OversizedRequestsAreRefused) {
    StartServer();
    struct Case {
        const char* name;
        QByteArray request;
        std::vector<int> statuses; // 0: closed without an answer
    };
    const QByteArray filler(9 * 1024, 'a');
    const QByteArray flood(200 * 1024, 'b');
    const Case cases[] = {
        {"header over 8 KiB", "GET / HTTP/1.1\r\nHost: x\r\nX-Fill: " + filler + "\r\n\r\n", {431}},
        {"request line over 8 KiB", "GET /" + filler + " HTTP/1.1\r\nHost: x\r\n\r\n", {414, 431}},
        {"endless header", "GET / HTTP/1.1\r\nHost: x\r\nX-Fill: " + flood, {0, 414, 431}},
        {"announced body over 64 KiB", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 70000\r\n\r\n", {413}},
        {"chunked body over 64 KiB",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray("8000\r\n") +
             QByteArray(0x8000, 'c') + "\r\n8000\r\n" + QByteArray(0x8000, 'c') + "\r\n8000\r\n" +
             QByteArray(0x8000, 'c') + "\r\n0\r\n\r\n",
         {0, 413}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RawClient c(server.Port());
        c.Send(k.request); // the server may close before it took everything
        const RawClient::Reply r = c.Read();
        EXPECT_NE(std::find(k.statuses.begin(), k.statuses.end(), r.Status), k.statuses.end()) << r.Status;
        EXPECT_TRUE(c.ClosedWithin(3000));
        EXPECT_TRUE(OthersServed());
    }
    // A header just within the limit is fine.
    RawClient c(server.Port());
    c.Send("GET / HTTP/1.1\r\nHost: x\r\nX-Fill: " + QByteArray(7 * 1024, 'd') + "\r\n\r\n");
    EXPECT_EQ(c.Read().Status, 200);
}

TEST_F(ProxyServerFixture, AConnectionWithoutAWholeRequestInTimeIsClosed) {
    server.Limits.RequestTimeoutMs = 500;
    StartServer();
    const struct {
        const char* name;
        QByteArray sent;
        bool answered; // the request was whole: the time counts from its answer
        bool trickle;  // a byte every 100 ms afterwards
    } cases[] = {
        {"nothing sent", "", false, false},
        {"half a head", "GET / HTTP/1.1\r\nHost: x", false, false},
        {"a head a byte at a time", "GET / HTTP/1.1\r\n", false, true},
        {"half a body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", false, false},
        {"idle after an answer", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RawClient c(server.Port());
        ASSERT_TRUE(c.Send(k.sent));
        if (k.answered) {
            EXPECT_EQ(c.Read().Status, 200);
        }
        bool closed = false;
        for (int i = 0; i < 50 && !closed; ++i) // at most 5 s
            closed = (k.trickle && !c.Send("X")) || c.ClosedWithin(100);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(OthersServed());
    }
}

TEST_F(ProxyServerFixture, IdleConnectionsDoNotLockANewClientOut) {
    StartServer();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 100; ++i) {
        const QByteArray from = "127.0.0." + QByteArray::number(2 + i % 5);
        idle.push_back(std::make_unique<RawClient>(server.Port(), from.constData()));
    }
    ASSERT_TRUE(ConnectionsSettle(100));
    EXPECT_TRUE(OthersServed());
    EXPECT_TRUE(OthersServed("127.0.0.2"));
    idle.clear();
    EXPECT_TRUE(ConnectionsSettle(0));
}

TEST_F(ProxyServerFixture, OneAddressCannotTakeEveryPlaceAndTheLongestWaitingMakesRoom) {
    server.Limits.MaxConnections = 8;
    server.Limits.MaxPerAddress = 4;
    StartServer();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(std::make_unique<RawClient>(server.Port(), "127.0.0.2"));
    ASSERT_TRUE(ConnectionsSettle(4));
    RawClient fifth(server.Port(), "127.0.0.2");
    EXPECT_TRUE(fifth.ClosedWithin(3000));
    for (int i = 0; i < 4; ++i)
        idle.push_back(std::make_unique<RawClient>(server.Port(), "127.0.0.3"));
    ASSERT_TRUE(ConnectionsSettle(8));
    // Every place is taken: one of the first four, which have waited longest, goes for a new client.
    EXPECT_TRUE(OthersServed("127.0.0.4"));
    const auto closed = [&idle](size_t from) {
        return std::count_if(idle.begin() + from, idle.begin() + from + 4,
                             [](const auto& c) { return c->Closed(); });
    };
    const QDeadlineTimer deadline(3000);
    while (closed(0) == 0 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(closed(0), 1);
    EXPECT_EQ(closed(4), 0);
    EXPECT_LE(server.ConnectionCount(), 8u);
}

TEST_F(ProxyServerFixture, ARequestWaitingForASlowRouterHoldsUpNoOtherClient) {
    // One polling thread and one worker: the waiting request and the others share them.
    server.Limits.PollingThreads = 1;
    server.Limits.RouterWorkers = 1;
    RouterSim sim({QStringLiteral("--pages"), RouterSim::pages(QStringLiteral("verlane-br-7")),
                   QStringLiteral("--status"), QStringLiteral("/status.htm"), QStringLiteral("--page"),
                   QStringLiteral("pppoe-online.html")});
    sim.control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/page.htm")},
                                          {QStringLiteral("text"), QStringLiteral("router page")}});
    sim.control(QStringLiteral("delay"), {{QStringLiteral("ms"), QStringLiteral("3000")},
                                          {QStringLiteral("path"), QStringLiteral("/page.htm")}});
    UseRouter(sim.address());
    SetCache(QStringLiteral("<html>cached</html>"));
    StartServer();
    RawClient waiting(server.Port());
    ASSERT_TRUE(waiting.Send("GET /page.htm HTTP/1.1\r\nHost: x\r\n\r\n"));
    // The router has the request and sits on it.
    const QDeadlineTimer deadline(5000);
    while (sim.requests().isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(sim.requests().isEmpty());

    RawClient other(server.Port());
    for (int i = 0; i < 5; ++i) {
        const RawClient::Reply r = other.Get("/status.htm");
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Body, QByteArray("<!-- StatusProxy -->\r\n<html>cached</html>"));
    }
    EXPECT_FALSE(waiting.Answered());
    const RawClient::Reply slow = waiting.Read();
    EXPECT_EQ(slow.Status, 200);
    EXPECT_EQ(slow.Body, QByteArray("router page"));
}

TEST_F(ProxyServerFixture, AStopDoesNotWaitForTheRouter) {
    std::mutex m;
    std::condition_variable cv;
    bool open = false, entered = false, finished = false;
    server.Handler = [&](const TProxyRequest&) {
        TProxyRoute route;
        route.Blocking = [&] {
            std::unique_lock lock(m);
            entered = true;
            cv.notify_all();
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
            finished = true;
            cv.notify_all();
            return TProxyAnswer{};
        };
        return route;
    };
    StartServer();
    RawClient c(server.Port());
    ASSERT_TRUE(c.Send("GET /page.htm HTTP/1.1\r\nHost: x\r\n\r\n"));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return entered; }));
    }
    server.Stop(); // as every menu refresh does
    {
        std::lock_guard lock(m);
        EXPECT_FALSE(finished);
    }
    EXPECT_TRUE(c.ClosedWithin(3000));
    std::unique_lock lock(m);
    open = true;
    cv.notify_all();
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return finished; }));
}

TEST_F(ProxyServerFixture, StoredSettingsReachTheServerOnlyThroughTheMenuRefresh) {
    RouterSim sim({QStringLiteral("--pages"), RouterSim::pages(QStringLiteral("verlane-br-7")),
                   QStringLiteral("--status"), QStringLiteral("/status.htm"), QStringLiteral("--page"),
                   QStringLiteral("pppoe-online.html")});
    sim.control(QStringLiteral("route"), {{QStringLiteral("path"), QStringLiteral("/notes.txt")},
                                          {QStringLiteral("text"), QStringLiteral("router notes")}});
    UseRouter(sim.address());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QLatin1String(keys::StatusProxy)), true));
    reg.WriteBool(QStringLiteral("Active"), true);
    reg.WriteString(QStringLiteral("Port"), QStringLiteral("0"));
    reg.WriteString(QStringLiteral("Extensions"), QStringLiteral(".htm"));
    TStatusProxyServer& proxy = IdHTTPServer1();
    proxy.BindAddress = QHostAddress::LocalHost;
    struct Restore {
        ~Restore() {
            IdHTTPServer1().Stop();
            IdHTTPServer1().BindAddress = QHostAddress::AnyIPv4;
        }
    } restore;
    const auto notes = [&proxy] {
        RawClient c(proxy.Port());
        return c.Get("/notes.txt").Body;
    };
    UpdateMenu();
    ASSERT_TRUE(proxy.Active());
    EXPECT_TRUE(notes().startsWith("<HTML><HEAD>")); // not passed: the program's own answer
    reg.WriteString(QStringLiteral("Extensions"), QStringLiteral(".htm;.txt"));
    EXPECT_TRUE(notes().startsWith("<HTML><HEAD>"));
    EXPECT_TRUE(sim.requests().isEmpty());
    UpdateMenu();
    EXPECT_EQ(notes(), QByteArray("router notes"));
}

TEST_F(ProxyServerFixture, ConcurrentClientsShareTheCachedPage) {
    StartServer();
    SetCache(QString());
    constexpr int kClients = 16;
    constexpr int kRequests = 25;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    const quint16 port = server.Port();
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&good, port] {
            RawClient c(port);
            for (int n = 0; n < kRequests; ++n) {
                const RawClient::Reply r = c.Get("/status.htm");
                if (r.Status == 200 && r.Body == "<!-- StatusProxy -->\r\npppoedisconnected<td>internet</td>")
                    ++good;
            }
        });
    }
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(good.load(), kClients * kRequests);
    EXPECT_EQ(Cache(), QStringLiteral("pppoedisconnected<td>internet</td>"));
}

TEST_F(ProxyServerFixture, ClientPathsCannotReachTheRouterWithItsLogin) {
    RouterSim sim({QStringLiteral("--pages"), RouterSim::pages(QStringLiteral("verlane-br-7")),
                   QStringLiteral("--status"), QStringLiteral("/status.htm"), QStringLiteral("--page"),
                   QStringLiteral("pppoe-online.html")});
    UseRouter(sim.address(), QStringLiteral("admin"), QStringLiteral("secret"));
    StartServer();
    RawClient c(server.Port());
    struct Case {
        const char* target;
        const char* denied; // the program answers: the start of its page
        const char* router; // else what the router receives
    };
    const Case cases[] = {
        {"/%2e%2e/dasquo_kestrix/eventlog.txt", "<HTML><HEAD>", nullptr},
        {"/../dasquo_kestrix/statuslog.txt", "<HTML><HEAD>", nullptr},
        {"/%77arp/warp.htm", "<html><head><title>Warp", nullptr},
        {"/x[pw].htm", nullptr, "/x%5Bpw%5D.htm"},
        {"/x%5Bpw%5D.htm", nullptr, "/x%5Bpw%5D.htm"},
        {"/y.htm?q=[pw]&r=%5Bun%5D", nullptr, "/y.htm?q=%5Bpw%5D&r=%5Bun%5D"},
        {"/w.htm~#~cgi-bin/dial", nullptr, "/w.htm~%23~cgi-bin/dial"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        sim.requests(true);
        const RawClient::Reply r = c.Get(k.target);
        EXPECT_EQ(r.Status, 200);
        if (k.denied) {
            EXPECT_TRUE(r.Body.startsWith(k.denied)) << r.Body.left(60).toStdString();
            EXPECT_TRUE(sim.requests().isEmpty());
            continue;
        }
        const QStringList lines = sim.requestLines();
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines)
            EXPECT_EQ(line, QStringLiteral("GET ") + QLatin1String(k.router));
        for (const QJsonValue& v : sim.requests())
            EXPECT_TRUE(HeaderOf(v.toObject(), QStringLiteral("Authorization")).isEmpty());
    }
    // A dial request goes with the login.
    sim.requests(true);
    c.Get("/cgi-bin/dial?connect=1");
    const QJsonArray dial = sim.requests();
    ASSERT_FALSE(dial.isEmpty());
    EXPECT_EQ(HeaderOf(dial.at(0).toObject(), QStringLiteral("Authorization")),
              QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("admin:secret").toBase64()));
}

TEST_F(ProxyServerFixture, ABusyPortIsLoggedAndARestartMovesTheServer) {
    StartServer();
    const quint16 first = server.Port();
    TStatusProxyServer second;
    second.BindAddress = QHostAddress::LocalHost;
    EXPECT_FALSE(second.Start(first));
    EXPECT_TRUE(TempEnv::readFile(EventLogPath()).contains("Status proxy: cannot listen on 127.0.0.1 port"));

    ASSERT_TRUE(server.Start(0));
    EXPECT_TRUE(OthersServed());
    const quint16 moved = server.Port();
    server.Stop();
    EXPECT_FALSE(server.Active());
    RawClient none(moved);
    EXPECT_FALSE(none.Connected());
}

} // namespace kx::test
