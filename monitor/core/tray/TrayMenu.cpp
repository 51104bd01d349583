#include "monitor/core/tray/TrayMenu.h"

#include "monitor/core/base/LanguageTable.h"

#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/forms/FreeDNS.h"
#include "monitor/core/forms/Script.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/posting/BuiltinServices.h"
#include "monitor/core/servers/MappedPortTCP.h"
#include "monitor/core/servers/StatusProxyServer.h"
#include "monitor/core/servers/TimeSync.h"
#include "monitor/core/settings/RouterAccess.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayIcon.h"
#include "monitor/core/tray/WanConnect.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QMutexLocker>

#include <algorithm>
#include <stdexcept>

namespace kx {

namespace {

using frmSettings::State;

bool AnyChecked(const std::vector<TrayMenuItems::ProfileItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const MenuItem& item) { return item.Checked; });
}

std::vector<const TBuiltinService*> BuiltinServicesInMenuOrder() {
    std::vector<const TBuiltinService*> rows;
    for (const TBuiltinService& d : BuiltinServices())
        rows.push_back(&d);
    std::sort(rows.begin(), rows.end(),
              [](const TBuiltinService* a, const TBuiltinService* b) { return a->MenuPlace < b->MenuPlace; });
    return rows;
}

bool BatchTitle(const State& s) {
    QString brand;
    {
        QMutexLocker lock(const_cast<QMutex*>(&s.Shared.Lock));
        brand = s.Shared.Router.Brand;
    }
    return StartupUnit().ApplicationTitle == brand + QStringLiteral(" - Monitor (batchmode)") ||
           StartupUnit().ApplicationTitle == QLatin1String("Quorvex (batchmode)");
}

void TickIPPosting() {
    TrayMenuItems& m = TrayShownUnit().Menu;
    bool any = TrayMenuUnit().AnyUserDnsActive || m.LinktoFTP1.Checked || m.SMTPMail1.Checked;
    for (const TBuiltinService& d : BuiltinServices())
        any = any || (m.*d.MenuItem).Checked;
    m.IPPosting1.Checked = any;
}

// While the settings window is visible, its controls are collected before the field is read. The
// trimmed text may be empty.
QString RouterAddress(State& s) {
    if (s.Window.View && s.Window.View->SettingsVisible())
        frmSettings::CollectControls();
    return s.Window.Fields.RouterAddress.Text.trimmed();
}

// Opens no key itself, so reg must already stand on the status proxy's key. An integer value is
// returned as it is; any other is read as text and parsed, so " 8080 " gives 8080 while an empty
// text or "80a" raises.
int ProxyPort(TRegistry& reg) {
    const QString name = QStringLiteral("Port");
    if (reg.GetDataType(name) == RegDataType::Integer)
        return reg.ReadInteger(name);
    const QString text = reg.ReadString(name);
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error("the status proxy's port \"" + text.toStdString() +
                                 "\" (registry StatusProxy\\Port) is not a number");
    return port;
}

void SwitchStatusProxy(State& s, TRegistry& reg) {
    TMappedPortTCP& mapper = IdMappedPortTCP1();
    if (!ReadStoredFlag(reg, store::StatusProxyActive)) {
        mapper.Stop();
        StopIdHTTPServer1();
        TrayShownUnit().Menu.StatusProxy1.Checked = false;
        return;
    }
    mapper.Stop();
    StopIdHTTPServer1();
    TrayShownUnit().Menu.StatusProxy1.Checked = true;
    // The router the proxy's requests go to, so that its LAN may use the proxy. The server keeps
    // what it needs of the store until the next refresh.
    StartIdHTTPServer1(ProxyPort(reg), RouterAccess().Address, ReadProxySettings());
    const QString telnet = QStringLiteral("TelnetRouting");
    if (!reg.ValueExists(telnet))
        reg.WriteBool(telnet, false);
    if (reg.GetDataType(telnet) == RegDataType::Integer && reg.ReadBool(telnet)) {
        mapper.MappedHost = RouterAddress(s);
        mapper.Start();
    } else {
        mapper.Stop();
    }
}

} // namespace

TrayMenuState& TrayMenuUnit() {
    return TUnitState<TrayMenuState>::Get();
}

