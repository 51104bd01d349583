#include "tools/setup-builder/ArchiveBuilder.h"

#include "setup/core/ExtraResFormat.h"
#include "setup/core/InstallFiles.h"
#include "setup/core/Streams.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::setup {

namespace {

std::runtime_error Error(const QString& text) {
    return std::runtime_error(text.toStdString());
}

std::runtime_error SystemError(const QString& what) {
    return Error(what + QStringLiteral(": ") + SystemErrorText(errno));
}

void CopyFileInto(const QString& source, int out) {
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw SystemError(QStringLiteral("cannot open ") + source);
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        ::close(in);
        throw SystemError(QStringLiteral("cannot read ") + source);
    }
    qint64 left = st.st_size;
    loff_t offset = 0;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(in);
            throw SystemError(QStringLiteral("cannot copy ") + source);
        }
        left -= n;
    }
    ::close(in);
}

} // namespace

void BuildSetupArchive(const TArchivePlan& plan) {
    if (!plan.List.AutoStart.isEmpty() && !IsPlainFileName(plan.List.AutoStart))
        throw Error(
            QStringLiteral("the file to start, \"%1\", is no plain file name").arg(plan.List.AutoStart));

    std::vector<extrares::TEntrySource> entries;
    TListFileValues list = plan.List;
    list.Files.clear();
    QSet<QString> names{QString::fromLatin1(ListFileEntryName)};
    for (int i = 0; i < plan.Inputs.size(); ++i) {
        const QFileInfo info(plan.Inputs[i]);
        if (!info.isFile())
            throw Error(QStringLiteral("%1 is not a file").arg(plan.Inputs[i]));
        const QString name = info.fileName();
        if (!IsPlainFileName(name))
            throw Error(QStringLiteral("%1: the name cannot be installed").arg(plan.Inputs[i]));
        if (names.contains(name))
            throw Error(QStringLiteral("%1: a second file of this name").arg(plan.Inputs[i]));
        names.insert(name);
        list.Files << plan.Inputs[i];
        entries.push_back({i + 1, QFile::encodeName(name), QByteArray(), info.absoluteFilePath()});
    }

    QTemporaryDir work;
    if (!work.isValid())
        throw Error(QStringLiteral("cannot create a temporary folder"));
    const QString listFile = work.filePath(QString::fromLatin1(ListFileEntryName));
    WriteListFile(listFile, list);
    entries.insert(entries.begin(), {0, QByteArray(ListFileEntryName), QByteArray(), listFile});

    const QString outDir = QFileInfo(plan.Output).absolutePath();
    QByteArray temp = QFile::encodeName(outDir) + "/.~kx-setup-XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
        throw SystemError(QStringLiteral("cannot create a file in ") + outDir);
    try {
        CopyFileInto(plan.SetupProgram, out);
        extrares::AppendExtraResBlock(out, entries);
        if (::fchmod(out, 0755) != 0 || ::fsync(out) != 0)
            throw SystemError(QStringLiteral("cannot finish ") + plan.Output);
        if (::rename(temp.constData(), QFile::encodeName(plan.Output).constData()) != 0)
            throw SystemError(QStringLiteral("cannot write ") + plan.Output);
    } catch (...) {
        ::close(out);
        ::unlink(temp.constData());
        throw;
    }
    ::close(out);
}

} // namespace kx::setup
