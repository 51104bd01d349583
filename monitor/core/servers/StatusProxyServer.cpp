#include "monitor/core/servers/StatusProxyServer.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/servers/LanClients.h"
#include "monitor/core/servers/MappedPortTCP.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// Fine enough that connections opened one after the other never wait equally long.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LogServerError(const QString& line) {
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {line});
    } catch (const std::exception&) {
        // A log that cannot be written leaves the server as it is.
    }
}

// One connection, from its accept to its close by the library.
struct TConnection {
    int Fd = -1;
    QHostAddress Peer;
    size_t Daemon = 0; // the polling thread that serves it
    // Since when it has been waiting for a whole request; 0 while one is being answered.
    std::atomic<int64_t> WaitingSinceNs{0};
    bool Cut = false;     // shut down by us, not yet closed by the library
    bool Started = false; // the library has it: it is deleted when the library closes it
    bool Counted = true;  // in Live and Load
};

// A request that waits for the router: run on a worker while its connection is suspended, then
// the connection is resumed exactly once, by the worker with the answer or by Stop without.
struct TRouterJob {
    enum class TState { Waiting, Done, Dropped };
    std::mutex Lock;
    MHD_Connection* Connection = nullptr;
    int Wake = -1; // the eventfd of the connection's polling thread
    std::function<TProxyAnswer()> Work;
    TProxyAnswer Answer;
    TState State = TState::Waiting;
};

// One request, from its request line to its end.
struct TRequestContext {
    std::string RawUri;
    size_t BodyBytes = 0;
    bool Checked = false; // head size and announced body length looked at
    std::shared_ptr<TRouterJob> Job;
};

TProxyAnswer Failed(const char* what) {
    TProxyAnswer a;
    a.Status = 500;
    a.Body = what;
    return a;
}

// The threads that run requests to the router. They outlive restarts of the server, so a
// restart never waits for the router.
class TRouterWorkers {
public:
    ~TRouterWorkers() {
        {
            std::lock_guard lock(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    void Post(std::shared_ptr<TRouterJob> job, unsigned threads) {
        {
            std::lock_guard lock(lock_);
            queue_.push_back(std::move(job));
            if (queue_.size() > idle_ && threads_.size() < threads)
                threads_.emplace_back([this] { Run(); });
        }
        wake_.notify_one();
    }

private:
    void Run() {
        std::unique_lock lock(lock_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty())
                return;
            std::shared_ptr<TRouterJob> job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            Serve(*job);
            lock.lock();
        }
    }

    static void Serve(TRouterJob& job) {
        {
            std::lock_guard lock(job.Lock);
            if (job.State != TRouterJob::TState::Waiting)
                return; // its server stopped meanwhile
        }
        TProxyAnswer answer;
        try {
            answer = job.Work();
        } catch (const std::exception& e) {
            answer = Failed(e.what());
        } catch (...) {
            answer = Failed("unknown error");
        }
        std::lock_guard lock(job.Lock);
        if (job.State != TRouterJob::TState::Waiting)
            return;
        job.Answer = std::move(answer);
        job.State = TRouterJob::TState::Done;
        MHD_resume_connection(job.Connection);
        ::eventfd_write(job.Wake, 1);
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<TRouterJob>> queue_;
    std::vector<std::thread> threads_;
    unsigned idle_ = 0;
    bool stopping_ = false;
};

// Answers that last are turned into the library's responses once per polling thread, with their
// headers, and sent again for as long as the handler gives the same body.
class TResponseCache {
public:
    ~TResponseCache() {
        for (Entry& e : entries_) {
            if (e.Response)
                MHD_destroy_response(e.Response);
        }
    }

    MHD_Response* Find(const TProxyAnswer& a) {
        for (const Entry& e : entries_) {
            if (e.Response && e.Status == a.Status && e.ContentType == a.ContentType &&
                e.Body.constData() == a.Body.constData() && e.Body.size() == a.Body.size())
                return e.Response;
        }
        return nullptr;
    }

    // Takes Response, which sends Answer's body.
    void Keep(const TProxyAnswer& a, MHD_Response* response) {
        Entry& e = entries_[next_++ % entries_.size()];
        if (e.Response)
            MHD_destroy_response(e.Response);
        e = Entry{a.Body, a.ContentType, a.Status, response};
    }

private:
    struct Entry {
        QByteArray Body; // holds the buffer, so that its address names this body alone
        const char* ContentType = nullptr;
        int Status = 0;
        MHD_Response* Response = nullptr;
    };
    std::array<Entry, 16> entries_;
    size_t next_ = 0;
};

thread_local TResponseCache t_responses;

// The response's own copy of a body, freed with the response.
MHD_Response* BodyResponse(const QByteArray& body) {
    auto* held = new QByteArray(body);
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        static_cast<size_t>(held->size()), const_cast<char*>(held->constData()),
        [](void* cls) { delete static_cast<QByteArray*>(cls); }, held);
    if (!response)
        delete held;
    return response;
}

// Room for every connection besides the program's own files; a soft limit below it is raised
// towards the hard one.
unsigned ConnectionsTheProcessCanOpen(unsigned wanted) {
    constexpr rlim_t kReserve = 256;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return wanted;
    const rlim_t need = wanted + kReserve;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < need) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max == RLIM_INFINITY ? need : std::min(need, files.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            files = raised;
    }
    if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= need)
        return wanted;
    return files.rlim_cur > kReserve + 16 ? static_cast<unsigned>(files.rlim_cur - kReserve) : 16;
}

