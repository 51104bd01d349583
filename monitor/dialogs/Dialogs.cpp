#include "monitor/dialogs/Dialogs.h"

namespace kx {

void RegisterDialogs() {
    // One line per dialog: RegisterForm<TFTP>(TDialog::FTP);
}

void CreateStartForms() {}

void ReleaseStartForms() {}

} // namespace kx
