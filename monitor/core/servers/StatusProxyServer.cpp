#include "monitor/core/servers/StatusProxyServer.h"

#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/servers/LanClients.h"
#include "monitor/core/servers/MappedPortTCP.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

using Clock = std::chrono::steady_clock;

// One request, from its request line to its end.
struct TRequestContext {
    std::string RawUri;
    size_t BodyBytes = 0;
    bool Checked = false; // head size and announced body length looked at
};

// One connection, as the slow-request guard sees it.
struct TConnection {
    int Fd = -1;
    bool Receiving = true;      // between answers: the client may be sending a request
    uint64_t BytesAtAnswer = 0; // bytes received when the last answer was queued
    std::optional<Clock::time_point> RequestStarted;
    bool Cut = false;
};

uint64_t BytesReceived(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    return info.tcpi_bytes_received;
}

void LogServerError(const QString& line) {
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {line});
    } catch (const std::exception&) {
        // A log that cannot be written leaves the server as it is.
    }
}

} // namespace

struct TStatusProxyServer::Impl {
    MHD_Daemon* Daemon = nullptr;
    TStatusProxyLimits Limits;
    std::function<TProxyAnswer(const TProxyRequest&)> Handler;
    std::function<bool(const QHostAddress&)> AllowClient;
    TLanClients Clients{QStringLiteral("Status proxy")};

    // The slow-request guard: cuts a connection whose request takes longer than allowed. The
    // library's own time-out counts idle time only, so a client sending a byte a second would
    // hold its connection for ever.
    std::mutex Lock;
    std::condition_variable Wake;
    std::map<MHD_Connection*, TConnection*> Connections;
    bool Stopping = false;
    std::thread Guard;

    void RunGuard() {
        std::unique_lock lock(Lock);
        while (!Stopping) {
            Wake.wait_for(lock, std::chrono::milliseconds(100));
            const Clock::time_point now = Clock::now();
            for (auto& [connection, c] : Connections) {
                if (!c->Receiving || c->Cut)
                    continue;
                if (!c->RequestStarted) {
                    if (BytesReceived(c->Fd) > c->BytesAtAnswer)
                        c->RequestStarted = now;
                    continue;
                }
                if (now - *c->RequestStarted > std::chrono::milliseconds(Limits.RequestTimeoutMs)) {
                    // The library closes the connection when its next read fails.
                    ::shutdown(c->Fd, SHUT_RDWR);
                    c->Cut = true;
                }
            }
        }
    }

    // Runs on the listening thread before the library reads anything of the connection.
    static MHD_Result AcceptPolicy(void* cls, const sockaddr* address, socklen_t) {
        auto* self = static_cast<Impl*>(cls);
        const QHostAddress client(address);
        if (self->AllowClient ? self->AllowClient(client) : self->Clients.Allows(client))
            return MHD_YES;
        self->Clients.Refused(client);
        return MHD_NO;
    }

