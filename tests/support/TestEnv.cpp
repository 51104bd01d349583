#include "tests/support/TestEnv.h"

#include "platform/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kx::test {

TempEnv::TempEnv()
    : oldHome_(qgetenv("HOME")), oldXdg_(qgetenv("XDG_CONFIG_HOME")), oldTmp_(qgetenv("TMPDIR")),
      oldData_(qgetenv("XDG_DATA_HOME")) {
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder for the test");
    QDir(dir_.path()).mkpath(QStringLiteral("home/.config"));
    QDir(dir_.path()).mkpath(QStringLiteral("program"));
    QDir(dir_.path()).mkpath(QStringLiteral("tmp"));
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home/.config"))));
    qputenv("TMPDIR", QFile::encodeName(path(QStringLiteral("tmp"))));
    qunsetenv("XDG_DATA_HOME");
    OverrideProgramPath(programFolder() + QStringLiteral("Kestrix"));
}

static void restore(const char* name, const QByteArray& value) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

TempEnv::~TempEnv() {
    OverrideProgramPath(QString());
    restore("HOME", oldHome_);
    restore("XDG_CONFIG_HOME", oldXdg_);
    restore("TMPDIR", oldTmp_);
    restore("XDG_DATA_HOME", oldData_);
}

QString TempEnv::root() const {
    return dir_.path();
}

QString TempEnv::programFolder() const {
    return path(QStringLiteral("program")) + QLatin1Char('/');
}

QString TempEnv::path(const QString& relative) const {
    return dir_.path() + QLatin1Char('/') + relative;
}

QString TempEnv::writeFile(const QString& relative, const QByteArray& data) const {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write test file " + full.toStdString());
    return full;
}

QByteArray TempEnv::readFile(const QString& fullPath) {
    QFile f(fullPath);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace kx::test
