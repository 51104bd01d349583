#pragma once

#include "monitor/core/posting/FtpSettings.h"
// The FTP page upload: the template with [IP] and [TIME] (any case) filled in, stored on the
// server as folder + "/" + file name. The data connection is active, as servers on the open
// Internet expect; when the server cannot reach back (a NAT), passive is tried once more.
// "ftps://" before the host asks for TLS on both connections (explicit, AUTH TLS), passive.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kx {

// The page: every [IP] becomes IP, every [TIME] the time as "mm/dd/yyyy hh:nn:ss" in any locale.
QStringList FtpPageLines(const QStringList& templ, const QString& ip, const QDateTime& now);

// Uploads the page lines (each ended by CR LF) with the cleaned Fields and appends the FTP log
// of the report. True when the page is on the server. A failed store is shown as a box with
// PauseOnErrors.
bool UploadFtpPage(const TFtpSettings& fields, const QStringList& pageLines, bool pauseOnErrors,
                   QString& log);

namespace frmFTP {
// The posting pass's upload: the stored settings and template with FtpUploadIp. Log is the
// report block; true when the page is on the server.
bool UploadIpPage(const QString& ftpUploadIp, bool pauseOnErrors, QString& log);
} // namespace frmFTP

} // namespace kx
