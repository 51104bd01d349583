#include "monitor/core/tray/DialogLaunch.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/app/PendingHooks.h"
#include "monitor/core/app/SingleInstance.h"
#include "monitor/core/app/UserInterface.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsStore.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/tray/TrayMenu.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <array>
#include <cstdio>
#include <exception>

namespace kx {

namespace {

using frmSettings::State;

std::array<TDialogShow, kDialogCount>& Shows() {
    static std::array<TDialogShow, kDialogCount> shows;
    return shows;
}

QString SubKey(const QString& name) {
    return QString::fromLatin1(ProductKey) + QLatin1Char('\\') + name;
}

QString ProgramIni() {
    return ProgramPathWithExt(QStringLiteral(".ini"));
}

bool ReadBoolIfInteger(const TRegistry& reg, const QString& name) {
    return reg.GetDataType(name) == RegDataType::Integer && reg.ReadBool(name);
}

void ReportToEventLog(const QString& line) {
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {line});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: %s (%s)\n", qPrintable(line), e.what());
    }
}

// Clears the busy flag however the dialog ends.
class TBusyScope {
public:
    explicit TBusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusyScope() { flag_ = false; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    bool& flag_;
};

int ShowOrReport(const TDialogSetup& setup) {
    const TDialogShow& show = Shows()[static_cast<int>(setup.Dialog)];
    if (show)
        return show(setup);
    ReportToEventLog(
        QStringLiteral("TSettings: the dialog %1 is not part of this program yet; nothing was opened")
            .arg(DialogClassName(setup.Dialog)));
    return 0;
}

void Launch(TDialog dialog, void (*rebuild)()) {
    TDialogSetup setup;
    setup.Dialog = dialog;
    LaunchDialog(setup, rebuild);
}

void ShowProfileMissing() {
    UserInterface().MessageDlg(Language().Msg_ProfileMissing, TMsgDlgType::Error, TMsgDlgButtons::OK);
}

} // namespace

QString DialogClassName(TDialog dialog) {
    static const char* const kNames[kDialogCount] = {
        "TCompanity", "TORGDNS", "TDynDNS_org",  "TDtDNS",  "TDynDNS", "TPROXY", "TNetTime", "TRemainOnline",
        "TFreeDNS",   "TScript", "TWinIPCONFIG", "TSounds", "TSMTP",   "TFTP",   "TRouters", "TSupport"};
    return QString::fromLatin1(kNames[static_cast<int>(dialog)]);
}

bool& DialogBusy(TDialog dialog) {
    State& s = frmSettings::Unit();
    switch (dialog) {
    case TDialog::Companity:
        return s.CompanityBusy;
    case TDialog::ORGDNS:
        return s.ORGDNSBusy;
    case TDialog::DynDNS_org:
        return s.DynDNS_orgBusy;
    case TDialog::DtDNS:
        return s.DtDNSBusy;
    case TDialog::DynDNS:
        return s.DynDNSBusy;
    case TDialog::PROXY:
        return s.PROXYBusy;
    case TDialog::NetTime:
        return s.NetTimeBusy;
    case TDialog::RemainOnline:
        return s.RemainOnlineBusy;
    case TDialog::FreeDNS:
        return s.FreeDNSBusy;
    case TDialog::Script:
        return s.ScriptBusy;
    case TDialog::WinIPCONFIG:
        return s.WinIPCONFIGBusy;
    case TDialog::Sounds:
        return s.SoundsBusy;
    case TDialog::SMTP:
        return s.SMTPBusy;
    case TDialog::FTP:
        return s.FTPBusy;
    case TDialog::Routers:
        return s.RoutersBusy;
    case TDialog::Support:
        break;
    }
    return s.SupportBusy;
}

bool AnyDialogBusy() {
    for (int i = 0; i < kDialogCount; ++i)
        if (DialogBusy(static_cast<TDialog>(i)))
            return true;
    return false;
}

void RegisterDialog(TDialog dialog, TDialogShow show) {
    Shows()[static_cast<int>(dialog)] = std::move(show);
}

bool DialogRegistered(TDialog dialog) {
    return static_cast<bool>(Shows()[static_cast<int>(dialog)]);
}

int LaunchDialog(const TDialogSetup& setup, void (*rebuild)()) {
    int result = 0;
    {
        TBusyScope busy(DialogBusy(setup.Dialog));
        result = ShowOrReport(setup);
    }
    if (rebuild) {
        try {
            rebuild();
        } catch (const std::exception& e) {
            // The dialog's own work is done; the refresh failing must not undo it.
            ApplicationException(QStringLiteral("TSettings"), QString::fromUtf8(e.what()));
        }
    }
    return result;
}