// One polling thread and the daemon of the library it runs, over the daemon's epoll set and an
// eventfd that brings new connections, resumed ones and the stop.
class TPoller {
public:
    TPoller(MHD_Daemon* daemon, unsigned spinUs) : daemon_(daemon), spinNs_(int64_t{spinUs} * 1000) {
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
        for (const int fd : {wake_, info ? info->epoll_fd : -1}) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = fd;
            ok_ = ok_ && fd >= 0 && epoll_ >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0;
        }
    }
    // Stop first.
    ~TPoller() {
        for (const TNew& n : new_)
            ::close(n.Fd);
        MHD_stop_daemon(daemon_);
        for (const int fd : {wake_, epoll_}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    TPoller(const TPoller&) = delete;
    TPoller& operator=(const TPoller&) = delete;

    bool Ok() const { return ok_; }
    int Wake() const { return wake_; }

    // Forgotten: called by the library's thread for a connection it could not take.
    void Start(std::function<void(int)> forget) {
        forget_ = std::move(forget);
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_ = true;
        ::eventfd_write(wake_, 1);
        if (thread_.joinable())
            thread_.join();
    }
    // A new connection for this thread; the library closes it.
    void Add(int fd, const sockaddr_storage& address, socklen_t length) {
        {
            std::lock_guard lock(lock_);
            new_.push_back({fd, address, length});
        }
        ::eventfd_write(wake_, 1);
    }

private:
    struct TNew {
        int Fd;
        sockaddr_storage Address;
        socklen_t Length;
    };

    void TakeNew() {
        std::vector<TNew> fresh;
        {
            std::lock_guard lock(lock_);
            fresh.swap(new_);
        }
        for (TNew& n : fresh) {
            if (MHD_add_connection(daemon_, n.Fd, reinterpret_cast<sockaddr*>(&n.Address), n.Length) !=
                MHD_YES)
                forget_(n.Fd);
        }
    }

    void Run() {
        pthread_setname_np(pthread_self(), "kx-proxy-poll");
        epoll_event events[4];
        while (!stop_) {
            MHD_run(daemon_);
            TakeNew();
            MHD_UNSIGNED_LONG_LONG ms = 0;
            const bool timed = MHD_get_timeout(daemon_, &ms) == MHD_YES;
            if (timed && ms == 0)
                continue; // the library has more to do at once
            // Right after an answer the client's next request is usually microseconds away: looking
            // for it a little while costs less than falling asleep and being woken for it.
            int n = 0;
            const int64_t until = NowNs() + spinNs_;
            do
                n = ::epoll_wait(epoll_, events, 4, 0);
            while (n == 0 && NowNs() < until);
            if (n == 0)
                n = ::epoll_wait(epoll_, events, 4,
                                 timed ? static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(ms, INT_MAX))
                                       : -1);
            for (int i = 0; i < n; ++i) {
                eventfd_t count;
                if (events[i].data.fd == wake_)
                    ::eventfd_read(wake_, &count);
            }
        }
    }

    MHD_Daemon* daemon_;
    const int64_t spinNs_;
    int wake_ = -1;
    int epoll_ = -1;
    bool ok_ = true;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::function<void(int)> forget_;
    std::mutex lock_;
    std::vector<TNew> new_;
};

} // namespace