void SetTrayMenuCaptions() {
    const LanguageTable& t = Language();
    TrayMenuItems& m = TrayShownUnit().Menu;
    m.Options1.Caption = t.Menu_Options;
    m.Help1.Caption = t.Menu_Help;
    m.Info1.Caption = t.Menu_Info;
    m.IPPosting1.Caption = t.Menu_IPPosting;
    m.NewDNS1.Caption = t.Menu_NewDNSService;
    for (const TBuiltinService& d : BuiltinServices())
        (m.*d.MenuItem).Caption = t.*d.Name;
    m.LinktoFTP1.Caption = t.Menu_LinkToFTP;
    m.SMTPMail1.Caption = t.Menu_SMTPMail;
    m.Scripting1.Caption = t.Menu_Scripting;
    m.Neu1.Caption = t.Menu_NewScript;
    m.Servers1.Caption = t.Menu_Services;
    m.Nettime1.Caption = t.Menu_Timesync;
    m.StatusProxy1.Caption = t.Menu_StatusProxy;
    m.StatusProxy1.ImageIndex = 19;
    m.ConnectionLog1.Caption = t.Menu_Connections;
    m.EventLog1.Caption = t.Menu_Events;
    m.Fehlerbehandlung1.Caption = t.Menu_Support;
    m.Restart1.Caption = t.Menu_RestartMonitor;
    m.Exit1.Caption = t.Menu_Exit;
}

void UpdateMenu() {
    State& s = frmSettings::Unit();
    EventLogUnit().LastStep = QStringLiteral("2");
    for (const TDialog d : {TDialog::PROXY, TDialog::NetTime, TDialog::RemainOnline, TDialog::FTP})
        if (DialogBusy(d))
            return;
    for (const TBuiltinService& d : BuiltinServices())
        if (DialogBusy(d.Dialog))
            return;
    TrayMenuItems& m = TrayShownUnit().Menu;
    TRegistry reg;
    const auto tick = [&reg](const char* subKey, MenuItem& item) {
        item.Checked = ReadStoredFlag(reg, ProductSubKey(QString::fromLatin1(subKey)), store::TargetActive);
    };
    tick(keys::FTP, m.LinktoFTP1);
    tick(keys::SMTP, m.SMTPMail1);
    for (const TBuiltinService& d : BuiltinServices())
        tick(d.SubKey, m.*d.MenuItem);
    TickIPPosting();

    m.RemainOnline1.Checked = ReadStoredFlag(reg, store::RemainOnlineActive);

    const bool timesyncKey = reg.OpenKey(StoreKeyPath(store::TimeSyncActive), false);
    const bool serverStored = timesyncKey && reg.ValueExists(StoreName(store::TimeSyncServer));
    const bool serverOn = timesyncKey && StoredFlag(reg, store::TimeSyncServer);
    if (timesyncKey && reg.ValueExists(StoreName(store::TimeSyncActive)))
        m.Nettime1.Checked = StoredFlag(reg, store::TimeSyncActive) || serverOn;
    else
        m.Nettime1.Checked = false;
    TimeSyncUnit().TimerTimeSync.SetEnabled(m.Nettime1.Checked);
    s.Settings.TimeSyncInterval =
        timesyncKey ? StoredInteger(reg, store::TimeSyncInterval) : store::TimeSyncInterval.Default;
    if (serverStored) {
        if (!BatchTitle(s)) {
            try {
                SetTimeServerActive(serverOn);
            } catch (const std::exception&) {
                // The time server not starting leaves the rest of the refresh as it is.
            }
        }
    } else {
        SetTimeServerActive(false);
    }

    try {
        SwitchStatusProxy(s, reg);
    } catch (...) {
        TrayMenuChanged();
        throw;
    }
    m.Servers1.Checked = m.RemainOnline1.Checked || m.Nettime1.Checked || m.StatusProxy1.Checked;
    frmSettings::ControlsChanged();
}

void InsertDNS() {
    EventLogUnit().LastStep = QStringLiteral("6");
    if (DialogBusy(TDialog::FreeDNS))
        return;
    TrayShownUnit().Menu.DnsItems = ProfileMenuItems(FreeDnsProfile(), 22);
    TrayMenuUnit().AnyUserDnsActive = AnyChecked(TrayShownUnit().Menu.DnsItems);
    TickIPPosting();
    frmSettings::ControlsChanged();
}

void UpdateScripts() {
    State& s = frmSettings::Unit();
    EventLogUnit().LastStep = QStringLiteral("5");
    TrayMenuItems& m = TrayShownUnit().Menu;
    if (DialogBusy(TDialog::Script)) {
        m.Scripting1.Checked = TrayMenuUnit().AnyScriptActive;
        frmSettings::ControlsChanged();
        return;
    }
    // Mode1 names the mode that a click switches to.
    m.Mode1.Caption = s.Settings.ScriptMode == 1 ? Language().Menu_RunMode : Language().Menu_EditMode;
    m.Mode1.ImageIndex = 29 - s.Settings.ScriptMode;
    m.ScriptItems = ProfileMenuItems(ScriptProfile(), 26 + s.Settings.ScriptMode);
    m.Mode1.Visible = !m.ScriptItems.empty();
    TrayMenuUnit().AnyScriptActive = AnyChecked(m.ScriptItems);
    TRegistry reg;
    if (m.Mode1.Visible && reg.OpenKey(QString::fromLatin1(ProductKey), true))
        StoreFlag(reg, store::ScriptMode, s.Settings.ScriptMode == 1);
    m.Scripting1.Checked = TrayMenuUnit().AnyScriptActive;
    frmSettings::ControlsChanged();
}

