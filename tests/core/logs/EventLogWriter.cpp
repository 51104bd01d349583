// A second copy of the monitor that writes event log blocks into the program folder given as its
// argument until it is killed (or a minute has passed). It prints "ready" after its first block.

#include "monitor/core/logs/EventLog.h"
#include "platform/ProgramPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: eventlog_writer <program folder>\n");
        return 2;
    }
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
