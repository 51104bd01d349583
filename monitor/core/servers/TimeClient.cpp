#include "monitor/core/servers/TimeClient.h"

#include "monitor/core/base/UnitState.h"
#include "monitor/core/request/AntiFreeze.h"
#include "platform/SystemClock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

namespace kx {

namespace {

constexpr qint64 kSeconds1900To1970 = 2208988800LL;
constexpr qint64 kEra = 1LL << 32;

QString Where(const QString& host, quint16 port) {
    return QStringLiteral("time server %1:%2").arg(host).arg(port);
}

QString UtcText(qint64 utcSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
           QStringLiteral(" UTC");
}

// "4 bytes (83 aa 7e 80)"; "at least" while the stream went on, "…" where the dump is cut.
QString SentText(const TTimeReply& reply) {
    if (reply.Size == 0)
        return QStringLiteral("nothing");
    const QString bytes = QString::fromLatin1(reply.Head.toHex(' '));
    const QString cut = reply.Size > reply.Head.size() ? QStringLiteral(" …") : QString();
    const QString count = (reply.Size > 4 && !reply.Ended ? QStringLiteral("at least ") : QString()) +
                          QString::number(reply.Size) +
                          (reply.Size == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    return count + QStringLiteral(" (") + bytes + cut + u')';
}

TTimeAnswer Refused(QString why) {
    TTimeAnswer a;
    a.Kind = TTimeAnswer::TKind::Refused;
    a.Why = std::move(why);
    return a;
}

TTimeAnswer NoAnswer(QString why) {
    TTimeAnswer a;
    a.Kind = TTimeAnswer::TKind::NoAnswer;
    a.Why = std::move(why);
    return a;
}

TTimeAnswer Judge(const QString& where, const TTimeReply& reply, qint64 now, qint64 earliest) {
    const QString sent = SentText(reply);
    if (!reply.Error.isEmpty())
        return Refused(QStringLiteral("%1: the connection broke off (%2) after it sent %3")
                           .arg(where, reply.Error, sent));
    if (reply.Size == 0 && !reply.Ended)
        return NoAnswer(
            QStringLiteral("%1 sent nothing within %2 ms").arg(where).arg(TTimeProtocol::kReadTimeoutMs));
    if (reply.Size != 4 || !reply.Ended) {
        QString end;
        if (reply.Size <= 4)
            end = reply.Ended
                      ? QStringLiteral(" and then closed")
                      : QStringLiteral(" and did not close within %1 ms").arg(TTimeProtocol::kReadTimeoutMs);
        return Refused(QStringLiteral("%1 sent %2%3; the time is 4 bytes and then the end of the connection")
                           .arg(where, sent, end));
    }
    const quint32 count = qFromBigEndian<quint32>(reply.Head.constData());
    TTimeAnswer a;
    a.ServerUtcSeconds = TimeCountToUtcSeconds(count, std::max(now, earliest));
    if (count == 0) {
        a.Kind = TTimeAnswer::TKind::ZeroCount;
        a.Why = QStringLiteral("%1 sent 0, which is no time").arg(where);
        return a;
    }
    if (a.ServerUtcSeconds <= earliest)
        return Refused(QStringLiteral("%1 sent %2, which reads as %3, before this program was built (%4)")
                           .arg(where, sent, UtcText(a.ServerUtcSeconds), UtcText(earliest)));
    const qint64 step = a.ServerUtcSeconds - now;
    // A clock before the build date is wrong anyway (a flat battery); any later time is better.
    if (now > earliest && qAbs(step) > kMaxClockStepSeconds) {
        a.Kind = TTimeAnswer::TKind::BigStep;
        const qint64 hours = qAbs(step) / 3600;
        const QString away =
            hours >= 48 ? QStringLiteral("%1 days").arg(hours / 24) : QStringLiteral("%1 hours").arg(hours);
        a.Why =
            QStringLiteral("%1 sent %2, which reads as %3, %4 %5 this PC's clock (%6); a step of more than "
                           "a day is taken only from \"Synchronise now\"")
                .arg(where, sent, UtcText(a.ServerUtcSeconds), away,
                     step > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind"), UtcText(now));
        return a;
    }
    a.Kind = TTimeAnswer::TKind::Time;
    return a;
}

// One transfer and its verdict, on whatever thread calls it; the clock is read after the transfer.
TTimeAnswer AskNow(const QString& host, quint16 port, qint64 earliest) {
    try {
        const TTimeReply reply = TimeProtocol().Read(host, port);
        return Judge(Where(host, port), reply, NowUtcSeconds(), earliest);
    } catch (const std::exception& e) {
        return NoAnswer(QString::fromUtf8(e.what()));
    }
}

// Receives on the main thread what the transfer threads bring; it lives as long as the process,
// so that a thread that ends after the application object still has somewhere to post.
QObject* AnswerRelay() {
    static QObject* relay = [] {
        auto* o = new QObject;
        o->moveToThread(QCoreApplication::instance()->thread());
        return o;
    }();
    return relay;
}

} // namespace

TimeClientState::TimeClientState() : EarliestUtcSeconds(BuildUtcSeconds()) {}

TimeClientState& TimeClientUnit() {
    return TUnitState<TimeClientState>::Get();
}

qint64 BuildUtcSeconds() {
    // The compiler's date of this file, "Jan  4 2027"; no later than the program's build.
    const QDate date =
        QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    return QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

qint64 TimeCountToUtcSeconds(quint32 count, qint64 nowUtcSeconds) {
    const qint64 now1900 = nowUtcSeconds + kSeconds1900To1970;
    const qint64 c = static_cast<qint64>(count);
    // The era whose start puts the count nearest to now; none before 1900.
    qint64 era = (now1900 - c + kEra / 2);
    era = era < 0 ? 0 : era / kEra;
    return era * kEra + c - kSeconds1900To1970;
}

qint64 NowUtcSeconds() {
    return SystemClock().UtcMilliseconds() / 1000;
}

QString TimeText(qint64 utcSeconds, const QString& format) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds).toLocalTime().toString(format);
}

void TIdTime::AskAsync(std::function<void(const TTimeAnswer&)> done) const {
    const QString host = Host.trimmed();
    const quint16 port = Port;
    const qint64 earliest = TimeClientUnit().EarliestUtcSeconds;
    if (!IsMainThread()) {
        done(AskNow(host, port, earliest));
        return;
    }
    // Touched on the main thread only: the first of the answer and the deadline wins.
    struct TPending {
        std::function<void(const TTimeAnswer&)> done;
        void Finish(const TTimeAnswer& answer) {
            if (!done)
                return;
            const auto call = std::move(done);
            done = nullptr;
            call(answer);
        }
    };
    auto pending = std::make_shared<TPending>();
    pending->done = std::move(done);
    QObject* relay = AnswerRelay();
    QTimer::singleShot(TTimeProtocol::kTransferTimeoutMs, relay, [pending, host, port] {
        pending->Finish(NoAnswer(QStringLiteral("%1: no answer within %2 ms (connect and read)")
                                     .arg(Where(host, port))
                                     .arg(TTimeProtocol::kTransferTimeoutMs)));
    });
    // A name lookup that hangs keeps only this thread; the answer it brings late is dropped.
    std::thread([pending, host, port, earliest, relay] {
        const TTimeAnswer answer = AskNow(host, port, earliest);
        QMetaObject::invokeMethod(
            relay, [pending, answer] { pending->Finish(answer); }, Qt::QueuedConnection);
    }).detach();
}

TTimeAnswer TIdTime::Ask() const {
    struct TWait {
        std::optional<TTimeAnswer> answer;
        QPointer<QEventLoop> loop;
    };
    auto wait = std::make_shared<TWait>();
    AskAsync([wait](const TTimeAnswer& a) {
        wait->answer = a;
        if (wait->loop)
            wait->loop->quit();
    });
    if (!wait->answer) {
        QEventLoop loop;
        wait->loop = &loop;
        loop.exec();
    }
    // The loop also ends when the program quits.
    return wait->answer ? *wait->answer
                        : NoAnswer(QStringLiteral("%1: the program ended while it waited")
                                       .arg(Where(Host.trimmed(), Port)));
}

TTimeSyncResult SetClockFrom(const TTimeAnswer& answer) {
    TTimeSyncResult result;
    result.ServerUtcSeconds = answer.ServerUtcSeconds;
    if (answer.Kind == TTimeAnswer::TKind::ZeroCount) {
        result.ZeroCount = true;
        return result;
    }
    if (answer.Kind != TTimeAnswer::TKind::Time && answer.Kind != TTimeAnswer::TKind::BigStep) {
        result.Error = answer.Why;
        return result;
    }
    const TSetClockResult set = SystemClock().SetUtcSeconds(answer.ServerUtcSeconds);
    result.Set = set.Set;
    result.NotPermitted = set.NotPermitted;
    result.Error = set.Error;
    return result;
}

bool TIdTime::Connect() const {
    bool connected = false;
    const QString host = Host.trimmed();
    RunServingEvents([&] { connected = TimeProtocol().CanConnect(host, Port); });
    return connected;
}

} // namespace kx
