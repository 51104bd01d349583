#pragma once
// Stand-ins for the clock, the time protocol peer, the desktop's window titles and the pinger.
// Each installs itself for its lifetime and records what it was asked; header-only. The clock and
// the peer are called from worker threads, so their state is guarded.

#include "platform/Ping.h"
#include "platform/SystemClock.h"
#include "platform/TimeProtocol.h"
#include "platform/WindowList.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QWaitCondition>
#include <QtEndian>

#include <deque>
#include <functional>
#include <vector>

namespace kx::test {

class FakeClock final : public TSystemClock {
public:
    explicit FakeClock(qint64 utcSeconds = 0) : now_(utcSeconds * 1000) { SetSystemClock(this); }
    ~FakeClock() override { SetSystemClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    qint64 UtcMilliseconds() override {
        QMutexLocker lock(&m_);
        return now_;
    }
    TSetClockResult SetUtcSeconds(qint64 utcSeconds) override {
        QMutexLocker lock(&m_);
        TSetClockResult r;
        if (!permitted_) {
            r.NotPermitted = true;
            r.Error = QStringLiteral("clock_settime: Operation not permitted");
            return r;
        }
        sets_.push_back(utcSeconds);
        now_ = utcSeconds * 1000;
        r.Set = true;
        return r;
    }
    void SetNow(qint64 utcSeconds) {
        QMutexLocker lock(&m_);
        now_ = utcSeconds * 1000;
    }
    void Permit(bool permitted) {
        QMutexLocker lock(&m_);
        permitted_ = permitted;
    }
    std::vector<qint64> Sets() {
        QMutexLocker lock(&m_);
        return sets_;
    }

private:
    QMutex m_;
    qint64 now_;
    bool permitted_ = true;
    std::vector<qint64> sets_;
};

// Answers every Read with four bytes of Count and the end of the stream, or with other bytes,
// raises while Fail is set, or holds each Read until Release (a name lookup that hangs); records
// the hosts. Reads run on worker threads; the destructor waits for them to leave.
class FakeTimePeer final : public TTimeProtocol {
public:
    FakeTimePeer() {
        Answer(0);
        SetTimeProtocol(this);
    }
    ~FakeTimePeer() override {
        SetTimeProtocol(nullptr);
        Release();
        QMutexLocker lock(&m_);
        for (int i = 0; i < 100 && inside_ > 0; ++i)
            left_.wait(&m_, 100);
    }
    FakeTimePeer(const FakeTimePeer&) = delete;
    FakeTimePeer& operator=(const FakeTimePeer&) = delete;

    TTimeReply Read(const QString& host, quint16 port) override {
        QMutexLocker lock(&m_);
        ++inside_;
        asked_ << host + QLatin1Char(':') + QString::number(port);
        for (int i = 0; i < 300 && hold_; ++i)
            released_.wait(&m_, 100);
        --inside_;
        left_.wakeAll();
        if (fail_)
            throw ETimeProtocolError("time server " + host.toStdString() + ": connection refused");
        return reply_;
    }
    bool CanConnect(const QString& host, quint16 port) override {
        QMutexLocker lock(&m_);
        asked_ << QStringLiteral("connect ") + host + QLatin1Char(':') + QString::number(port);
        return !fail_;
    }
    void Answer(quint32 count) {
        QByteArray bytes(4, '\0');
        qToBigEndian(count, bytes.data());
        AnswerBytes(bytes, true);
    }
    void AnswerBytes(const QByteArray& bytes, bool ended) {
        QMutexLocker lock(&m_);
        reply_ = TTimeReply{};
        reply_.Head = bytes.left(kHeadBytes);
        reply_.Size = bytes.size();
        reply_.Ended = ended;
        fail_ = false;
    }
    void Fail() {
        QMutexLocker lock(&m_);
        fail_ = true;
    }
    void Hold() {
        QMutexLocker lock(&m_);
        hold_ = true;
    }
    void Release() {
        QMutexLocker lock(&m_);
        hold_ = false;
        released_.wakeAll();
    }
    QStringList Asked() {
        QMutexLocker lock(&m_);
        return asked_;
    }

private:
    QMutex m_;
    QWaitCondition released_;
    QWaitCondition left_;
    TTimeReply reply_;
    bool fail_ = false;
    bool hold_ = false;
    int inside_ = 0;
    QStringList asked_;
};

class FakeWindowList final : public TWindowList {
public:
    explicit FakeWindowList(QStringList shown = {}) : titles(std::move(shown)) { SetWindowList(this); }
    ~FakeWindowList() override { SetWindowList(nullptr); }
    FakeWindowList(const FakeWindowList&) = delete;
    FakeWindowList& operator=(const FakeWindowList&) = delete;
    QStringList TopLevelTitles() override { return titles; }
    QStringList titles;
};

// Answers each host from Reachable (missing: unreachable); records the hosts in order.
class FakePinger final : public TPinger {
public:
    FakePinger() { SetPinger(this); }
    ~FakePinger() override { SetPinger(nullptr); }
    FakePinger(const FakePinger&) = delete;
    FakePinger& operator=(const FakePinger&) = delete;

    TPingResult Ping(const QString& host, int) override {
        QMutexLocker lock(&m_);
        pinged_ << host;
        TPingResult r;
        r.Reached = reachable_.contains(host);
        r.ByTcp = byTcp_;
        return r;
    }
    void Reach(const QStringList& hosts, bool byTcp = false) {
        QMutexLocker lock(&m_);
        reachable_ = hosts;
        byTcp_ = byTcp;
    }
    QStringList Pinged() {
        QMutexLocker lock(&m_);
        return pinged_;
    }

private:
    QMutex m_;
    QStringList reachable_;
    bool byTcp_ = false;
    QStringList pinged_;
};

} // namespace kx::test
