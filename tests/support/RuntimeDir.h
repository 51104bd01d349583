#pragma once
// XDG_RUNTIME_DIR pointed at a private folder for the lifetime of the object, so that the
// sockets and locks between running copies stay inside a test. Header-only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace kx::test {

class ScopedRuntimeDir {
public:
    explicit ScopedRuntimeDir(const QString& folder) : old_(qgetenv("XDG_RUNTIME_DIR")), folder_(folder) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    }
    ~ScopedRuntimeDir() {
        if (old_.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", old_);
    }
    ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
    ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

    const QString& folder() const { return folder_; }

private:
    QByteArray old_;
    QString folder_;
};

} // namespace kx::test