    static void NotifyConnection(void* cls, MHD_Connection* connection, void** socketContext,
                                 MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        std::lock_guard lock(self->Lock);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            auto* c = new TConnection;
            c->Fd = info ? info->connect_fd : -1;
            *socketContext = c;
            self->Connections[connection] = c;
        } else {
            self->Connections.erase(connection);
            delete static_cast<TConnection*>(*socketContext);
            *socketContext = nullptr;
        }
    }

    static TConnection* ConnectionOf(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<TConnection*>(info->socket_context) : nullptr;
    }

    // The request is complete and answered: its time is over until the next request begins.
    void Answered(MHD_Connection* connection) {
        std::lock_guard lock(Lock);
        if (TConnection* c = ConnectionOf(connection)) {
            c->Receiving = false;
            c->RequestStarted.reset();
        }
    }

    static void RequestCompleted(void* cls, MHD_Connection* connection, void** requestContext,
                                 MHD_RequestTerminationCode) {
        auto* self = static_cast<Impl*>(cls);
        delete static_cast<TRequestContext*>(*requestContext);
        *requestContext = nullptr;
        std::lock_guard lock(self->Lock);
        if (TConnection* c = ConnectionOf(connection)) {
            c->Receiving = true;
            c->RequestStarted.reset();
            c->BytesAtAnswer = BytesReceived(c->Fd);
        }
    }

    static void* UriLog(void*, const char* uri, MHD_Connection*) {
        auto* r = new TRequestContext;
        r->RawUri = uri ? uri : "";
        return r;
    }

    static MHD_Result HeadBytes(void* cls, MHD_ValueKind, const char* key, const char* value) {
        *static_cast<size_t*>(cls) += std::strlen(key) + (value ? std::strlen(value) : 0) + 4;
        return MHD_YES;
    }

    MHD_Result Queue(MHD_Connection* connection, int status, const char* contentType, const QByteArray& body,
                     bool close = false) {
        MHD_Response* response = MHD_create_response_from_buffer(
            static_cast<size_t>(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_MUST_COPY);
        return Send(connection, status, contentType, response, close);
    }

    MHD_Result Send(MHD_Connection* connection, int status, const char* contentType, MHD_Response* response,
                    bool close) {
        if (!response)
            return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, kServerName);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
        if (close)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        Answered(connection);
        const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(status), response);
        MHD_destroy_response(response);
        return result;
    }

    MHD_Result SendAnswer(MHD_Connection* connection, const TProxyAnswer& a) {
        const QByteArray type = a.ContentType.isEmpty() ? QByteArray("text/html") : a.ContentType;
        if (a.FilePath.isEmpty())
            return Queue(connection, a.Status, type.constData(), a.Body);
        // A log that cannot be opened goes out empty.
        const int fd = ::open(QFile::encodeName(a.FilePath).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            return Queue(connection, a.Status, type.constData(), {});
        }
        // The library closes the file when the answer is sent.
        MHD_Response* response = MHD_create_response_from_fd64(static_cast<uint64_t>(st.st_size), fd);
        if (!response)
            ::close(fd);
        return Send(connection, a.Status, type.constData(), response, false);
    }

    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* uploadData, size_t* uploadDataSize,
                             void** requestContext) {
        auto* self = static_cast<Impl*>(cls);
        auto* r = static_cast<TRequestContext*>(*requestContext);
        if (!r) { // the library calls the log first; keep going without it
            r = new TRequestContext;
            r->RawUri = url ? url : "";
            *requestContext = r;
        }
        (void)uploadData;
        if (!r->Checked) {
            r->Checked = true;
            size_t head = std::strlen(method) + r->RawUri.size() + std::strlen(version) + 4;
            MHD_get_connection_values(connection, MHD_HEADER_KIND, &HeadBytes, &head);
            if (head > self->Limits.MaxHeadBytes)
                return self->Queue(connection, 431, "text/html", "Request header fields too large", true);
            const char* length =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            if (length && std::strtoull(length, nullptr, 10) > self->Limits.MaxBodyBytes)
                return self->Queue(connection, 413, "text/html", "Request body too large", true);
            return MHD_YES; // the body, if any, follows
        }
        if (*uploadDataSize != 0) {
            // A body is not used; it is only counted.
            r->BodyBytes += *uploadDataSize;
            *uploadDataSize = 0;
            if (r->BodyBytes > self->Limits.MaxBodyBytes)
                return self->Queue(connection, 413, "text/html", "Request body too large", true);
            return MHD_YES;
        }
        const bool known = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 ||
                           std::strcmp(method, MHD_HTTP_METHOD_POST) == 0 ||
                           std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
        if (!known)
            return self->Queue(connection, 501, "text/html", "Not implemented");

        TProxyRequest request;
        const std::string& raw = r->RawUri;
        const size_t mark = raw.find('?');
        const QByteArray rawPath = QByteArray::fromStdString(raw.substr(0, mark));
        request.RawPath = QString::fromUtf8(rawPath);
        request.Path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
        if (mark != std::string::npos) {
            request.HasQuery = true;
            request.Query = QString::fromUtf8(QByteArray::fromStdString(raw.substr(mark + 1)));
        }
        TProxyAnswer answer;
        try {
            answer = self->Handler(request);
        } catch (const std::exception& e) {
            return self->Queue(connection, 500, "text/html", QByteArray(e.what()));
        } catch (...) {
            return self->Queue(connection, 500, "text/html", "unknown error");
        }
        return self->SendAnswer(connection, answer);
    }

    void StopDaemon() {
        if (!Daemon)
            return;
        MHD_stop_daemon(Daemon);
        Daemon = nullptr;
        Clients.Clear();
        {
            std::lock_guard lock(Lock);
            Stopping = true;
        }
        Wake.notify_all();
        if (Guard.joinable())
            Guard.join();
    }
};