TFreeDnsPreset NewFreeDnsPreset() {
    TFreeDnsPreset p;
    p.Caption = Language().Title_FreeDNSNew;
    p.SaveEnabled = false;
    return p;
}

TFreeDnsPreset FreeDnsPresetOf(const QString& title) {
    TFreeDnsPreset p;
    p.Caption = Language().Title_FreeDNSEdit;
    p.TitleReadOnly = true;
    p.DeleteEnabled = true;
    const QString section = QStringLiteral("FreeDNS-") + title;
    TIniFile ini(ProgramIni());
    if (ini.SectionExists(section)) {
        p.Title = title;
        p.Url = ini.ReadString(section, QStringLiteral("NormalService"), QString());
    } else {
        ShowProfileMissing();
    }
    TRegistry reg;
    if (reg.OpenKey(SubKey(QStringLiteral("FreeDNS-") + p.Title), false)) {
        if (reg.ValueExists(QStringLiteral("URL")))
            p.Url = reg.ReadString(QStringLiteral("URL"));
        if (reg.ValueExists(QStringLiteral("Username")))
            p.Username = reg.ReadString(QStringLiteral("Username"));
        if (reg.ValueExists(QStringLiteral("Password")))
            p.Password = ScrambleText(reg.ReadString(QStringLiteral("Password")), 0,
                                      QString::fromLatin1(settings::ServiceKey));
        if (reg.ValueExists(QStringLiteral("Hostname")))
            p.Hostname = reg.ReadString(QStringLiteral("Hostname"));
        p.Active = ReadBoolIfInteger(reg, QStringLiteral("Active"));
    }
    return p;
}

TScriptPreset NewScriptPreset() {
    TScriptPreset p;
    p.Caption = Language().Title_ScriptNew;
    p.Title = Language().Edit_ScriptNew;
    return p;
}

TScriptPreset ScriptPresetOf(const QString& title) {
    TScriptPreset p;
    p.Caption = Language().Title_ScriptEdit;
    p.TitleReadOnly = true;
    p.SaveEnabled = false;
    p.SendEnabled = false;
    p.DeleteEnabled = true;
    const QString section = QStringLiteral("Script-") + title;
    TIniFile ini(ProgramIni());
    if (ini.SectionExists(section)) {
        p.Title = title;
        for (const QString& key : ini.ReadSection(section))
            if (key.startsWith(QLatin1String("Line-")))
                p.Lines << ini.ReadString(section, key, QString());
        p.Protocol = ini.ReadInteger(section, QStringLiteral("Protocol"), 0);
        p.Host = ini.ReadString(section, QStringLiteral("Host"), QString());
        p.Port = ini.ReadString(section, QStringLiteral("Port"), QString());
    } else {
        ShowProfileMissing();
    }
    TRegistry reg;
    if (reg.OpenKey(SubKey(QStringLiteral("Script-") + p.Title), false)) {
        p.Active = ReadBoolIfInteger(reg, QStringLiteral("Active"));
        if (reg.ValueExists(QStringLiteral("Username")))
            p.Username = reg.ReadString(QStringLiteral("Username"));
        if (reg.ValueExists(QStringLiteral("Password")))
            p.Password = ScrambleText(reg.ReadString(QStringLiteral("Password")), 0,
                                      QString::fromLatin1(settings::ProfileKey));
    }
    return p;
}

void LinktoFTP1Click() {
    Launch(TDialog::FTP, &UpdateMenu);
}
void SMTPMail1Click() {
    Launch(TDialog::SMTP, &UpdateMenu);
}
void DtDNS1Click() {
    Launch(TDialog::DtDNS, &UpdateMenu);
}
void DynDNS1Click() {
    Launch(TDialog::DynDNS, &UpdateMenu);
}
void DynDNS21Click() {
    Launch(TDialog::DynDNS_org, &UpdateMenu);
}
void ORGDNSORG1Click() {
    Launch(TDialog::ORGDNS, &UpdateMenu);
}
void DynDNS31Click() {
    Launch(TDialog::Companity, &UpdateMenu);
}
void StatusProxy1Click() {
    Launch(TDialog::PROXY, &UpdateMenu);
}
void RemainOnline1Click() {
    Launch(TDialog::RemainOnline, &UpdateMenu);
}
void Fehlerbehandlung1Click() {
    Launch(TDialog::Support, nullptr);
}
void Button1Click() {
    Launch(TDialog::Sounds, nullptr);
}

