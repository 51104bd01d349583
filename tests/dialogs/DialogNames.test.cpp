// Every window's object name is its form name, without the "T" of its class, which windows are
// found by; the class name in its place would go unnoticed until such a lookup fails.

#include "common/SharedRoutines.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/forms/FreeDNS.h"
#include "monitor/core/forms/Script.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/dialogs/frmDnsService.h"
#include "monitor/dialogs/frmFTP.h"
#include "monitor/dialogs/frmFreeDNS.h"
#include "monitor/dialogs/frmInfos.h"
#include "monitor/dialogs/frmNetTime.h"
#include "monitor/dialogs/frmNewRouter.h"
#include "monitor/dialogs/frmPROXY.h"
#include "monitor/dialogs/frmRemainOnline.h"
#include "monitor/dialogs/frmRouters.h"
#include "monitor/dialogs/frmSMTP.h"
#include "monitor/dialogs/frmScript.h"
#include "monitor/dialogs/frmSettings.h"
#include "monitor/dialogs/frmSounds.h"
#include "monitor/dialogs/frmSupport.h"
#include "monitor/dialogs/frmWinIPCONFIG.h"
#include "platform/Registry.h"
#include "tests/support/FakeTimeSync.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/MonitorSeed.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx {
namespace {

template <class TForm> std::unique_ptr<QWidget> Make() {
    return std::make_unique<TForm>();
}

class DialogNames : public ::testing::Test {
protected:
    DialogNames() {
        test::SeedMonitorSettings(1, 3);
        StartupUnit().Params = {QStringLiteral("nosound")};
        // The current router list: the list dialog asks for no update.
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(QStringLiteral("Rutanvo"), GetVersion());
    }

    test::FreshUnits units;
    test::TempEnv env;
    test::ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    test::FakeUserInterface ui;
    test::FakePinger pinger;
};

TEST_F(DialogNames, EachWindowBearsItsFormName) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    } windows[] = {
        {"Settings", &Make<TSettings>},
        {"Infos", &Make<TInfos>},
        {"RemainOnline", &Make<TRemainOnline>},
        {"Sounds", &Make<TSounds>},
        {"NetTime", &Make<TNetTime>},
        {"SMTP", &Make<TSMTP>},
        {"FTP", &Make<TFTP>},
        {"PROXY", &Make<TPROXY>},
        {"Support", &Make<TSupport>},
        {"Routers", &Make<TRouters>},
        {"NewRouter", &Make<TNewRouter>},
        {"FreeDNS", [] { return std::make_unique<TFreeDNS>(TDialogPreset(OpenFreeDns())); }},
        {"Script", [] { return std::make_unique<TScript>(TDialogPreset(OpenScript())); }},
        {"WinIPCONFIG", [] { return std::make_unique<TWinIPCONFIG>(TDialogPreset(TIpConfigPreset{})); }},
        {"DtDNS", &Make<TDtDNS>},
        {"DynDNS", &Make<TDynDNS>},
        {"DynDNS_org", &Make<TDynDNS_org>},
        {"ORGDNS", &Make<TORGDNS>},
        {"Companity", &Make<TCompanity>},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<QWidget> form = w.make();
        EXPECT_EQ(form->objectName(), QString::fromLatin1(w.name));
    }
}

} // namespace
} // namespace kx
