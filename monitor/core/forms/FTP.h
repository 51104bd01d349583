#pragma once
// The FTP page upload dialog (TFTP): it edits the upload's settings
// (monitor/core/posting/FtpSettings.h), which the upload reads.

#include "monitor/core/posting/FtpSettings.h"

namespace kx {

using TFtpFields = TFtpSettings;

// Opening (FormCreate): the target is disarmed (ForceUpdate 0), the stored values load.
TFtpFields OpenFtp();
// Save: the settings and the template; the target is armed when it is active.
void SaveFtp(const TFtpFields& fields);
// Abort: as the opening, the stored values again.
TFtpFields AbortFtp();

} // namespace kx
