#pragma once
// Writes that fail while a guard lives: a read-only folder, or a file size limit that stands in
// for a full disk (root ignores permission bits, but not the limit). Under the limit every
// regular file of the process stops growing past 16 bytes: print nothing to a file meanwhile.
// Header-only.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace kx::test {

enum class Fault { ReadOnlyFolder, FileSizeLimit };

class FaultGuard {
public:
    FaultGuard(Fault fault, const QString& folder) : fault_(fault), folder_(QFile::encodeName(folder)) {
        if (fault_ == Fault::ReadOnlyFolder) {
            ok_ = ::chmod(folder_.constData(), 0555) == 0;
        } else if (::getrlimit(RLIMIT_FSIZE, &oldLimit_) == 0) {
            oldHandler_ = std::signal(SIGXFSZ, SIG_IGN); // get EFBIG instead of being killed
            rlimit small = oldLimit_;
            small.rlim_cur = 16;
            ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
            if (!ok_)
                std::signal(SIGXFSZ, oldHandler_);
        }
    }
    ~FaultGuard() {
        if (fault_ == Fault::ReadOnlyFolder) {
            ::chmod(folder_.constData(), 0755);
        } else if (ok_) {
            ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
            std::signal(SIGXFSZ, oldHandler_);
        }
    }
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;
    bool ok() const { return ok_; }

private:
    Fault fault_;
    QByteArray folder_;
    bool ok_ = false;
    rlimit oldLimit_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

} // namespace kx::test
