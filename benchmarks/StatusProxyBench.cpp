// The status proxy under load, next to nginx on the same machine in the same run: many keep-alive
// clients on the cached status page and on the start page; requests per second, p50 and p99
// latency, and the proxy's memory per open connection.
//   kx_status_proxy_bench [--nginx=/usr/sbin/nginx] [--clients=32] [--seconds=3]
// nginx serves static pages of the same sizes from a temporary folder, one worker process,
// started and stopped by this program (never as a service). Targets: on the status page at least
// nginx's requests per second and p99 at most 1 ms; under 1 MiB per open connection.

#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/servers/StatusProxyServer.h"
#include "monitor/core/settings/SettingsState.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Client N comes from 127.0.0.(1 + N / 16), as clients of a network come from several PCs.
int Connect(quint16 port, int client = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(client / 16));
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One keep-alive request and its whole answer (by Content-Length); false on any failure.
bool Request(int fd, const std::string& request, std::string& buffer) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    buffer.clear();
    size_t headEnd = std::string::npos;
    size_t length = 0;
    char chunk[65536];
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = buffer.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::string head = buffer.substr(0, headEnd);
                std::transform(head.begin(), head.end(), head.begin(), ::tolower);
                const size_t at = head.find("content-length:");
                if (at == std::string::npos || head.compare(9, 3, "200") != 0)
                    return false;
                length = std::stoul(head.substr(at + 15));
            }
        }
        if (headEnd != std::string::npos && buffer.size() >= headEnd + 4 + length)
            return true;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

struct Figures {
    double Rps = 0;
    double P50Us = 0, P99Us = 0;
    long Errors = 0;
};

