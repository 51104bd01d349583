#include "monitor/core/request/CurlEventLoop.h"

#include "monitor/core/request/AntiFreeze.h"
#include "monitor/core/request/CurlKept.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kx {

namespace {

using TKeptMulti = TKeptCurl<CURLM, &curl_multi_init, &curl_multi_cleanup>;

class TEventTransfer {
public:
    explicit TEventTransfer(CURL* easy) : easy_(easy) {
        multi_ = TKeptMulti::Take();
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~TEventTransfer() {
        if (!multi_)
            return;
        curl_multi_remove_handle(multi_, easy_);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
        TKeptMulti::GiveBack(multi_);
    }

    TEventTransfer(const TEventTransfer&) = delete;
    TEventTransfer& operator=(const TEventTransfer&) = delete;

    CURLcode Run() {
        if (!multi_)
            return CURLE_OUT_OF_MEMORY;
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &TEventTransfer::Socket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &TEventTransfer::Timer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
            return CURLE_FAILED_INIT;
        if (!done_)
            loop_.exec();
        // The loop also ends when the application quits.
        return done_ ? result_ : CURLE_ABORTED_BY_CALLBACK;
    }

private:
    struct TWatch {
        std::unique_ptr<QSocketNotifier> Read, Write;
    };

    static int Socket(CURL*, curl_socket_t s, int what, void* self, void*) {
        static_cast<TEventTransfer*>(self)->Watch(s, what);
        return 0;
    }

    static int Timer(CURLM*, long ms, void* self) {
        auto* t = static_cast<TEventTransfer*>(self);
        if (ms < 0)
            t->timer_.stop();
        else
            t->timer_.start(static_cast<int>(ms));
        return 0;
    }

    void Watch(curl_socket_t s, int what) {
        TWatch& w = watches_[s];
        // A notifier may be the one whose signal is being served: it is only switched off here
        // and goes with the transfer.
        Set(w.Read, s, what == CURL_POLL_IN || what == CURL_POLL_INOUT, QSocketNotifier::Read,
            CURL_CSELECT_IN);
        Set(w.Write, s, what == CURL_POLL_OUT || what == CURL_POLL_INOUT, QSocketNotifier::Write,
            CURL_CSELECT_OUT);
        if (what == CURL_POLL_REMOVE)
            watches_.erase(s);
    }

    void Set(std::unique_ptr<QSocketNotifier>& n, curl_socket_t s, bool wanted, QSocketNotifier::Type type,
             int flag) {
        if (!wanted) {
            if (n) {
                n->setEnabled(false);
                retired_.push_back(std::move(n));
            }
            return;
        }
        if (n) {
            n->setEnabled(true);
            return;
        }
        n = std::make_unique<QSocketNotifier>(static_cast<qintptr>(s), type);
        QObject::connect(n.get(), &QSocketNotifier::activated, [this, s, flag] { Act(s, flag); });
    }

    void Act(curl_socket_t s, int flags) {
        if (done_)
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
            loop_.quit();
        }
    }

    CURL* easy_;
    CURLM* multi_ = nullptr;
    QEventLoop loop_;
    QTimer timer_;
    std::map<curl_socket_t, TWatch> watches_;
    std::vector<std::unique_ptr<QSocketNotifier>> retired_;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
};

} // namespace

CURLcode PerformServingEvents(CURL* easy) {
    if (!IsMainThread())
        return curl_easy_perform(easy);
    return TEventTransfer(easy).Run();
}

} // namespace kx
