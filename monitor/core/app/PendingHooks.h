#pragma once
// Routines whose own units the program does not have yet, called under their own names; each
// unit takes its routine from here.

#include <QString>
#include <QStringList>

namespace kx {

// The FTP page upload and the notification mail that the posting pass calls: each puts its
// report into Log and returns true when its target was updated.
namespace frmFTP {
bool UploadIpPage(const QString& ftpUploadIp, QString& log);
}
namespace frmSMTP {
bool SendIt(QStringList& smtpStatusLog);
}

} // namespace kx
