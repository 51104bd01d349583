#include "monitor/core/tray/DialogLaunch.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/FlagScope.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/forms/FreeDNS.h"
#include "monitor/core/forms/Script.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/posting/BuiltinServices.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayMenu.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace kx {

namespace {

using frmSettings::State;

// How each dialog is shown.
struct LaunchState {
    std::array<TDialogShow, kDialogCount> Shows;
};
LaunchState& Launch() {
    return TUnitState<LaunchState>::Get();
}

// Clears the busy flag however the dialog ends.
using TBusyScope = TFlagScope;

// A dialog that is not registered has no enabled item that could reach it.
int Show(TDialog dialog, const TDialogPreset& preset) {
    const TDialogShow& show = Launch().Shows[static_cast<size_t>(dialog)];
    return show ? show(preset) : 0;
}

// The five service dialogs' rows come from their services; the order is that of TDialog.
std::array<TDialogRow, kDialogCount> MakeDialogRows() {
    const TDialogRow others[] = {
        {TDialog::PROXY, "StatusProxy1", &TrayMenuItems::StatusProxy1, &UpdateMenu, nullptr},
        {TDialog::NetTime, "Nettime1", &TrayMenuItems::Nettime1, &UpdateMenu, &Nettime1Click},
        {TDialog::RemainOnline, "RemainOnline1", &TrayMenuItems::RemainOnline1, &UpdateMenu, nullptr},
        {TDialog::FreeDNS, "NewDNS1", &TrayMenuItems::NewDNS1, &InsertDNS, &NewDNS1Click},
        {TDialog::Script, "Neu1", &TrayMenuItems::Neu1, &UpdateScripts, &Neu1Click},
        {TDialog::WinIPCONFIG, nullptr, nullptr, nullptr, nullptr},
        {TDialog::Sounds, nullptr, nullptr, nullptr, nullptr},
        {TDialog::SMTP, "SMTPMail1", &TrayMenuItems::SMTPMail1, &UpdateMenu, nullptr},
        {TDialog::FTP, "LinktoFTP1", &TrayMenuItems::LinktoFTP1, &UpdateMenu, nullptr},
        {TDialog::Routers, nullptr, nullptr, nullptr, nullptr},
        {TDialog::Support, "Fehlerbehandlung1", &TrayMenuItems::Fehlerbehandlung1, nullptr, nullptr},
    };
    std::array<TDialogRow, kDialogCount> rows{};
    std::array<bool, kDialogCount> filled{};
    const auto put = [&](const TDialogRow& row) {
        rows[static_cast<size_t>(row.Dialog)] = row;
        filled[static_cast<size_t>(row.Dialog)] = true;
    };
    for (const TBuiltinService& d : BuiltinServices())
        put({d.Dialog, d.MenuName, d.MenuItem, &UpdateMenu, nullptr});
    for (const TDialogRow& row : others)
        put(row);
    for (size_t i = 0; i < filled.size(); ++i)
        if (!filled[i])
            throw std::logic_error("the dialog table has no row for " +
                                   DialogClassName(static_cast<TDialog>(i)).toStdString());
    return rows;
}

const std::array<TDialogRow, kDialogCount>& DialogRows() {
    static const std::array<TDialogRow, kDialogCount> rows = MakeDialogRows();
    return rows;
}

} // namespace

const TDialogRow& DialogRow(TDialog dialog) {
    return DialogRows()[static_cast<size_t>(dialog)];
}

void RegisterDialog(TDialog dialog, TDialogShow show) {
    Launch().Shows[static_cast<size_t>(dialog)] = std::move(show);
    TrayMenuChanged();
}

bool DialogRegistered(TDialog dialog) {
    return static_cast<bool>(Launch().Shows[static_cast<size_t>(dialog)]);
}

int LaunchDialog(TDialog dialog, const TDialogPreset& preset, void (*rebuild)()) {
    int result = 0;
    {
        TBusyScope busy(DialogBusy(dialog));
        result = Show(dialog, preset);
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

void LaunchDialogRow(TDialog dialog) {
    LaunchDialog(dialog, {}, DialogRow(dialog).Rebuild);
}

void OpenEventSounds() {
    LaunchDialogRow(TDialog::Sounds);
}

void Nettime1Click() {
    LaunchDialog(TDialog::NetTime,
                 TNetTimePreset{StatusCycleUnit().ConnState,
                                StatusCycleUnit().ConnState == 1 || StatusCycleUnit().ConnState == 4},
                 DialogRow(TDialog::NetTime).Rebuild);
}

void NewDNS1Click() {
    LaunchDialog(TDialog::FreeDNS, OpenFreeDns(), DialogRow(TDialog::FreeDNS).Rebuild);
}

void DnsProfileItemClick(const QString& title) {
    LaunchDialog(TDialog::FreeDNS, OpenFreeDns(title), DialogRow(TDialog::FreeDNS).Rebuild);
}

void Neu1Click() {
    LaunchDialog(TDialog::Script, OpenScript(), DialogRow(TDialog::Script).Rebuild);
}

void ScriptItemClick(const QString& title) {
    State& s = frmSettings::Unit();
    if (s.Settings.ScriptMode == 1) {
        LaunchDialog(TDialog::Script, OpenScript(title), DialogRow(TDialog::Script).Rebuild);
        return;
    }
    // A forced script runs once whatever its Active switch says; the switch stays the user's.
    TRegistry reg;
    reg.OpenKey(ProductSubKey(QLatin1String(keys::ScriptPrefix) + title), true);
    Store(reg, store::TargetLastUpdated, QStringLiteral("forced"));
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

void OpenRouterList() {
    State& s = frmSettings::Unit();
    {
        if (!DialogRegistered(TDialog::Routers))
            return;
        TBusyScope busy(DialogBusy(TDialog::Routers));
        int activated = 0;
        // The definition editor's detection changes the router fields: what the user typed
        // meanwhile is kept, and the window shows the outcome afterwards.
        frmSettings::CollectControls();
        frmSettings::HideSettings();
        try {
            activated = Show(TDialog::Routers, {});
        } catch (...) {
            frmSettings::ShowSettings();
            throw;
        }
        frmSettings::ShowSettings();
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
            TrayShownUnit().Menu.PopupMenu1SideBar = brand;
        }
        frmSettings::ControlsChanged();
        if (activated == 1)
            frmSettings::FocusRouterAddress();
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
    const QString text = t.Msg_MacFoundBeforeINI + QLatin1Char(' ') + QFileInfo(ProgramIniPath()).fileName() +
                         QLatin1Char(' ') + t.Msg_MacFoundAfterINI + QStringLiteral(" \"") + placeholder +
                         QStringLiteral("\" ") + t.Msg_MacFoundAfterValue;
    UserInterface().MessageDlg(text, TMsgDlgType::Warning, TMsgDlgButtons::OK);
}

} // namespace kx
