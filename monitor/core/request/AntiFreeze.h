#pragma once
// Blocking calls that keep the monitor responsive. A call made on the main thread runs its work
// on another thread and waits in a local event loop, so timers, the tray menu and commands from
// other copies are served meanwhile (and may start further, nested calls); a call made on any
// other thread simply blocks. Work must bound itself (time-outs of its own): the wait ends when
// the work ends.

#include <QString>
#include <QThread>

#include <functional>
#include <mutex>

class QObject;

namespace kx {

// True on the thread of the application object.
bool IsMainThread();

// Runs Work to its end and rethrows what it raised. On the main thread Work runs on one of a few
// long-lived threads: one when calls come one at a time, another for a call nested in a wait.
void RunServingEvents(const std::function<void()>& work);

// Waits Ms milliseconds while the event loop serves timers, sockets and sound output (user input
// waits), so that a sound can play or a clipboard manager take its text. Without an application
// object it returns at once.
void WaitServingEvents(int ms);

// A long-lived thread with an event loop for one client: its jobs run one at a time, in the order
// they were handed in, so a second call waits behind the first without disturbing it. Objects a
// job creates live on this thread.
class TWorkerThread {
public:
    explicit TWorkerThread(const QString& name);
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Runs Job on the worker, after the jobs handed in before it, and blocks until it has run;
    // rethrows what it raised. Starts the thread on first use.
    void Run(const std::function<void()>& job);

    // Runs Cleanup on the worker (to release what jobs created there), then ends the thread.
    void Stop(const std::function<void()>& cleanup);

private:
    QString name_;
    std::mutex lock_;
    QThread thread_;
    QObject* context_ = nullptr;
};

} // namespace kx
