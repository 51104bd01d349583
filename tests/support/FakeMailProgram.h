#pragma once
// A stand-in for the desktop's xdg-email, first on PATH for its lifetime: it records the
// arguments it was given (one file per call) and exits with the code it was made with, or stays
// running for a while. Header-only; needs a QCoreApplication.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kx::test {

class FakeMailProgram {
public:
    // ExitCode: what every call returns; StaySeconds > 0: each call waits that long first.
    explicit FakeMailProgram(const QString& root, int exitCode = 0, int staySeconds = 0)
        : folder_(root + QStringLiteral("/fake-bin")), oldPath_(qgetenv("PATH")) {
        QDir().mkpath(folder_);
        const QByteArray script =
            "#!/bin/sh\n"
            "n=$(ls \"$0\".call-* 2>/dev/null | wc -l)\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.call-$n\"\n" +
            (staySeconds > 0 ? "sleep " + QByteArray::number(staySeconds) + " >/dev/null 2>&1\n"
                             : QByteArray()) +
            "exit " + QByteArray::number(exitCode) + "\n";
        QFile f(program());
        if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size())
            throw std::runtime_error("cannot write the fake xdg-email");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(folder_) + ':' + oldPath_);
    }
    ~FakeMailProgram() { qputenv("PATH", oldPath_); }
    FakeMailProgram(const FakeMailProgram&) = delete;
    FakeMailProgram& operator=(const FakeMailProgram&) = delete;

    QString program() const { return folder_ + QStringLiteral("/xdg-email"); }

    // The arguments of each call, in order.
    QList<QStringList> calls() const {
        QList<QStringList> all;
        for (int n = 0; QFileInfo::exists(program() + QStringLiteral(".call-") + QString::number(n)); ++n) {
            QFile f(program() + QStringLiteral(".call-") + QString::number(n));
            if (!f.open(QIODevice::ReadOnly))
                break;
            QStringList args;
            for (const QByteArray& a : f.readAll().split('\0'))
                args << QString::fromUtf8(a);
            args.removeLast(); // after the last NUL
            all << args;
        }
        return all;
    }

private:
    QString folder_;
    QByteArray oldPath_;
};

// PATH without any xdg-email for its lifetime.
class NoMailProgram {
public:
    explicit NoMailProgram(const QString& root) : oldPath_(qgetenv("PATH")) {
        QDir().mkpath(root + QStringLiteral("/empty-bin"));
        qputenv("PATH", QFile::encodeName(root + QStringLiteral("/empty-bin")));
    }
    ~NoMailProgram() { qputenv("PATH", oldPath_); }
    NoMailProgram(const NoMailProgram&) = delete;
    NoMailProgram& operator=(const NoMailProgram&) = delete;

private:
    QByteArray oldPath_;
};

} // namespace kx::test