Figures Load(quint16 port, const std::string& path, int clients, double seconds) {
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: kx-bench\r\n\r\n";
    std::atomic<bool> measuring{false}, stop{false};
    std::vector<std::vector<float>> latencies(static_cast<size_t>(clients));
    std::atomic<long> errors{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            std::vector<float>& mine = latencies[static_cast<size_t>(i)];
            mine.reserve(400000);
            std::string buffer;
            int fd = Connect(port, i);
            while (!stop.load(std::memory_order_relaxed)) {
                const Clock::time_point t0 = Clock::now();
                const bool ok = fd >= 0 && Request(fd, request, buffer);
                const Clock::time_point t1 = Clock::now();
                if (!ok) {
                    ++errors;
                    if (fd >= 0)
                        ::close(fd);
                    fd = Connect(port, i);
                    continue;
                }
                if (measuring.load(std::memory_order_relaxed))
                    mine.push_back(std::chrono::duration<float, std::micro>(t1 - t0).count());
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // warm up
    errors = 0;
    measuring = true;
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (std::thread& t : threads)
        t.join();
    std::vector<float> all;
    for (const auto& v : latencies)
        all.insert(all.end(), v.begin(), v.end());
    Figures f;
    f.Errors = errors;
    if (all.empty())
        return f;
    std::sort(all.begin(), all.end());
    f.Rps = static_cast<double>(all.size()) / elapsed;
    f.P50Us = all[all.size() / 2];
    f.P99Us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return f;
}

long RssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

quint16 FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

QString Option(const QStringList& args, const QString& name, const QString& fallback) {
    for (const QString& a : args) {
        if (a.startsWith(QStringLiteral("--") + name + QLatin1Char('=')))
            return a.mid(name.size() + 3);
    }
    return fallback;
}

// A router status page of about 5 KB, as the status cycle keeps it.
QString RouterPage() {
    QString rows;
    for (int i = 0; i < 90; ++i)
        rows += QStringLiteral("<TR><TD>Port %1 packets</TD><TD ALIGN=CENTER>%2</TD></TR>\r\n")
                    .arg(i)
                    .arg(i * 7919);
    QString page =
        QStringLiteral(
            "<HTML><HEAD><TITLE>Verlane BR-7 - Status</TITLE></HEAD><BODY>\r\n<TABLE BORDER=1>\r\n") +
        rows;
    return page.left(5 * 1024 - 24) + QStringLiteral("</TABLE></BODY></HTML>\r\n");
}

// The clients of the last run are gone from the proxy too.
void WaitIdle(const kx::TStatusProxyServer& proxy) {
    for (int i = 0; i < 100 && proxy.ConnectionCount() > 0; ++i)
        QThread::msleep(20);
}

void Print(const char* what, const Figures& f) {
    std::printf("  %-34s %10.0f req/s   p50 %7.1f us   p99 %7.1f us   errors %ld\n", what, f.Rps, f.P50Us,
                f.P99Us, f.Errors);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString nginx = Option(args, QStringLiteral("nginx"), QStringLiteral("/usr/sbin/nginx"));
    const int clients = Option(args, QStringLiteral("clients"), QStringLiteral("32")).toInt();
    const double seconds = Option(args, QStringLiteral("seconds"), QStringLiteral("3")).toDouble();

    kx::test::TempEnv env;
    kx::LoadLanguage(kx::Language());
    kx::frmSettings::State& s = kx::frmSettings::Unit();
    s.Startup.StartTime = QDateTime::currentDateTime();
    {
        QMutexLocker lock(&s.Shared.Lock);
        s.Shared.Router.Brand = QStringLiteral("Verlane");
        s.Shared.Router.StatusSite = QStringLiteral("status.htm");
        s.Shared.CachedStatusPage = RouterPage();
        s.Shared.IconState = 2;
        s.Shared.Access.Address = QStringLiteral("192.168.0.1");
        s.Shared.TrayTip = QStringLiteral("Verlane - online");
    }
    kx::TStatusProxyServer proxy;
    proxy.BindAddress = QHostAddress::LocalHost;
    if (!proxy.Start(0)) {
        std::fprintf(stderr, "status-proxy bench: the proxy did not start\n");
        return 1;
    }
    const quint16 proxyPort = proxy.Port();

    // nginx with pages of the sizes the proxy answers with.
    std::string answer;
    const QString site = env.path(QStringLiteral("nginx"));
    QDir().mkpath(site + QStringLiteral("/html"));
    QDir().mkpath(site + QStringLiteral("/logs"));
    for (const auto& [path, file] : {std::pair{"/status.htm", "status.htm"}, std::pair{"/", "start.htm"}}) {
        const int fd = Connect(proxyPort);
        if (fd < 0 || !Request(fd, std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n", answer)) {
            std::fprintf(stderr, "status-proxy bench: the proxy did not answer %s\n", path);
            return 1;
        }
        ::close(fd);
        QFile out(site + QStringLiteral("/html/") + QLatin1String(file));
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray::fromStdString(answer.substr(answer.find("\r\n\r\n") + 4)));
    }
    const quint16 nginxPort = FreePort();
    QFile conf(site + QStringLiteral("/nginx.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(
        QStringLiteral("%1worker_processes 1;\n"
                       "pid %2/nginx.pid;\nerror_log %2/logs/error.log;\n"
                       "events { worker_connections 1024; }\n"
                       "http {\n access_log off;\n sendfile on;\n tcp_nodelay on;\n"
                       " keepalive_requests 1000000;\n keepalive_timeout 30s;\n"
                       " default_type text/html;\n"
                       " client_body_temp_path %2/tmp; proxy_temp_path %2/tmp; fastcgi_temp_path %2/tmp;\n"
                       " uwsgi_temp_path %2/tmp; scgi_temp_path %2/tmp;\n"
                       " server {\n  listen 127.0.0.1:%3;\n  root %2/html;\n  index start.htm;\n }\n}\n")
            .arg(::geteuid() == 0 ? QStringLiteral("user root;\n") : QString(), site)
            .arg(nginxPort)
            .toUtf8());
    conf.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(nginx,
                 {QStringLiteral("-p"), site, QStringLiteral("-c"), site + QStringLiteral("/nginx.conf"),
                  QStringLiteral("-g"), QStringLiteral("daemon off;")});
    bool nginxUp = server.waitForStarted(5000);
    for (int i = 0; nginxUp && i < 100; ++i) {
        const int fd = Connect(nginxPort);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (i == 99)
            nginxUp = false;
        QThread::msleep(50);
    }
    if (!nginxUp)
        std::fprintf(stderr, "status-proxy bench: nginx (%s) did not start; proxy figures only\n",
                     qPrintable(nginx));

    std::printf("%d keep-alive clients, %.1f s per run, status page %lld bytes\n", clients, seconds,
                static_cast<long long>(QFile(site + QStringLiteral("/html/status.htm")).size()));
    const Figures proxyStatus = Load(proxyPort, "/status.htm", clients, seconds);
    Print("proxy  cached status page", proxyStatus);
    Figures nginxStatus;
    if (nginxUp) {
        nginxStatus = Load(nginxPort, "/status.htm", clients, seconds);
        Print("nginx  same-size static page", nginxStatus);
    }
    WaitIdle(proxy);
    Print("proxy  start page", Load(proxyPort, "/", clients, seconds));
    if (nginxUp)
        Print("nginx  same-size static page", Load(nginxPort, "/start.htm", clients, seconds));

    // Memory per open connection: idle keep-alive connections that each had one answer.
    constexpr int kOpen = 60;
    WaitIdle(proxy);
    const long before = RssKiB();
    std::vector<int> open;
    for (int i = 0; i < kOpen; ++i) {
        const int fd = Connect(proxyPort, i);
        if (fd >= 0 && Request(fd, "GET /status.htm HTTP/1.1\r\nHost: x\r\n\r\n", answer))
            open.push_back(fd);
    }
    QThread::msleep(300);
    const long after = RssKiB();
    std::printf("  proxy memory: %zu open connections, %+.1f KiB each (RSS %ld -> %ld KiB)\n", open.size(),
                open.empty() ? 0.0 : static_cast<double>(after - before) / static_cast<double>(open.size()),
                before, after);
    for (int fd : open)
        ::close(fd);

    if (nginxUp) {
        std::printf("  status page: proxy/nginx requests per second %.2f, proxy p99 %.0f us (targets >= "
                    "1.00, <= 1000 us)\n",
                    nginxStatus.Rps > 0 ? proxyStatus.Rps / nginxStatus.Rps : 0.0, proxyStatus.P99Us);
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(2000);
    }
    proxy.Stop();
    return 0;
}
