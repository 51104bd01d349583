#include "monitor/core/base/RunCaptured.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "platform/IniFile.h"
#include "platform/System.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace kx {

RunCapturedState& RunCapturedUnit() {
    return TUnitState<RunCapturedState>::Get();
}

bool RunCaptured(const QString& folder, const QString& program, const QStringList& arguments,
                 QStringList& lines) {
    const RunCapturedState& limits = RunCapturedUnit();
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    StartAtIdlePriority(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KX_TIME_LIMIT_MS"), QString::number(limits.TimeLimitMs));
    process.setProcessEnvironment(environment);

    QByteArray output;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        output += chunk.left(limits.MaxOutputBytes - output.size());
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);

    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        UserInterface().MessageBox(program + QStringLiteral(": ") + process.errorString(),
                                   QStringLiteral("RunCaptured Error"), TMsgDlgButtons::OK);
        return false;
    }
    limit.start(limits.TimeLimitMs);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    const bool stopped = process.state() != QProcess::NotRunning;
    if (stopped) {
        process.kill();
        process.waitForFinished(2000);
    }
    output += process.readAllStandardOutput().left(limits.MaxOutputBytes - output.size());

    QStringList captured = DecodeTextBytes(output).split(QLatin1Char('\n'));
    for (QString& line : captured)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!captured.isEmpty() && captured.back().isEmpty())
        captured.removeLast();
    lines += captured;
    while (!lines.isEmpty() && lines.front().trimmed().isEmpty())
        lines.removeFirst();
    if (stopped)
        lines << Language().Msg_ProgramStopped;
    return !stopped && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace kx
