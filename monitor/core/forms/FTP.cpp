#include "monitor/core/forms/FTP.h"

#include "monitor/core/posting/PostingPass.h"

namespace kx {

TFtpFields OpenFtp() {
    PostingPassUnit().ForceUpdate[ptFTP] = 0;
    return LoadFtpSettings();
}

void SaveFtp(const TFtpFields& fields) {
    SaveFtpSettings(fields);
}

TFtpFields AbortFtp() {
    return OpenFtp();
}

} // namespace kx
