#include "monitor/core/app/EndSignals.h"

#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/tray/TrayIcon.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kx {

namespace {

int g_wakeFds[2] = {-1, -1};

extern "C" void OnEndSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // Async-signal-safe; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(g_wakeFds[0], &byte, 1);
    errno = saved;
}

} // namespace

void InstallEndSignals() {
    if (g_wakeFds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_wakeFds) != 0)
        throw std::runtime_error(std::string("cannot route the end signals: ") + std::strerror(errno));
    auto* notifier = new QSocketNotifier(g_wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        notifier->setEnabled(false);
        bool ended = false;
        RunGuarded(QStringLiteral("TSettings"), [&ended] {
            EndMonitor(false);
            ended = true;
        });
        if (!ended) // the clean-up failed; the end must not
            TrayIconUnit().EndProcess();
    });
    struct sigaction action {};
    action.sa_handler = &OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

} // namespace kx
