#include "monitor/dialogs/Dialogs.h"

#include "monitor/dialogs/frmWinIPCONFIG.h"

namespace kx {

void RegisterDialogs() {
    RegisterForm<TWinIPCONFIG>(TDialog::WinIPCONFIG);
}

void CreateStartForms() {}

void ReleaseStartForms() {}

} // namespace kx