struct TStatusProxyServer::Impl {
    // Our own listener hands each connection to the polling thread (a daemon of its own) with the
    // fewest; the library's threads would race for new connections and leave some threads idle.
    int ListenFd = -1;
    quint16 ListenPort = 0;
    std::atomic<bool> Closing{false};
    std::thread Acceptor;
    std::vector<std::unique_ptr<TPoller>> Pollers;
    TStatusProxyLimits Limits;
    std::function<TProxyRoute(const TProxyRequest&)> Handler;
    std::unique_ptr<TStatusProxy> Proxy;
    std::function<bool(const QHostAddress&)> AllowClient;
    TLanClients Clients{QStringLiteral("Status proxy")};

    // The request guard: cuts a connection that has not sent a whole request in time. The
    // library's own time-out counts idle time only, so a client sending a byte a second would
    // hold its connection for ever.
    mutable std::mutex Lock;
    std::condition_variable Wake;
    std::unordered_map<int, TConnection*> Connections; // by socket
    unsigned Live = 0;                                 // connections not cut
    QHash<QHostAddress, unsigned> LiveFrom;            // the same by client address
    std::vector<unsigned> Load;                        // connections of each polling thread
    bool Stopping = false;
    std::thread Guard;

    std::mutex JobsLock;
    std::condition_variable JobsDone;
    std::set<std::shared_ptr<TRouterJob>> Jobs; // suspended connections
    TRouterWorkers Workers;

    // No longer counted as live.
    void Gone(const TConnection& c) {
        --Live;
        const auto it = LiveFrom.find(c.Peer);
        if (it != LiveFrom.end() && --it.value() == 0)
            LiveFrom.erase(it);
    }

    void Cut(TConnection& c) {
        ::shutdown(c.Fd, SHUT_RDWR); // the library closes the connection when its next read fails
        c.Cut = true;
        Gone(c);
    }

    void RunGuard() {
        std::unique_lock lock(Lock);
        while (!Stopping) {
            const int64_t now = NowNs();
            int64_t next = std::numeric_limits<int64_t>::max();
            for (auto& [fd, c] : Connections) {
                const int64_t since = c->WaitingSinceNs.load(std::memory_order_relaxed);
                if (c->Cut || since == 0)
                    continue;
                const int64_t deadline = since + int64_t{Limits.RequestTimeoutMs} * 1000000;
                if (deadline <= now)
                    Cut(*c);
                else
                    next = std::min(next, deadline);
            }
            // A connection that starts waiting later has a later deadline than any seen here.
            if (next == std::numeric_limits<int64_t>::max() && Connections.empty())
                Wake.wait(lock);
            else if (next == std::numeric_limits<int64_t>::max())
                Wake.wait_for(lock, std::chrono::milliseconds(Limits.RequestTimeoutMs));
            else
                Wake.wait_for(lock, std::chrono::nanoseconds(next - now));
        }
    }

    // C no longer counts, and leaves the table if it is the one there under its socket.
    void Untrack(TConnection* c) {
        const auto it = Connections.find(c->Fd);
        if (it != Connections.end() && it->second == c)
            Connections.erase(it);
        if (!c->Counted)
            return;
        c->Counted = false;
        if (!c->Cut)
            Gone(*c);
        --Load[c->Daemon];
    }

    // A socket the library did not take up.
    void Forget(int fd) {
        const auto it = Connections.find(fd);
        if (it == Connections.end() || it->second->Started)
            return;
        TConnection* c = it->second;
        Untrack(c);
        delete c;
    }

