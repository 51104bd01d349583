// A second copy of the monitor that writes event log blocks into the program folder given as its
// argument until it is killed (or a minute has passed). It prints "ready" after its first block.
//
// With "hold <log name>" it stops inside a write instead, as a copy does that is killed there:
// it holds the log's lock and a temporary file of the replacement, prints "ready" and waits.

#include "monitor/core/logs/EventLog.h"
#include "platform/FileIO.h"
#include "platform/ProgramPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

int HoldInsideAWrite(const QString& folder, const QString& logName) {
    kx::TLockFile lock(folder + QStringLiteral("/") + logName + QStringLiteral(".lock"));
    QString error;
    if (lock.TryLock(error) != kx::TLockFile::TResult::Locked) {
        std::fprintf(stderr, "eventlog_writer: no lock: %s\n", qPrintable(error));
        return 1;
    }
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray temp;
    if (dir < 0 || kx::CreateTempFileAt(dir, "." + QFile::encodeName(logName) + ".", temp) < 0) {
        std::fprintf(stderr, "eventlog_writer: no temporary file\n");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && !(argc == 4 && QByteArray(argv[2]) == "hold")) {
        std::fprintf(stderr, "usage: eventlog_writer <program folder> [hold <log name>]\n");
        return 2;
    }
    if (argc == 4)
        return HoldInsideAWrite(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[3]));
    kx::OverrideProgramPath(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Kestrix"));
    QElapsedTimer clock;
    clock.start();
    for (int block = 0; block < 1000000 && clock.elapsed() < 60000; ++block) {
        // Bodies of 1 to 40 lines, so that the trim cuts at every place of a block.
        const int lines = 1 + (block * 7) % 40;
        QStringList body;
        for (int k = 1; k <= lines; ++k)
            body << QStringLiteral("line %1 of %2 in block %3").arg(k).arg(lines).arg(block);
        body << QStringLiteral("end of block %1").arg(block);
        kx::AppendEventLogBlock(QStringLiteral("Actions from:"), body);
        if (block == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    return 0;
}
