// Two real Kestrix copies (offscreen): the first polls the router simulator and serves its status
// proxy; the second uses the first's proxy as its router, shows the same state and switches its
// own proxy off.

#include "common/SharedRoutines.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/core/MonitorSetup.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx::test {

namespace {

// Port 0 lets the system choose a free port. The probe closes on return, so the number is not
// reserved and is meant to be used soon.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One copy with a home, settings store, runtime folder and program folder of its own.
struct Copy {
    // env has to be the first member: members are built in this order, and home, config and tmp
    // read the variables that TempEnv has set. It is also destroyed last, after the process.
    std::unique_ptr<TempEnv> env = std::make_unique<TempEnv>();
    QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME"), tmp = qgetenv("TMPDIR");
    QString program;
    QProcess process;

    Copy() {
        program = InstallKestrix(*env);
        QDir().mkpath(env->path(QStringLiteral("run")));
        // XDG_RUNTIME_DIR must be open to its owner alone; hence mode 0700.
        QFile::setPermissions(env->path(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~Copy() {
        // The program must be gone before env goes, since it works in that folder.
        process.kill();
        process.waitForFinished(5000);
    }

    // Runs F with this copy's settings store as the test's.
    template <class F> auto InStore(F&& f) {
        // The variables belong to the whole test process, and building a second Copy has changed
        // them. Restore puts the old values back when f has returned or thrown.
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
        struct Restore {
            QByteArray h, c;
            ~Restore() {
                qputenv("HOME", h);
                qputenv("XDG_CONFIG_HOME", c);
            }
        } restore{oldHome, oldConfig};
        return f();
    }

    // Goes before Start, so the program finds its settings at launch. routerPort may be another
    // copy's proxy.
    void Seed(int routerPort, int proxyPort) {
        InStore([&] {
            SeedMonitorSettings(routerPort);
            TRegistry reg;
            reg.OpenKey(ProductSubKey(QLatin1String(keys::StatusProxy)), true);
            reg.WriteString(QStringLiteral("Port"), QString::number(proxyPort));
            reg.WriteBool(QStringLiteral("Active"), true);
        });
    }

    void Start() {
        // The test's own variables are the base; those that tell the copies apart are then
        // replaced. With the offscreen platform no display is needed.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(home));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromLocal8Bit(config));
        e.insert(QStringLiteral("TMPDIR"), QString::fromLocal8Bit(tmp));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), env->path(QStringLiteral("run")));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(e);
        process.setWorkingDirectory(env->root());
        process.start(program, {});
    }

    // Gives strings and integers as text. A missing key or another type gives an empty string, so
    // a polling caller simply asks again. The store is opened anew on each call, to see what the
    // running program has written since.
    QString Value(const QString& key, const QString& name) {
        return InStore([&] {
            TRegistry reg;
            if (!reg.OpenKey(key, false))
                return QString();
            switch (reg.GetDataType(name)) {
            case RegDataType::String:
                return reg.ReadString(name);
            case RegDataType::Integer:
                return QString::number(reg.ReadInteger(name));
            default:
                return QString();
            }
        });
    }
    QString Published(const QString& name) { return Value(QString::fromLatin1(ProductKey), name); }
    QString ProxyActive() {
        return Value(ProductSubKey(QLatin1String(keys::StatusProxy)), QStringLiteral("Active"));
    }
};

// The condition is tested before the deadline, so it runs at least once. Its own duration comes on
// top of ms.
bool WaitUntil(const std::function<bool()>& condition, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

TEST(StatusProxyCopies, TheSecondCopyReadsTheFirstsStateAndServesNoProxy) {
    auto sim = StartDefaultRouter();
    Copy first, second;
    const quint16 firstProxy = FreePort();
    first.Seed(sim->port(), firstProxy);
    const quint16 secondProxy = FreePort();
    // The first copy's proxy port is seeded as the second copy's router port, which puts the two
    // in a chain: simulator, first, second.
    second.Seed(firstProxy, secondProxy);
    ASSERT_FALSE(first.program.isEmpty());
    ASSERT_FALSE(second.program.isEmpty());

    first.Start();
    ASSERT_TRUE(first.process.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil(
        [&] { return first.Published(QStringLiteral("Status")) == QLatin1String("online"); }, 30000))
        << first.process.readAllStandardError().toStdString();
    const QString wanIp = first.Published(QStringLiteral("CurrentIP"));
    const PlainAnswer page = PlainGet(firstProxy, "/status.htm");
    ASSERT_EQ(page.status, 200);
    ASSERT_TRUE(page.body.startsWith("<!-- StatusProxy -->\r\n"));

    second.Start();
    ASSERT_TRUE(second.process.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return second.ProxyActive() == QLatin1String("0"); }, 30000))
        << second.process.readAllStandardError().toStdString();
    // Its own proxy stops at once, while the message about it waits for the user.
    const auto closed = [](quint16 port) {
        // A refused connection and one that gets no answer within a second both count as closed.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return !probe.waitForConnected(1000);
    };
    EXPECT_TRUE(WaitUntil([&] { return closed(secondProxy); }, 10000));
    EXPECT_EQ(first.ProxyActive(), QStringLiteral("1"));

    // Started again (the message confirmed), it shows the first copy's state and serves no proxy.
    second.process.kill();
    // The kill leaves the program no chance to save anything, so the restart depends on the "0"
    // already in the store.
    second.process.waitForFinished(5000);
    second.Start();
    ASSERT_TRUE(second.process.waitForStarted(10000));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return second.Published(QStringLiteral("Status")) == QLatin1String("online") &&
                   second.Published(QStringLiteral("CurrentIP")) == wanIp;
        },
        30000));
    EXPECT_TRUE(closed(secondProxy));
    // The store keeps its values after a crash, so the two processes are checked as well.
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_EQ(second.process.state(), QProcess::Running);
}

} // namespace kx::test
