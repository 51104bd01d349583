/*
 * Answers questions about the process, its files and its network through Linux system calls and
 * the kernel's route table, and lowers the priority of child processes. The functions keep no
 * state between calls. The file checks share one rule set, while the address lookup first picks
 * the interface of the default route and then lists that interface's IPv4 addresses. Failures come
 * back as false or an empty result, without a reason.
 */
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
    // The result can be ignored because the check below looks at what is really there.
    QDir().mkpath(path);
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat does not follow a final symbolic link, so a link to a folder is refused here.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Mode 0755 leaves 0055 under the mask and is tightened to 0700; a folder already at 0700 is
    // not touched.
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
    // Group write is accepted only for the process's own effective group: 0664 passes with that
    // group and fails with another.
    return !(st.st_mode & S_IWGRP) || st.st_gid == ::getegid();
}
} // namespace

bool IsPrivateFolder(const QString& path) {
    return OwnAndClosed(path, true);
}

bool IsOwnFile(const QString& path) {
    return OwnAndClosed(path, false);
}

// Returns the default route with the lowest metric, the earlier line on a tie, or an empty string
// if none is up.
QString DefaultRouteInterface(const QByteArray& routeTable) {
    constexpr uint kRouteUp = 0x1; // RTF_UP
    QString best;
    qlonglong bestMetric = 0;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 8)
            continue;
        bool flagsOk = false, metricOk = false;
        const uint flags = f[3].toUInt(&flagsOk, 16);
        const qlonglong metric = f[6].toLongLong(&metricOk);
        // Destination and mask both zero mark a default route. Flags are hexadecimal: 0003 has the
        // up bit set, 0002 does not.
        if (f[1] != "00000000" || f[7] != "00000000" || !flagsOk || !metricOk || !(flags & kRouteUp))
            continue;
        // The empty name marks the first match; without that test the initial metric of 0 would
        // beat every real one.
        if (best.isEmpty() || metric < bestMetric) {
            best = QString::fromLocal8Bit(f[0]);
            bestMetric = metric;
        }
    }
    return best;
}

QStringList DefaultRouteIPv4Addresses() {
    QStringList addresses;
    QFile table(QStringLiteral("/proc/net/route"));
    if (!table.open(QIODevice::ReadOnly))
        return addresses;
    const QByteArray name = DefaultRouteInterface(table.read(1024 * 1024)).toLocal8Bit();
    if (name.isEmpty())
        return addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come first.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK) || name != i->ifa_name)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const quint32 host = ntohl(in->sin_addr.s_addr);
        if ((host >> 24) == 127 || (host >> 16) == 0xA9FE) // loopback, link-local 169.254/16
            continue;
        char text[INET_ADDRSTRLEN] = {};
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

// Call this before starting the process, since the modifier runs during the start. The 0 means the
// calling process, here the child, and 19 is the weakest nice value.
void StartAtIdlePriority(QProcess& process) {
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([] { ::setpriority(PRIO_PROCESS, 0, 19); });
}

} // namespace kx
