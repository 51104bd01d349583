#include "monitor/core/request/AntiFreeze.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <thread>

namespace kx {

namespace {

// The end of one piece of work, seen from the thread that waits for it.
class TCompletion {
public:
    void Finish(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(m_);
        error_ = std::move(error);
        done_ = true;
        if (loop_)
            QMetaObject::invokeMethod(loop_, "quit", Qt::QueuedConnection);
        cv_.notify_all();
    }

    void Wait() {
        if (IsMainThread()) {
            QEventLoop loop;
            {
                std::lock_guard<std::mutex> lock(m_);
                if (done_)
                    return;
                loop_ = &loop;
            }
            loop.exec();
            std::unique_lock<std::mutex> lock(m_);
            loop_ = nullptr;
            // The loop also ends when the application quits; then wait without serving events.
            cv_.wait(lock, [this] { return done_; });
            return;
        }
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return done_; });
    }

    void Rethrow() const {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    QEventLoop* loop_ = nullptr;
    std::exception_ptr error_;
};

void RunInto(const std::function<void()>& work, TCompletion& completion) {
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    completion.Finish(std::move(error));
}

// The threads that RunServingEvents hands its work to. They live as long as the process, so a
// call costs no thread start; a call made while every thread is busy (a nested call, started
// from the event loop while another one waits) gets a thread of its own, so that it never waits
// behind the call it interrupted.
class TServingWorkers {
public:
    static TServingWorkers& Instance() {
        // Never destroyed: idle threads wait here until the process ends.
        static auto* workers = new TServingWorkers;
        return *workers;
    }

    void Start(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(m_);
        jobs_.push_back(std::move(job));
        if (idle_ > 0) {
            --idle_; // that one takes it
            cv_.notify_one();
        } else {
            std::thread([this] { Serve(); }).detach();
        }
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return !jobs_.empty(); });
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            ++idle_;
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    int idle_ = 0; // threads waiting that no job has been promised to
};

} // namespace

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunServingEvents(const std::function<void()>& work) {
    if (!IsMainThread()) {
        work();
        return;
    }
    // Shared with the worker, which may still be leaving Finish when the wait is over.
    auto completion = std::make_shared<TCompletion>();
    TServingWorkers::Instance().Start([&work, completion] { RunInto(work, *completion); });
    completion->Wait();
    completion->Rethrow();
}

TWorkerThread::TWorkerThread(const QString& name) : name_(name) {}

TWorkerThread::~TWorkerThread() {
    Stop([] {});
}

void TWorkerThread::Run(const std::function<void()>& job) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!context_) {
            context_ = new QObject;
            context_->moveToThread(&thread_);
            QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
            thread_.setObjectName(name_);
            thread_.start();
        }
    }
    if (QThread::currentThread() == &thread_) {
        job();
        return;
    }
    auto completion = std::make_shared<TCompletion>();
    QMetaObject::invokeMethod(
        context_, [job, completion] { RunInto(job, *completion); }, Qt::QueuedConnection);
    completion->Wait();
    completion->Rethrow();
}

void TWorkerThread::Stop(const std::function<void()>& cleanup) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!context_)
        return;
    if (thread_.isRunning()) {
        QMetaObject::invokeMethod(
            context_,
            [&cleanup] {
                try {
                    cleanup();
                } catch (...) {
                    // Nothing is left to tell at the end of the program.
                }
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    context_ = nullptr; // deleted on its thread when that ended
}

void WaitServingEvents(int ms) {
    if (ms <= 0 || !QCoreApplication::instance())
        return;
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    // A nested loop that quits early must not cut the wait short.
    while (!deadline.hasExpired()) {
        QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 1), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace kx
