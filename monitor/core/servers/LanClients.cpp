#include "monitor/core/servers/LanClients.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"

#include <QHostInfo>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

namespace kx {

LanClientsState& LanClientsUnit() {
    return TUnitState<LanClientsState>::Get();
}

QHostAddress PlainClientAddress(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

TSubnet LanSubnetTowards(const QString& routerAddress) {
    const QHostAddress router(routerAddress.trimmed());
    if (router.isNull())
        return {QHostAddress(), -1};
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (!(nic.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (entry.ip().protocol() == router.protocol() && entry.prefixLength() >= 0 &&
                router.isInSubnet(entry.ip(), entry.prefixLength()))
                return {entry.ip(), entry.prefixLength()};
        }
    }
    return {QHostAddress(), -1};
}

bool IsLanClientAllowed(const QHostAddress& client, const TSubnet& lan) {
    const QHostAddress peer = PlainClientAddress(client);
    if (peer.isLoopback())
        return true;
    return !lan.first.isNull() && lan.second >= 0 && peer.isInSubnet(lan.first, lan.second);
}

TLanClients::TLanClients(QString server, QObject* parent) : QObject(parent), server_(std::move(server)) {
    connect(&recheck_, &QTimer::timeout, this, &TLanClients::Look);
}

TLanClients::~TLanClients() {
    Clear();
}

void TLanClients::Follow(const QString& routerAddress) {
    Clear();
    const LanClientsState& u = LanClientsUnit();
    {
        QMutexLocker lock(&lock_);
        intervalMs_ = u.RefusalReportIntervalMs;
        clock_ = u.MonotonicMs;
    }
    router_ = routerAddress.trimmed();
    if (router_.isEmpty())
        return;
    Look();
    recheck_.start(u.RecheckIntervalMs);
}

void TLanClients::Clear() {
    recheck_.stop();
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    ++lookup_;
    router_.clear();
    Take({QHostAddress(), -1});
}

// A router given by name keeps the LAN it had until its lookup answers.
void TLanClients::Look() {
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    const quint64 lookup = ++lookup_;
    if (!QHostAddress(router_).isNull()) {
        Take(LanSubnetTowards(router_));
        return;
    }
    lookupId_ = QHostInfo::lookupHost(router_, this, [this, lookup](const QHostInfo& info) {
        if (lookup != lookup_)
            return;
        lookupId_ = -1;
        for (const QHostAddress& a : info.addresses()) {
            const TSubnet lan = LanSubnetTowards(a.toString());
            if (!lan.first.isNull()) {
                Take(lan);
                return;
            }
        }
        Take({QHostAddress(), -1});
    });
}

void TLanClients::Take(const TSubnet& lan) {
    QMutexLocker lock(&lock_);
    lan_ = lan;
}

TSubnet TLanClients::Lan() const {
    QMutexLocker lock(&lock_);
    return lan_;
}

bool TLanClients::Allows(const QHostAddress& client) const {
    return IsLanClientAllowed(client, Lan());
}

void TLanClients::Refused(const QHostAddress& client, const QString& why) {
    QString block;
    {
        QMutexLocker lock(&lock_);
        const qint64 now = clock_ ? clock_()
                                  : std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count();
        if (reported_ && now - lastReportMs_ < intervalMs_) {
            ++unreported_;
            return;
        }
        QString reason = why;
        if (reason.isEmpty())
            reason = lan_.first.isNull() ? QStringLiteral("only this PC may connect")
                                         : QStringLiteral("it is neither this PC nor in the LAN %1/%2")
                                               .arg(lan_.first.toString())
                                               .arg(lan_.second);
        block = QStringLiteral("%1: turned away %2, %3")
                    .arg(server_, PlainClientAddress(client).toString(), reason);
        if (unreported_ > 0)
            block += QStringLiteral("\n%1: %2 further clients were turned away since the last report")
                         .arg(server_)
                         .arg(unreported_);
        reported_ = true;
        lastReportMs_ = now;
        unreported_ = 0;
    }
    Write(block);
}

// A server thread must not wait for the log's lock file: the block is written on this object's
// thread.
void TLanClients::Write(const QString& block) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, block] { Write(block); }, Qt::QueuedConnection);
        return;
    }
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {block});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: %s (%s)\n", qPrintable(block), e.what());
    }
}

} // namespace kx
