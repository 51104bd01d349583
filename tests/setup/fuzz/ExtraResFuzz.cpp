// Fuzz target of the container reader, read in every mode. An input whose first byte is odd is
// the whole program file; otherwise the rest is a body that gets a correct frame, so that the
// mutations reach the entry headers behind the SHA-1 check.

#include "setup/core/ExtraResFormat.h"
#include "setup/core/ExtraResManager.h"
#include "setup/core/InstallFiles.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("extrares", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    bool written = false;
    if (size > 0 && (data[0] & 1) == 0) {
        try {
            kx::extrares::TExtraResBlockWriter writer(fd);
            writer.WriteBody(data + 1, static_cast<qint64>(size - 1));
            writer.Finish();
            written = true;
        } catch (const std::exception&) {
        }
    } else {
        written = ::write(fd, data, size) == static_cast<ssize_t>(size);
    }
    if (!written) {
        ::close(fd);
        return 0;
    }
    const QString path = QStringLiteral("/proc/self/fd/") + QString::number(fd);
    try {
        kx::TExtraResInfo info;
        QString problem;
        if (kx::TExtraResManager::IsExtraResFile(path, &info, &problem)) {
            for (const bool readOnly : {true, false}) {
                kx::TExtraResManager m;
                m.TempOptions().SetUseTempFiles(false);
                m.LoadFromFile(path, readOnly);
                kx::TExtraResources& list = m.Resources();
                for (int i = 0; i < list.Count(); ++i)
                    list.Items(i).Data().ReadAll();
                (void)kx::setup::FindUnsafeEntryName(list);
            }
        }
    } catch (const kx::EExtraResError&) {
        // duplicate names or IDs
    }
    ::close(fd);
    return 0;
}
