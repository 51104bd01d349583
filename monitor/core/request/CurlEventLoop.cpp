#include "monitor/core/request/CurlEventLoop.h"

#include "monitor/core/request/AntiFreeze.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace kx {

namespace {

// What the main thread keeps for its transfers: a multi handle, an epoll set of the transfer's
// sockets that the event loop watches as one descriptor, and the timer libcurl asks for. A
// notifier per socket would be made and dropped with every fresh connection, and each change of
// the event loop's descriptors wakes it once more. One transfer runs at a time; a transfer nested
// in another (started from the event loop while that one waits) gets one of its own.
class TEventTransfer {
public:
    TEventTransfer() : multi_(curl_multi_init()), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
        if (!multi_ || epoll_ < 0)
            return;
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &TEventTransfer::Socket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &TEventTransfer::Timer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        ready_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(epoll_), QSocketNotifier::Read);
        QObject::connect(ready_.get(), &QSocketNotifier::activated, [this] { Ready(); });
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            timerDue_ = -1;
            Act(CURL_SOCKET_TIMEOUT, 0);
        });
    }

    ~TEventTransfer() {
        ready_.reset();
        if (multi_)
            curl_multi_cleanup(multi_);
        if (epoll_ >= 0)
            ::close(epoll_);
    }

    TEventTransfer(const TEventTransfer&) = delete;
    TEventTransfer& operator=(const TEventTransfer&) = delete;

    CURLcode Run(CURL* easy) {
        if (!multi_ || epoll_ < 0)
            return CURLE_OUT_OF_MEMORY;
        easy_ = easy;
        done_ = false;
        result_ = CURLE_OK;
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
            return CURLE_FAILED_INIT;
        // The connection starts at once, not one pass of the event loop later.
        Act(CURL_SOCKET_TIMEOUT, 0);
        WaitNear();
        if (!done_)
            loop_.exec();
        timer_.stop();
        curl_multi_remove_handle(multi_, easy_);
        easy_ = nullptr;
        // The loop also ends when the application quits.
        return done_ ? result_ : CURLE_ABORTED_BY_CALLBACK;
    }

private:
    static int Socket(CURL*, curl_socket_t s, int what, void* self, void* known) {
        auto* t = static_cast<TEventTransfer*>(self);
        epoll_event ev{};
        ev.data.fd = s;
        if (what == CURL_POLL_REMOVE) {
            // The socket may be closed already, which took it out of the set.
            epoll_ctl(t->epoll_, EPOLL_CTL_DEL, s, &ev);
            return 0;
        }
        ev.events = (what == CURL_POLL_IN || what == CURL_POLL_INOUT ? EPOLLIN : 0u) |
                    (what == CURL_POLL_OUT || what == CURL_POLL_INOUT ? EPOLLOUT : 0u);
        if (known || (epoll_ctl(t->epoll_, EPOLL_CTL_ADD, s, &ev) != 0 && errno == EEXIST))
            epoll_ctl(t->epoll_, EPOLL_CTL_MOD, s, &ev);
        if (!known)
            curl_multi_assign(t->multi_, s, t);
        return 0;
    }

    static int Timer(CURLM*, long ms, void* self) {
        auto* t = static_cast<TEventTransfer*>(self);
        if (ms < 0) {
            t->timer_.stop();
            t->timerDue_ = -1;
        } else {
            t->timer_.start(static_cast<int>(ms));
            t->timerDue_ = NowMs() + ms;
        }
        return 0;
    }

    static qint64 NowMs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    // A near peer (the router on the LAN) answers within a few milliseconds: the transfer waits for
    // it here, without a pass of the event loop for every step and a wake-up to leave it, for
    // kNearWaitMs at most; that long a wait holds the tray and the windows up less than a frame.
    // A farther peer is waited for in the event loop.
    static constexpr qint64 kNearWaitMs = 5;
    void WaitNear() {
        const qint64 end = NowMs() + kNearWaitMs;
        while (!done_) {
            const qint64 now = NowMs();
            if (now >= end)
                return;
            if (timerDue_ >= 0 && now >= timerDue_) {
                timer_.stop();
                timerDue_ = -1;
                Act(CURL_SOCKET_TIMEOUT, 0);
                continue;
            }
            const qint64 until = timerDue_ >= 0 ? std::min(end, timerDue_) : end;
            if (Ready(static_cast<int>(until - now)) < 0)
                return;
        }
    }

    // Serves the sockets that are ready, waiting for one at most Ms; the number served, or -1.
    int Ready(int ms = 0) {
        epoll_event events[8];
        const int n = epoll_wait(epoll_, events, 8, ms);
        for (int i = 0; i < n; ++i) {
            const unsigned e = events[i].events;
            Act(events[i].data.fd, ((e & (EPOLLIN | EPOLLHUP | EPOLLERR)) ? CURL_CSELECT_IN : 0) |
                                       ((e & EPOLLOUT) ? CURL_CSELECT_OUT : 0) |
                                       ((e & EPOLLERR) ? CURL_CSELECT_ERR : 0));
        }
        return n < 0 && errno != EINTR ? -1 : std::max(n, 0);
    }

    void Act(curl_socket_t s, int flags) {
        if (done_ || !easy_)
            return;
        int running = 0;
        curl_multi_socket_action(multi_, s, flags, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
            if (m->msg == CURLMSG_DONE && m->easy_handle == easy_) {
                result_ = m->data.result;
                done_ = true;
            }
        }
        if (done_) {
            timer_.stop();
            // A quit wakes the event loop: only a loop that waits for the transfer is told.
            if (loop_.isRunning())
                loop_.quit();
        }
    }

    CURLM* multi_ = nullptr;
    int epoll_ = -1;
    std::unique_ptr<QSocketNotifier> ready_;
    QTimer timer_;
    QEventLoop loop_;
    CURL* easy_ = nullptr;
    qint64 timerDue_ = -1; // when libcurl's timer runs out (NowMs), -1: not set
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
};

// The kept one goes before the application object, whose event loop its notifier and timer use.
std::unique_ptr<TEventTransfer>& Kept() {
    static std::unique_ptr<TEventTransfer> kept;
    return kept;
}
bool g_releaseAdded = false;
void ReleaseKept() {
    Kept().reset();
    g_releaseAdded = false;
}

} // namespace

CURLcode PerformServingEvents(CURL* easy) {
    if (!IsMainThread())
        return curl_easy_perform(easy);
    std::unique_ptr<TEventTransfer> transfer = std::move(Kept());
    if (!transfer) {
        transfer = std::make_unique<TEventTransfer>();
        if (!g_releaseAdded) {
            qAddPostRoutine(&ReleaseKept);
            g_releaseAdded = true;
        }
    }
    const CURLcode result = transfer->Run(easy);
    // A nested transfer gave its own back meanwhile: one is enough.
    if (!Kept())
        Kept() = std::move(transfer);
    return result;
}

} // namespace kx
