#include "monitor/core/forms/FTP.h"

#include "monitor/core/posting/PostingPass.h"

namespace kx {

TFtpFields frmFTP::FtpFormCreate() {
    PostingPassUnit().ForceUpdate[ptFTP] = 0;
    return LoadFtpSettings();
}

} // namespace kx
