#include "monitor/dialogs/Dialogs.h"

#include "monitor/dialogs/frmDnsService.h"
#include "monitor/dialogs/frmFTP.h"
#include "monitor/dialogs/frmFreeDNS.h"
#include "monitor/dialogs/frmInfos.h"
#include "monitor/dialogs/frmNetTime.h"
#include "monitor/dialogs/frmPROXY.h"
#include "monitor/dialogs/frmRemainOnline.h"
#include "monitor/dialogs/frmRouters.h"
#include "monitor/dialogs/frmSMTP.h"
#include "monitor/dialogs/frmScript.h"
#include "monitor/dialogs/frmSounds.h"
#include "monitor/dialogs/frmSupport.h"
#include "monitor/dialogs/frmWinIPCONFIG.h"

#include <memory>

namespace kx {

namespace {
std::unique_ptr<TRemainOnline> RemainOnline;
std::unique_ptr<TInfos> Infos;
} // namespace

void RegisterDialogs() {
    RegisterForm<TWinIPCONFIG>(TDialog::WinIPCONFIG);
    RegisterStartForm(TDialog::RemainOnline, RemainOnline);
    RegisterForm<TSounds>(TDialog::Sounds);
    RegisterForm<TNetTime>(TDialog::NetTime);
    RegisterForm<TSMTP>(TDialog::SMTP);
    RegisterForm<TFTP>(TDialog::FTP);
    RegisterForm<TPROXY>(TDialog::PROXY);
    RegisterForm<TFreeDNS>(TDialog::FreeDNS);
    RegisterForm<TScript>(TDialog::Script);
    RegisterForm<TSupport>(TDialog::Support);
    RegisterForm<TRouters>(TDialog::Routers);
    // One form serves the five services, each with its row.
    for (const TBuiltinService& d : BuiltinServices())
        RegisterDialog(d.Dialog, [dialog = d.Dialog](const TDialogPreset&) {
            TDnsServiceForm form(dialog);
            return RunModalForm(form);
        });
}

void CreateStartForms() {
    Infos = std::make_unique<TInfos>();
    RemainOnline = std::make_unique<TRemainOnline>();
}

void ReleaseStartForms() {
    RemainOnline.reset();
    Infos.reset();
}

} // namespace kx