    // Under Lock: whether a new connection from Client may be served, and by which polling
    // thread; it is then counted.
    bool Admit(int fd, const QHostAddress& client, size_t& daemon) {
        if (LiveFrom.value(client) >= Limits.MaxPerAddress)
            return false;
        if (Live >= Limits.MaxConnections) {
            // Every place is taken: the connection that has waited longest for its request goes,
            // so that idle connections can never lock a client out.
            TConnection* oldest = nullptr;
            int64_t oldestSince = 0;
            for (auto& [other, c] : Connections) {
                const int64_t since = c->WaitingSinceNs.load(std::memory_order_relaxed);
                if (!c->Cut && since != 0 && (!oldest || since < oldestSince)) {
                    oldest = c;
                    oldestSince = since;
                }
            }
            if (!oldest)
                return false; // every connection is being answered
            Cut(*oldest);
        }
        // A socket number in the table belongs to a connection that is closed by now.
        if (const auto it = Connections.find(fd); it != Connections.end()) {
            TConnection* old = it->second;
            Untrack(old);
            if (!old->Started)
                delete old;
        }
        daemon = static_cast<size_t>(std::min_element(Load.begin(), Load.end()) - Load.begin());
        auto* c = new TConnection;
        c->Fd = fd;
        c->Peer = client;
        c->Daemon = daemon;
        c->WaitingSinceNs = NowNs();
        if (Connections.empty())
            Wake.notify_one();
        Connections[fd] = c;
        ++Live;
        ++LiveFrom[client];
        ++Load[daemon];
        return true;
    }

