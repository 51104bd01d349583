#pragma once
// The FTP page upload dialog (TFTP): it edits the upload's settings
// (monitor/core/posting/FtpSettings.h), which the upload reads.

#include "monitor/core/posting/FtpSettings.h"

namespace kx {

using TFtpFields = TFtpSettings;

namespace frmFTP {

using kx::LoadFtpSettings;
using kx::SaveFtpSettings;
using kx::TemplateLines;
// Opening the dialog, and Abort: the target is disarmed (ForceUpdate 0), the stored values load.
TFtpFields FtpFormCreate();

} // namespace frmFTP
} // namespace kx
