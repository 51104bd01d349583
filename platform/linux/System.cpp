#include "platform/System.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

bool RunningAsSuperuser() {
    return ::geteuid() == 0;
}

qint64 CurrentProcessId() {
    return static_cast<qint64>(::getpid());
}

bool MakePrivateFolder(const QString& path) {
    QDir().mkpath(path);
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

namespace {
bool OwnAndClosed(const QString& path, bool folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH))
        return false;
    return !(st.st_mode & S_IWGRP) || st.st_gid == ::getegid();
}
} // namespace

bool IsPrivateFolder(const QString& path) {
    return OwnAndClosed(path, true);
}

bool IsOwnFile(const QString& path) {
    return OwnAndClosed(path, false);
}

QStringList IPv4AddressesUp() {
    QStringList addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            addresses << QString::fromLatin1(text);
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace kx

#include <QProcess>

#include <sys/resource.h>

namespace kx {

void StartAtIdlePriority(QProcess& process) {
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([] { ::setpriority(PRIO_PROCESS, 0, 19); });
}

} // namespace kx
