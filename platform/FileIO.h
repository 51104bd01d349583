#pragma once
// Low-level file writing shared by the log, the router database and the installer.

#include <QtGlobal>

namespace kx {

// Writes all Size bytes of Data to Fd, going on after signals and short writes. Returns false
// with errno set when the write fails (EIO when the system wrote nothing without saying why).
bool WriteAll(int fd, const char* data, qint64 size);

} // namespace kx