    // Clients are sorted out before anything they send is read.
    void RunAcceptor() {
        for (;;) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(ListenFd, reinterpret_cast<sockaddr*>(&address), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (Closing) {
                if (fd >= 0)
                    ::close(fd);
                break;
            }
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // until some close
                continue;
            }
            const QHostAddress client(reinterpret_cast<const sockaddr*>(&address));
            if (!(AllowClient ? AllowClient(client) : Clients.Allows(client))) {
                ::close(fd);
                Clients.Refused(client);
                continue;
            }
            size_t daemon = 0;
            bool admitted;
            {
                std::lock_guard lock(Lock);
                admitted = Admit(fd, client, daemon);
            }
            if (!admitted) {
                ::close(fd);
                continue;
            }
            Pollers[daemon]->Add(fd, address, length);
        }
    }

    static void NotifyConnection(void* cls, MHD_Connection* connection, void** socketContext,
                                 MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info && code == MHD_CONNECTION_NOTIFY_STARTED)
            return;
        std::lock_guard lock(self->Lock);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const auto it = self->Connections.find(info->connect_fd);
            TConnection* c = it == self->Connections.end() ? nullptr : it->second;
            if (c)
                c->Started = true;
            *socketContext = c;
        } else if (auto* c = static_cast<TConnection*>(*socketContext)) {
            self->Untrack(c);
            delete c;
            *socketContext = nullptr;
        }
    }

    static TConnection* ConnectionOf(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<TConnection*>(info->socket_context) : nullptr;
    }

    static void RequestCompleted(void*, MHD_Connection* connection, void** requestContext,
                                 MHD_RequestTerminationCode) {
        delete static_cast<TRequestContext*>(*requestContext);
        *requestContext = nullptr;
        // The time for the next request begins.
        if (TConnection* c = ConnectionOf(connection))
            c->WaitingSinceNs.store(NowNs(), std::memory_order_relaxed);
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

    static MHD_Result Send(MHD_Connection* connection, int status, const char* contentType,
                           MHD_Response* response, bool close) {
        if (!response)
            return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, kServerName);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
        if (close)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(status), response);
        MHD_destroy_response(response);
        return result;
    }

    static MHD_Result Queue(MHD_Connection* connection, int status, const char* contentType,
                            const QByteArray& body, bool close = false) {
        MHD_Response* response = MHD_create_response_from_buffer(
            static_cast<size_t>(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_MUST_COPY);
        return Send(connection, status, contentType, response, close);
    }

    static MHD_Result SendAnswer(MHD_Connection* connection, const TProxyAnswer& a) {
        if (a.Lasting && a.FilePath.isEmpty()) {
            MHD_Response* response = t_responses.Find(a);
            if (!response) {
                response = BodyResponse(a.Body);
                if (!response)
                    return MHD_NO;
                MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, kServerName);
                MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, a.ContentType);
                t_responses.Keep(a, response);
            }
            return MHD_queue_response(connection, static_cast<unsigned>(a.Status), response);
        }
        if (a.FilePath.isEmpty())
            return Queue(connection, a.Status, a.ContentType, a.Body);
        // A log that cannot be opened goes out empty.
        const int fd = ::open(QFile::encodeName(a.FilePath).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            return Queue(connection, a.Status, a.ContentType, {});
        }
        // The library closes the file when the answer is sent.
        MHD_Response* response = MHD_create_response_from_fd64(static_cast<uint64_t>(st.st_size), fd);
        if (!response)
            ::close(fd);
        return Send(connection, a.Status, a.ContentType, response, false);
    }

    // The connection waits for the router without holding up its polling thread.
    MHD_Result Suspend(MHD_Connection* connection, TRequestContext& r, std::function<TProxyAnswer()> work) {
        if (RouterWaiting.fetch_add(1) >= Limits.MaxRouterWaiting) {
            --RouterWaiting;
            return Queue(connection, 503, "text/html", "Status proxy: too many requests wait for the router");
        }
        auto job = std::make_shared<TRouterJob>();
        job->Connection = connection;
        const TConnection* c = ConnectionOf(connection);
        job->Wake = Pollers[c ? c->Daemon : 0]->Wake();
        job->Work = std::move(work);
        r.Job = job;
        {
            std::lock_guard lock(JobsLock);
            Jobs.insert(job);
        }
        // Suspended before the worker can resume it.
        MHD_suspend_connection(connection);
        Workers.Post(std::move(job), Limits.RouterWorkers);
        return MHD_YES;
    }

    MHD_Result Resumed(MHD_Connection* connection, TRequestContext& r) {
        std::shared_ptr<TRouterJob> job = r.Job;
        TRouterJob::TState state;
        TProxyAnswer answer;
        {
            std::lock_guard lock(job->Lock);
            state = job->State;
            answer = std::move(job->Answer);
        }
        if (state == TRouterJob::TState::Waiting)
            return MHD_YES;
        {
            std::lock_guard lock(JobsLock);
            Jobs.erase(job);
        }
        JobsDone.notify_all();
        --RouterWaiting;
        r.Job.reset();
        return state == TRouterJob::TState::Done ? SendAnswer(connection, answer) : MHD_NO;
    }

    // The whole request is in.
    MHD_Result Answer(MHD_Connection* connection, const char* method, TRequestContext& r) {
        if (TConnection* c = ConnectionOf(connection))
            c->WaitingSinceNs.store(0, std::memory_order_relaxed);
        const bool known = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 ||
                           std::strcmp(method, MHD_HTTP_METHOD_POST) == 0 ||
                           std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
        if (!known)
            return Queue(connection, 501, "text/html", "Not implemented");

        TProxyRequest request;
        const std::string& raw = r.RawUri;
        const size_t mark = raw.find('?');
        const QByteArray rawPath =
            QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(std::min(mark, raw.size())));
        request.RawPath = QString::fromUtf8(rawPath);
        request.Path = rawPath.contains('%') ? QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath))
                                             : request.RawPath;
        if (mark != std::string::npos) {
            request.HasQuery = true;
            request.Query =
                QString::fromUtf8(raw.data() + mark + 1, static_cast<qsizetype>(raw.size() - mark - 1));
        }
        TProxyRoute route;
        try {
            route = Handler ? Handler(request) : Proxy->Route(request);
        } catch (const std::exception& e) {
            return Queue(connection, 500, "text/html", QByteArray(e.what()));
        } catch (...) {
            return Queue(connection, 500, "text/html", "unknown error");
        }
        if (route.Blocking)
            return Suspend(connection, r, std::move(route.Blocking));
        return SendAnswer(connection, route.Answer);
    }

    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char*, size_t* uploadDataSize,
                             void** requestContext) {
        auto* self = static_cast<Impl*>(cls);
        auto* r = static_cast<TRequestContext*>(*requestContext);
        if (!r) { // the library calls the log first; keep going without it
            r = new TRequestContext;
            r->RawUri = url ? url : "";
            *requestContext = r;
        }
        if (r->Job)
            return self->Resumed(connection, *r);
        if (!r->Checked) {
            r->Checked = true;
            size_t head = std::strlen(method) + r->RawUri.size() + std::strlen(version) + 4;
            MHD_get_connection_values(connection, MHD_HEADER_KIND, &HeadBytes, &head);
            if (head > self->Limits.MaxHeadBytes)
                return Queue(connection, 431, "text/html", "Request header fields too large", true);
            const char* length =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            if (length && std::strtoull(length, nullptr, 10) > self->Limits.MaxBodyBytes)
                return Queue(connection, 413, "text/html", "Request body too large", true);
            // The library keeps the connection only for an answer queued once the request is
            // whole, so even a request without a body is answered on the next call.
            return MHD_YES;
        }
        if (*uploadDataSize != 0) {
            // A body is not used; it is only counted.
            r->BodyBytes += *uploadDataSize;
            *uploadDataSize = 0;
            if (r->BodyBytes > self->Limits.MaxBodyBytes)
                return Queue(connection, 413, "text/html", "Request body too large", true);
            return MHD_YES;
        }
        return self->Answer(connection, method, *r);
    }

    std::atomic<unsigned> RouterWaiting{0};

    void StopDaemon() {
        if (ListenFd < 0)
            return;
        Closing = true;
        ::shutdown(ListenFd, SHUT_RDWR); // wakes the acceptor
        Acceptor.join();
        ::close(ListenFd);
        ListenFd = -1;
        // The library stops only with every connection resumed; their answers are dropped.
        {
            std::unique_lock lock(JobsLock);
            for (const std::shared_ptr<TRouterJob>& job : Jobs) {
                std::lock_guard jobLock(job->Lock);
                if (job->State == TRouterJob::TState::Waiting) {
                    job->State = TRouterJob::TState::Dropped;
                    MHD_resume_connection(job->Connection);
                    ::eventfd_write(job->Wake, 1);
                }
            }
            JobsDone.wait_for(lock, std::chrono::seconds(2), [this] { return Jobs.empty(); });
        }
        for (const auto& poller : Pollers)
            poller->Stop();
        Pollers.clear();
        Clients.Clear();
        {
            std::lock_guard lock(Lock);
            Stopping = true;
            for (auto& [fd, c] : Connections)
                delete c;
            Connections.clear();
            Live = 0;
            LiveFrom.clear();
        }
        Wake.notify_all();
        if (Guard.joinable())
            Guard.join();
        Proxy.reset();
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
    const auto failed = [&](const char* step) {
        const int error = errno;
        if (d->ListenFd >= 0)
            ::close(d->ListenFd);
        d->ListenFd = -1;
        for (const auto& poller : d->Pollers)
            poller->Stop();
        d->Pollers.clear();
        d->Clients.Clear();
        d->Proxy.reset();
        QString line = QStringLiteral("Status proxy: cannot %1 on %2 port %3: %4")
                           .arg(QLatin1String(step), BindAddress.toString())
                           .arg(port)
                           .arg(QString::fromLocal8Bit(std::strerror(error)));
        if (port > 0 && port < 1024)
            line += QStringLiteral(" (ports below 1024 need the right to bind them, see the README)");
        LogServerError(line);
        return false;
    };
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr =
        htonl(BindAddress.isNull() || BindAddress == QHostAddress::AnyIPv4 ? INADDR_ANY
                                                                           : BindAddress.toIPv4Address());
    d->ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (d->ListenFd < 0 || ::setsockopt(d->ListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(d->ListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return failed("listen");
    if (::listen(d->ListenFd, SOMAXCONN) != 0)
        return failed("listen");
    socklen_t length = sizeof address;
    ::getsockname(d->ListenFd, reinterpret_cast<sockaddr*>(&address), &length);
    d->ListenPort = ntohs(address.sin_port);

    d->Limits = Limits;
    const unsigned connections = ConnectionsTheProcessCanOpen(Limits.MaxConnections);
    if (connections < Limits.MaxConnections) {
        LogServerError(QStringLiteral("Status proxy: at most %1 connections instead of %2, the process may "
                                      "not open more files")
                           .arg(connections)
                           .arg(Limits.MaxConnections));
        d->Limits.MaxConnections = connections;
    }
    d->Handler = Handler;
    d->Proxy = Handler ? nullptr : std::make_unique<TStatusProxy>(Settings);
    d->AllowClient = AllowClient;
    d->Stopping = false;
    d->Closing = false;
    d->Clients.Follow(RouterAddress);
    const unsigned threads = std::max(1u, Limits.PollingThreads);
    d->Load.assign(threads, 0);
    for (unsigned i = 0; i < threads; ++i) {
        // Its own limit is only a backstop: the acceptor keeps MaxConnections.
        MHD_Daemon* daemon = MHD_start_daemon(
            MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_TURBO, 0, nullptr,
            nullptr, &Impl::Access, d.get(), MHD_OPTION_CONNECTION_LIMIT, d->Limits.MaxConnections + 16,
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(Limits.IdleTimeoutS),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(Limits.ConnectionMemory),
            MHD_OPTION_URI_LOG_CALLBACK, &Impl::UriLog, d.get(), MHD_OPTION_NOTIFY_COMPLETED,
            &Impl::RequestCompleted, d.get(), MHD_OPTION_NOTIFY_CONNECTION, &Impl::NotifyConnection, d.get(),
            MHD_OPTION_END);
        if (!daemon)
            return failed("start the server threads");
        d->Pollers.push_back(std::make_unique<TPoller>(daemon, Limits.SpinMicroseconds));
        if (!d->Pollers.back()->Ok())
            return failed("start the server threads");
    }
    for (const auto& poller : d->Pollers) {
        poller->Start([this](int fd) {
            std::lock_guard lock(d->Lock);
            d->Forget(fd);
        });
    }
    d->Guard = std::thread([this] { d->RunGuard(); });
    d->Acceptor = std::thread([this] { d->RunAcceptor(); });
    return true;
}

void TStatusProxyServer::Stop() {
    d->StopDaemon();
}

bool TStatusProxyServer::Active() const {
    return d->ListenFd >= 0;
}

quint16 TStatusProxyServer::Port() const {
    return d->ListenFd >= 0 ? d->ListenPort : 0;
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

void StartIdHTTPServer1(int port, const QString& routerAddress, const TProxySettings& settings) {
    TStatusProxyServer& server = IdHTTPServer1();
    server.RouterAddress = routerAddress;
    server.Settings = settings;
    server.Start(port);
}

void StopStatusProxyServer() {
    IdMappedPortTCP1().Stop();
    StopIdHTTPServer1();
}

void StatusProxyLoopGuard(bool proxyPage) {
    if (!proxyPage) {
        // Every cycle passes here: only a change is shown.
        if (!TrayShownUnit().Menu.StatusProxy1.Visible) {
            TrayShownUnit().Menu.StatusProxy1.Visible = true;
            frmSettings::ControlsChanged();
        }
        return;
    }
    TrayShownUnit().Menu.StatusProxy1.Visible = false;
    try {
        TRegistry reg;
        if (ReadStoredFlag(reg, store::StatusProxyActive)) {
            StoreFlag(reg, store::StatusProxyActive, false);
            reg.CloseKey();
            // Off before the message, which waits for the user.
            StopStatusProxyServer();
            TrayShownUnit().Menu.StatusProxy1.Checked = false;
            UserInterface().MessageDlg(Language().Msg_DisableStatusProxy, TMsgDlgType::Information,
                                       TMsgDlgButtons::OK);
            TrayShownUnit().Menu.Servers1.Checked = ReadStoredFlag(reg, store::TimeSyncActive);
        }
    } catch (const std::exception&) {
        // A store that cannot be written leaves the proxy as it was.
    }
    frmSettings::ControlsChanged();
}

} // namespace kx