void Mode1Click() {
    State& s = frmSettings::Unit();
    s.Settings.ScriptMode = s.Settings.ScriptMode == 0 ? 1 : 0;
    UpdateScripts();
}

std::vector<TMenuEntry> TrayMenuTree() {
    State& s = frmSettings::Unit();
    TrayMenuItems& m = TrayShownUnit().Menu;
    const auto item = [](const char* name, const MenuItem& it, std::function<void()> click) {
        TMenuEntry e;
        e.Name = QString::fromLatin1(name);
        e.Item = &it;
        e.Click = std::move(click);
        return e;
    };
    const auto submenu = [](const char* name, const MenuItem& it, std::vector<TMenuEntry> children) {
        TMenuEntry e;
        e.Name = QString::fromLatin1(name);
        e.Item = &it;
        e.Children = std::move(children);
        return e;
    };
    // A dialog's item opens it once the dialog is part of the program.
    const auto dialog = [&m, &item](TDialog d) {
        const TDialogRow& row = DialogRow(d);
        MenuItem& it = m.*row.MenuItem;
        it.Enabled = DialogRegistered(d);
        return item(
            row.MenuName, it, row.Open ? std::function<void()>(row.Open) : [d] { LaunchDialogRow(d); });
    };
    const TMenuEntry separator;

    std::vector<TMenuEntry> posting{dialog(TDialog::FreeDNS), separator};
    for (const TBuiltinService* d : BuiltinServicesInMenuOrder())
        posting.push_back(dialog(d->Dialog));
    for (auto& dns : m.DnsItems) {
        dns.Enabled = DialogRegistered(TDialog::FreeDNS);
        TMenuEntry e = item("", dns, [title = dns.Title] { DnsProfileItemClick(title); });
        e.Name = QLatin1String(keys::FreeDNSPrefix) + dns.Title;
        e.ProfileItem = true;
        posting.push_back(std::move(e));
    }
    posting.push_back(separator);
    posting.push_back(dialog(TDialog::FTP));
    posting.push_back(dialog(TDialog::SMTP));

    std::vector<TMenuEntry> scripting{dialog(TDialog::Script), item("Mode1", m.Mode1, &Mode1Click),
                                      separator};
    for (auto& script : m.ScriptItems) {
        // In edit mode the item opens the script dialog.
        script.Enabled = s.Settings.ScriptMode == 0 || DialogRegistered(TDialog::Script);
        TMenuEntry e = item("", script, [title = script.Title] { ScriptItemClick(title); });
        e.Name = QLatin1String(keys::ScriptPrefix) + script.Title;
        e.ProfileItem = true;
        scripting.push_back(std::move(e));
    }

    const auto log = [](void (*viewer)(const QString&, const QString&)) {
        return [viewer] {
            State& st = frmSettings::Unit();
            if (st.Window.View && st.Window.View->SettingsVisible())
                frmSettings::CollectControls();
            viewer(st.Window.Fields.RouterAddress.Text, st.Window.Fields.RouterPort.Text);
        };
    };
    std::vector<TMenuEntry> servers{dialog(TDialog::RemainOnline),
                                    dialog(TDialog::NetTime),
                                    dialog(TDialog::PROXY),
                                    separator,
                                    item("ConnectionLog1", m.ConnectionLog1, log(&ConnectionLog1Click)),
                                    item("EventLog1", m.EventLog1, log(&EventLog1Click)),
                                    separator,
                                    dialog(TDialog::Support)};

    return {item("Options1", m.Options1, &Options1Click),
            separator,
            item("Help1", m.Help1, &Help1Click),
            item("Info1", m.Info1, &Info1Click),
            separator,
            submenu("IPPosting1", m.IPPosting1, std::move(posting)),
            submenu("Scripting1", m.Scripting1, std::move(scripting)),
            submenu("Servers1", m.Servers1, std::move(servers)),
            separator,
            item("Restart1", m.Restart1, &Restart1Click),
            item("Connect1", m.Connect1, &Connect1Click),
            item("GoTo1", m.GoTo1, &GoTo1Click),
            separator,
            item("Exit1", m.Exit1, &Exit1Click)};
}

} // namespace kx