TStatusProxyServer::TStatusProxyServer() : d(std::make_unique<Impl>()) {}

TStatusProxyServer::~TStatusProxyServer() {
    Stop();
}

bool TStatusProxyServer::Start(int port) {
    Stop();
    if (port < 0 || port > 65535) {
        LogServerError(QStringLiteral("Status proxy: the port %1 is no TCP port").arg(port));
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr =
        htonl(BindAddress.isNull() || BindAddress == QHostAddress::AnyIPv4 ? INADDR_ANY
                                                                           : BindAddress.toIPv4Address());
    d->Limits = Limits;
    d->Handler = Handler;
    d->AllowClient = AllowClient;
    d->Stopping = false;
    d->Clients.Follow(RouterAddress);
    d->Daemon = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC,
        static_cast<uint16_t>(port), &Impl::AcceptPolicy, d.get(), &Impl::Access, d.get(),
        MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(Limits.MaxConnections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        static_cast<unsigned>(Limits.MaxPerAddress), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(Limits.IdleTimeoutS), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        static_cast<size_t>(Limits.ConnectionMemory), MHD_OPTION_THREAD_STACK_SIZE,
        static_cast<size_t>(Limits.ThreadStackBytes), MHD_OPTION_URI_LOG_CALLBACK, &Impl::UriLog, d.get(),
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::RequestCompleted, d.get(), MHD_OPTION_NOTIFY_CONNECTION,
        &Impl::NotifyConnection, d.get(), MHD_OPTION_END);
    if (!d->Daemon) {
        const int error = errno;
        d->Clients.Clear();
        QString line = QStringLiteral("Status proxy: cannot listen on %1 port %2: %3")
                           .arg(BindAddress.toString())
                           .arg(port)
                           .arg(QString::fromLocal8Bit(std::strerror(error)));
        if (port > 0 && port < 1024)
            line += QStringLiteral(" (ports below 1024 need the right to bind them, see the README)");
        LogServerError(line);
        return false;
    }
    d->Guard = std::thread([this] { d->RunGuard(); });
    return true;
}

void TStatusProxyServer::Stop() {
    d->StopDaemon();
}

bool TStatusProxyServer::Active() const {
    return d->Daemon != nullptr;
}

quint16 TStatusProxyServer::Port() const {
    if (!d->Daemon)
        return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(d->Daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

unsigned TStatusProxyServer::ConnectionCount() const {
    std::lock_guard lock(d->Lock);
    return static_cast<unsigned>(d->Connections.size());
}

TStatusProxyServer& IdHTTPServer1() {
    // Stopped with the application object, while the handlers can still reach everything.
    static TStatusProxyServer* server = [] {
        auto* s = new TStatusProxyServer;
        qAddPostRoutine([] { IdHTTPServer1().Stop(); });
        return s;
    }();
    return *server;
}

void StopIdHTTPServer1() {
    IdHTTPServer1().Stop();
}

void StartIdHTTPServer1(int port, const QString& routerAddress) {
    IdHTTPServer1().RouterAddress = routerAddress;
    IdHTTPServer1().Start(port);
}

void StopStatusProxyServer() {
    IdMappedPortTCP1().Stop();
    StopIdHTTPServer1();
}

} // namespace kx