void Nettime1Click() {
    const State& s = frmSettings::Unit();
    TDialogSetup setup;
    setup.Dialog = TDialog::NetTime;
    setup.NetTime = TNetTimePreset{s.ConnState, s.ConnState == 1 || s.ConnState == 4};
    LaunchDialog(setup, &UpdateMenu);
}

void NewDNS1Click() {
    TDialogSetup setup;
    setup.Dialog = TDialog::FreeDNS;
    setup.FreeDns = NewFreeDnsPreset();
    LaunchDialog(setup, &InsertDNS);
}

void DnsProfileItemClick(const QString& title) {
    TDialogSetup setup;
    setup.Dialog = TDialog::FreeDNS;
    setup.FreeDns = FreeDnsPresetOf(title);
    LaunchDialog(setup, &InsertDNS);
}

void Neu1Click() {
    TDialogSetup setup;
    setup.Dialog = TDialog::Script;
    setup.Script = NewScriptPreset();
    LaunchDialog(setup, &UpdateScripts);
}

void ScriptItemClick(const QString& title) {
    State& s = frmSettings::Unit();
    if (s.ScriptMode == 1) {
        TDialogSetup setup;
        setup.Dialog = TDialog::Script;
        setup.Script = ScriptPresetOf(title);
        LaunchDialog(setup, &UpdateScripts);
        return;
    }
    TRegistry reg;
    reg.OpenKey(SubKey(QStringLiteral("Script-") + title), true);
    if (!ReadBoolIfInteger(reg, QStringLiteral("Active"))) {
        // The posting pass runs active scripts only: forcing an inactive one would do nothing.
        if (UserInterface().MessageDlg(Language().Msg_ScriptInactiveRun, TMsgDlgType::Confirmation,
                                       TMsgDlgButtons::YesNo) != TModalResult::Yes)
            return;
        reg.WriteBool(QStringLiteral("Active"), true);
    }
    reg.WriteString(QStringLiteral("LastUpdated"), QStringLiteral("forced"));
    ForceScriptPosting();
    UpdateScripts();
}

QString MacPlaceholder(const QString& beforeIP) {
    const QString upper = beforeIP.toUpper();
    QString sep = QStringLiteral("-");
    int at = upper.indexOf(QLatin1String("XX-XX-XX"));
    if (at < 0) {
        at = upper.indexOf(QLatin1String("XX:XX:XX"));
        sep = QStringLiteral(":");
    }
    if (at < 0)
        return {};
    QString placeholder = beforeIP.mid(at, 8);
    const QString group = sep + QStringLiteral("XX");
    for (int i = at + 8; i + 3 <= upper.size(); ++i)
        if (upper.mid(i, 3) == group)
            placeholder += beforeIP.mid(i, 3);
    return placeholder;
}

void BitBtn5Click() {
    State& s = frmSettings::Unit();
    {
        TBusyScope busy(s.RoutersBusy);
        TDialogSetup setup;
        setup.Dialog = TDialog::Routers;
        int activated = 0;
        if (DialogRegistered(TDialog::Routers)) {
            frmSettings::HideSettings();
            try {
                activated = ShowOrReport(setup);
            } catch (...) {
                frmSettings::ShowSettings();
                throw;
            }
            frmSettings::ShowSettings();
        } else {
            ShowOrReport(setup);
        }
        if (activated == 1) {
            ApplyForcedIP();
            LoadSettings();
            QString brand;
            {
                QMutexLocker lock(&s.Shared.Lock);
                brand = s.Shared.Router.Brand;
            }
            // The caption by which another copy finds this one.
            SetSettingsCaption(Language().Title_Options + QStringLiteral(" (") + brand +
                               QStringLiteral("-Monitor)"));
            s.Menu.PopupMenu1SideBar = brand;
            frmSettings::ControlsChanged();
        }
    }
    QString beforeIP;
    {
        QMutexLocker lock(&s.Shared.Lock);
        beforeIP = s.Shared.Router.BeforeIP;
    }
    const QString placeholder = MacPlaceholder(beforeIP);
    if (placeholder.isEmpty())
        return;
    const LanguageTable& t = Language();
    const QString text = t.Msg_MacFoundBeforeINI + QLatin1Char(' ') + QFileInfo(ProgramIni()).fileName() +
                         QLatin1Char(' ') + t.Msg_MacFoundAfterINI + QStringLiteral(" \"") + placeholder +
                         QStringLiteral("\" ") + t.Msg_MacFoundAfterValue;
    UserInterface().MessageDlg(text, TMsgDlgType::Warning, TMsgDlgButtons::OK);
}

} // namespace kx
