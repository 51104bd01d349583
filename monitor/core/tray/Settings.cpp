#include "monitor/core/tray/Settings.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/Autostart.h"
#include "monitor/core/base/CommandLine.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/XdgDesktop.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/logs/EventSound.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/posting/ServiceTemplates.h"
#include "monitor/core/request/AntiFreeze.h"
#include "monitor/core/request/CompactText.h"
#include "monitor/core/servers/TimeSync.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/tray/TrayIcon.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>

namespace kx {

namespace {

using frmSettings::State;

const QString kRouter = QStringLiteral("Router");
const QString kNormal = QLatin1String(keys::NormalService);
const QString kSecure = QLatin1String(keys::SecureService);
const QString kWebIP = QStringLiteral("Web-IP");
constexpr int kForcedInterval = 30;
constexpr int kHelloWaitMs = 1000;

constexpr int kLoadTimeSyncInterval = 60000; // the load's own default, not written back

QString Key(const char* key) {
    return QString::fromLatin1(key);
}

int ClampInterval(int seconds) {
    return std::clamp(seconds, frmSettings::SpinControl::MinValue, frmSettings::SpinControl::MaxValue);
}

// The registry as the load reads it. A value of the wrong type (a Boolean stored as a string)
// reads as its default and is noted, so that the rest loads and the next OK does not store the
// defaults over the user's settings.
class TolerantReader {
public:
    TolerantReader(TRegistry& reg, const QString& key, QStringList& mistyped)
        : reg_(reg), key_(key), mistyped_(mistyped) {}
    bool Has(const TStoreEntry& e) const { return reg_.ValueExists(StoreName(e)); }
    // Text and Secret (a password unscrambled).
    QString String(const TStoreEntry& e, const QString& fallback = QString()) const {
        return Read(e, fallback, [&] {
            const QString text = reg_.ReadString(StoreName(e));
            return e.Kind == TStoreKind::Secret ? ClearSecret(e, text) : text;
        });
    }
    int Integer(const TStoreEntry& e, int fallback) const {
        return Read(e, fallback, [&] { return reg_.ReadInteger(StoreName(e)); });
    }
    bool Bool(const TStoreEntry& e, bool fallback) const {
        return Read(e, fallback, [&] { return reg_.ReadBool(StoreName(e)); });
    }

private:
    template <class T, class F> T Read(const TStoreEntry& e, T fallback, F read) const {
        const QString name = StoreName(e);
        if (!reg_.ValueExists(name))
            return fallback;
        try {
            return read();
        } catch (const ERegistryException&) {
            mistyped_ << key_ + QLatin1Char('\\') + name;
            return fallback;
        }
    }
    TRegistry& reg_;
    QString key_;
    QStringList& mistyped_;
};

void ReportMistypedValues(const QStringList& names) {
    if (names.isEmpty())
        return;
    try {
        AppendEventLogBlock(
            Language().Err_ErrorsFrom,
            {QStringLiteral("LoadSettings: these stored values have the wrong type and read as "
                            "their defaults: ") +
             names.join(QStringLiteral(", "))});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: stored values of the wrong type (%s): %s\n",
                     qUtf8Printable(names.join(QStringLiteral(", "))), e.what());
    }
}

// The program ini as the load completes it. A write that cannot be saved (a program folder the
// user may not change) must not stop the load, or the registry would go unread and the next OK
// would store the defaults over the user's settings; the first failure is reported once.
class IniCompleter {
public:
    IniCompleter() : ini_(ProgramIniPath()) {}
    ~IniCompleter() {
        if (!failure_.isEmpty())
            std::fprintf(stderr, "Kestrix: cannot complete %s: %s\n", qUtf8Printable(ini_.FileName()),
                         qUtf8Printable(failure_));
    }
    IniCompleter(const IniCompleter&) = delete;
    IniCompleter& operator=(const IniCompleter&) = delete;

    TIniFile& ini() { return ini_; }
    bool Has(const QString& section, const QString& key) const { return ini_.ValueExists(section, key); }
    QString Read(const QString& section, const QString& key) const {
        return ini_.ReadString(section, key, {});
    }
    void Write(const QString& section, const QString& key, const QString& value) {
        Guard([&] { ini_.WriteString(section, key, value); });
    }
    void DeleteKey(const QString& section, const QString& key) {
        Guard([&] { ini_.DeleteKey(section, key); });
    }
    void EraseSection(const QString& section) {
        Guard([&] { ini_.EraseSection(section); });
    }

    // Key present: its value; missing: Value written back.
    void ReadOrWriteBack(const QString& section, const QString& key, QString& value) {
        if (Has(section, key))
            value = Read(section, key);
        else
            Write(section, key, value);
    }
    // An older section's value moves to its current place.
    void MoveValue(const QString& oldSection, const QString& newSection, const QString& key) {
        if (!Has(oldSection, key))
            return;
        Write(newSection, key, Read(oldSection, key));
        DeleteKey(oldSection, key);
    }

private:
    template <class F> void Guard(F&& f) {
        try {
            f();
        } catch (const EIniFileException& e) {
            if (failure_.isEmpty())
                failure_ = QString::fromUtf8(e.what());
        }
    }
    TIniFile ini_;
    QString failure_;
};

RouterProfile CompactedBuiltinProfile() {
    RouterProfile p = BuiltinRouterProfile();
    for (const TRouterKey& k : RouterProfileKeys()) {
        if (k.kind == TRouterKeyKind::Marker)
            p.*k.member = CompactText(p.*k.member);
    }
    return p;
}

// A login or logout request is used trimmed and from the root. An empty one stays empty: "/"
// would fetch the start page before every status page and drop the router's credentials.
QString SiteRequest(const QString& stored) {
    const QString t = stored.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('/')))
        return t;
    return QLatin1Char('/') + t;
}

void ReadRouterSection(IniCompleter& ini, RouterProfile& p) {
    for (const TRouterKey& k : RouterProfileKeys()) {
        const QString name = Key(k.name);
        // Connect and Disconnect are the older names of the xDSL dial pages.
        if (k.member == &RouterProfile::xDSLConnect || k.member == &RouterProfile::xDSLDisconnect) {
            const QString older = k.member == &RouterProfile::xDSLConnect ? QStringLiteral("Connect")
                                                                          : QStringLiteral("Disconnect");
            if (ini.Has(kRouter, older)) {
                ini.Write(kRouter, name, ini.Read(kRouter, older));
                ini.DeleteKey(kRouter, older);
            }
        }
        if (!ini.Has(kRouter, name)) {
            if (k.kind != TRouterKeyKind::Site)
                ini.Write(kRouter, name, p.*k.member);
            continue;
        }
        const QString stored = ini.Read(kRouter, name);
        switch (k.kind) {
        case TRouterKeyKind::AsStored:
            p.*k.member = stored;
            break;
        case TRouterKeyKind::Site:
            p.*k.member = SiteRequest(stored);
            break;
        case TRouterKeyKind::Marker:
            p.*k.member = CompactText(stored);
            break;
        }
    }
}

// Each service's templates from its section, in table order; a missing one is written back. The
// older section's values all move first, so that the keys keep their order in the file.
void ReadTemplates(IniCompleter& ini, ServiceTemplates& t) {
    for (const TBuiltinService& d : BuiltinServices()) {
        const QString section = QLatin1String(d.TemplateSection);
        TServiceTemplate& templ = t.Of(d);
        struct Entry {
            const QString& name;
            QString& value;
            bool secure;
        };
        const Entry both[] = {{kNormal, templ.Normal, false}, {kSecure, templ.Secure, true}};
        const std::span<const Entry> entries(both, HasSecureTemplate(d) ? 2 : 1);
        if (d.OlderTemplateSection)
            for (const Entry& e : entries)
                ini.MoveValue(QLatin1String(d.OlderTemplateSection), section, e.name);
        for (const Entry& e : entries) {
            if (ini.Has(section, e.name) &&
                OlderServiceTemplates(d, e.secure).contains(ini.Read(section, e.name)))
                ini.Write(section, e.name, e.value);
            if (d.ReplacedTemplateSection && !ini.Has(section, e.name) &&
                ini.Has(QLatin1String(d.ReplacedTemplateSection), e.name))
                ini.EraseSection(QLatin1String(d.ReplacedTemplateSection));
            ini.ReadOrWriteBack(section, e.name, e.value);
        }
    }
}

template <class... C> void SetVisible(bool visible, C&... controls) {
    ((controls.Visible = visible), ...);
}
template <class... C> void SetEnabled(bool enabled, C&... controls) {
    ((controls.Enabled = enabled), ...);
}

void ShowConnectItem(State& s, const RouterProfile& p) {
    const bool canDial = p.xDSLConnect != QLatin1String("none");
    TrayShownUnit().Menu.Connect1.Visible = canDial;
    s.Window.Fields.AskBeforeDialing.Enabled = canDial;
}

void ShowDirectMode(State& s, const RouterProfile& p) {
    frmSettings::SettingsFields& c = s.Window.Fields;
    const bool routerFields = !s.Settings.DirectMode;
    SetVisible(routerFields, c.AddressLabel, c.IntervalLabel, c.UserLabel, c.PasswordLabel, c.PortLabel,
               c.RouterAddress, c.RouterUser, c.RouterPassword, c.RouterPort, c.Interval);
    TrayShownUnit().Menu.GoTo1.Visible = routerFields;
    c.DirectPicture.Visible = !routerFields;
    if (s.Settings.DirectMode) {
        TrayShownUnit().Menu.Connect1.Visible = false;
        c.AskBeforeDialing.Enabled = false;
    } else {
        ShowConnectItem(s, p);
    }
}

// The router fields of one set of entries (the current or the kept one): each value that is there.
void ReadRouterAccessFields(const TolerantReader& reg, const store::TRouterAccessEntries& e,
                            frmSettings::SettingsFields& c) {
    c.RouterAddress.Text = reg.String(e.Address, c.RouterAddress.Text);
    c.RouterUser.Text = reg.String(e.Username, c.RouterUser.Text);
    c.RouterPassword.Text = reg.String(e.Password, c.RouterPassword.Text);
    c.RouterPort.Text = reg.String(e.Port, c.RouterPort.Text);
}

// The router fields from the registry: each value when present, or the older combined LanIP.
void ReadRouterFields(const TolerantReader& reg, State& s) {
    frmSettings::SettingsFields& c = s.Window.Fields;
    const store::TRouterAccessEntries& e = store::RouterAccess;
    if (reg.Has(e.Address) && !reg.Has(e.Username)) {
        const CombinedLanIP parts = SplitCombinedLanIP(reg.String(e.Address));
        c.RouterUser.Text = parts.Username;
        c.RouterPassword.Text = parts.Password;
        c.RouterAddress.Text = parts.Address;
        c.RouterPort.Text = parts.Port;
        return;
    }
    ReadRouterAccessFields(reg, e, c);
}

void WriteRouterAccess(TRegistry& reg, const store::TRouterAccessEntries& e, const TRouterAccess& access,
                       int interval) {
    StoreRouterAccess(reg, e, access);
    Store(reg, e.Interval, interval);
}

void ReadBox(const TolerantReader& reg, const TStoreEntry& e, frmSettings::CheckControl& box) {
    box.Checked = reg.Bool(e, box.Checked);
}

void ReadInterval(const TolerantReader& reg, const TStoreEntry& e, frmSettings::SpinControl& spin) {
    spin.Value = ClampInterval(reg.Integer(e, spin.Value));
}

bool NoStartSoundWanted() {
    const QString first = FirstParamLower();
    return first == QLatin1String("ipconfig") || AnyImportFlag();
}

void PlayStartSounds(const QString& storedVersion) {
    try {
        if (storedVersion != StartupUnit().ProgramVersion) {
            if (!NoStartSoundWanted())
                PlayEventSound(7);
            StartupUnit().FirstRun = 1;
        } else if (!NoStartSoundWanted() && FirstParamLower() != QLatin1String("nosound")) {
            PlayEventSound(5);
            WaitServingEvents(kHelloWaitMs); // the hello sound plays meanwhile
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: start sound: %s\n", e.what());
    }
}

void RemoveOlderUninstallEntry() {
    try {
        TRegistry hklm(RootKey::LocalMachine);
        const QString key =
            QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex");
        if (hklm.OpenKey(key, false) &&
            hklm.ReadString(QStringLiteral("DisplayName")) == Key(settings::OlderUninstallDisplayName)) {
            hklm.CloseKey();
            hklm.DeleteKey(key);
        }
    } catch (const std::exception&) {
        // Nothing depends on the older entry.
    }
}

void ShowWebIPState(const TolerantReader& reg, State& s, const RouterProfile& p) {
    frmSettings::SettingsFields& c = s.Window.Fields;
    const LanguageTable& t = Language();
    const bool webIP = p.Brand == kWebIP;
    c.AddressLabel.Caption = webIP ? t.Label_InternetAddress : t.Label_RouterIP;
    SetEnabled(!webIP, c.UserLabel, c.PasswordLabel, c.PortLabel, c.RouterAddress, c.RouterUser,
               c.RouterPassword, c.RouterPort);
    if (webIP)
        return;
    ReadRouterAccessFields(reg, store::RouterAccessBackup, c);
    ReadInterval(reg, store::RouterAccessBackup.Interval, c.Interval);
}

// The settings value and the router access value that every request to the router is built
// from, as the window's fields now hold them.
void PublishSettings(State& s) {
    const frmSettings::SettingsFields& c = s.Window.Fields;
    SetRouterAccess({c.RouterAddress.Text.trimmed(), c.RouterPort.Text.trimmed(), c.RouterUser.Text.trimmed(),
                     c.RouterPassword.Text.trimmed()});
    TMonitorSettings& v = s.Settings;
    v.IntervalSeconds = ClampInterval(c.Interval.Value);
    v.PauseOnErrors = c.PauseOnErrors.Checked;
    v.PlaySounds = c.PlaySounds.Checked;
    v.AskBeforeDialing = c.AskBeforeDialing.Checked;
}

// The autostart entry follows the box. A desktop folder that cannot be written must not stop
// saving the settings or monitoring.
void RewriteAutostartEntry(const State& s) {
    try {
        WriteAutostartEntry(s.Window.Fields.Autostart.Checked);
    } catch (const EDesktopFileError& e) {
        std::fprintf(stderr, "Kestrix: autostart entry: %s\n", e.what());
    }
}

const RouterProfile& ActiveProfile(const State& s) {
    return s.Shared.Router;
}

} // namespace

void FillSearchingTrayIcon() {
    State& s = frmSettings::Unit();
    LoadTrayIcon(QStringLiteral("I_Searching"));
    const QString tip = (ActiveProfile(s).Brand + QStringLiteral(" - ") + Language().Stat_Searching)
                            .left(TrayIconRecord::TipLength);
    TrayShownUnit().Icon.Tip = tip;
    QMutexLocker lock(&ShownStatus().Lock);
    ShownStatus().IconState = 6;
    ShownStatus().TrayTip = tip;
}

void ApplyForcedIP() {
    State& s = frmSettings::Unit();
    TIniFile ini(ProgramIniPath());
    const QString forceIP = QStringLiteral("ForceIP");
    const bool forced = ini.ValueExists(kRouter, forceIP);
    if (forced)
        s.Window.Fields.RouterAddress.Text = ini.ReadString(kRouter, forceIP, {});
    if (s.Window.Fields.RouterAddress.Text.isEmpty())
        return;
    TrayShownUnit().Menu.GoTo1.Caption = Language().Menu_StatusSite;
    if (forced) {
        s.Window.Fields.Interval.Value = kForcedInterval;
        TRegistry reg;
        reg.OpenKey(Key(ProductKey), true);
        WriteRouterAccess(reg, store::RouterAccess, {s.Window.Fields.RouterAddress.Text, {}, {}, {}},
                          kForcedInterval);
        ini.DeleteKey(kRouter, forceIP);
    }
}

void LoadSettings() {
    State& s = frmSettings::Unit();
    frmSettings::SettingsFields& c = s.Window.Fields;

    RouterProfile p = CompactedBuiltinProfile();
    ServiceTemplatesUnit() = BuiltinServiceTemplates();
    StartupUnit().ProgramVersion = GetVersion();
    StartupUnit().FirstRun = 0;
    c.RouterAddress.Text.clear();

    ApplyForcedIP();

    {
        IniCompleter ini;
        ReadRouterSection(ini, p);
        ShowConnectItem(s, p);
        if (ini.Has(kRouter, QStringLiteral("DHCP-Fixed-Mapping or Static-IP")))
            ini.DeleteKey(kRouter, QStringLiteral("DHCP-Fixed-Mapping or Static-IP"));
        else if (ini.Has(kRouter, QStringLiteral("DHCPFixed")))
            ini.DeleteKey(kRouter, QStringLiteral("DHCPFixed"));
        {
            QMutexLocker lock(&s.Shared.Lock);
            s.Shared.Router = p;
        }
        ReadTemplates(ini, ServiceTemplatesUnit());
        if (ini.ini().SectionExists(QStringLiteral("Setup")))
            ini.EraseSection(QStringLiteral("Setup"));
        s.Settings.DirectMode =
            ini.ini().ReadBool(QStringLiteral("Direct"), QStringLiteral("NoRouter"), false);
        ShowDirectMode(s, p);
    }

    QStringList mistyped;
    TRegistry store;
    store.OpenKey(Key(ProductKey), true);
    const TolerantReader reg(store, Key(ProductKey), mistyped);
    s.Settings.ScriptMode = reg.Bool(store::ScriptMode, false) ? 1 : 0;
    const QString storedVersion = reg.String(store::Version);
    ReadBox(reg, store::AutoRun, c.Autostart);
    ReadBox(reg, store::PauseOnErrors, c.PauseOnErrors);
    ReadBox(reg, store::PlaySounds, c.PlaySounds);
    ReadBox(reg, store::AskBeforeDialing, c.AskBeforeDialing);
    Forget(store, store::OlderPingBefore);

    ReadRouterFields(reg, s);
    if (c.RouterAddress.Text.isEmpty())
        c.RouterAddress.Text = QString::fromLatin1(DefaultRouterAddress);

    if (reg.Has(store::RouterAccess.Interval)) {
        ReadInterval(reg, store::RouterAccess.Interval, c.Interval);
    } else {
        StartupUnit().ShowWelcome = 1;
        StartupUnit().FirstRun = 1;
    }

    if (StartupUnit().BatchMode == 0)
        PlayStartSounds(storedVersion);

    TrayShownUnit().Menu.RemainOnline1.Checked =
        reg.Bool(store::RemainOnlineActive, TrayShownUnit().Menu.RemainOnline1.Checked);

    {
        TRegistry timesyncKey;
        const QString key = StoreKeyPath(store::TimeSyncServer);
        timesyncKey.OpenKey(key, true);
        const TolerantReader timesync(timesyncKey, key, mistyped);
        const QString batchTitle = p.Brand + QStringLiteral(" - Monitor (batchmode)");
        if (timesync.Has(store::TimeSyncServer) && StartupUnit().ApplicationTitle != batchTitle &&
            StartupUnit().ApplicationTitle != QLatin1String("Quorvex (batchmode)"))
            SetTimeServerActive(timesync.Bool(store::TimeSyncServer, false));
        s.Settings.TimeSyncInterval = timesync.Integer(store::TimeSyncInterval, kLoadTimeSyncInterval);
    }

    RemoveOlderUninstallEntry();

    ShowWebIPState(reg, s, p);

    if (StartupUnit().ApplicationTitle.endsWith(QLatin1String(" - Monitor")))
        SetApplicationTitle(p.Brand + QStringLiteral(" - Monitor"));

    PublishSettings(s);
    frmSettings::ControlsChanged();
    ReportMistypedValues(mistyped);
}

void BitBtn1Click() {
    State& s = frmSettings::Unit();
    frmSettings::CollectControls();
    const frmSettings::SettingsFields& c = s.Window.Fields;
    const int interval = ClampInterval(c.Interval.Value);

    // Stored first: a failure keeps the window open with what was typed, and nothing starts.
    const bool saved = RunSave(QStringLiteral("TSettings"), [&] {
        TRegistry reg;
        if (!reg.OpenKey(Key(ProductKey), true))
            throw ERegistryException(QStringLiteral("Registry store %1: key %2 cannot be created")
                                         .arg(TRegistry::StorePath(), Key(ProductKey))
                                         .toStdString());
        Store(reg, store::ExePath, ProgramPath());
        if (StartupUnit().FirstRun == 1)
            Store(reg, store::Version, StartupUnit().ProgramVersion);
        StoreFlag(reg, store::AutoRun, c.Autostart.Checked);
        StoreFlag(reg, store::PauseOnErrors, c.PauseOnErrors.Checked);
        StoreFlag(reg, store::PlaySounds, c.PlaySounds.Checked);
        StoreFlag(reg, store::AskBeforeDialing, c.AskBeforeDialing.Checked);
        const TRouterAccess typed{c.RouterAddress.Text, c.RouterPort.Text, c.RouterUser.Text,
                                  c.RouterPassword.Text};
        WriteRouterAccess(reg, store::RouterAccess, typed, interval);
        if (ActiveProfile(s).Brand != kWebIP)
            WriteRouterAccess(reg, store::RouterAccessBackup, typed, interval);
    });
    if (!saved)
        return;
    StartupUnit().FirstRun = 0;

    FillSearchingTrayIcon();
    if (FirstParamLower() != QLatin1String("ipconfig") && !AnyImportFlag())
        ShellNotifyIcon(TTrayMessage::Modify);
    frmSettings::CloseSettings();
    PublishSettings(s);

    RewriteAutostartEntry(s);

    StatusCycleUnit().CheckTimerInterval = s.Settings.IntervalSeconds * 1000;
    RunTime(1);
    CheckRouterStatus(0);
}

void BitBtn2Click() {
    State& s = frmSettings::Unit();
    frmSettings::SettingsFields& c = s.Window.Fields;
    // The user's typing is thrown away, except the boxes that Abort does not read back.
    frmSettings::CollectControls();

    if (StartupUnit().FirstRun == 1) {
        LoadTrayIcon(QStringLiteral("I_Offline"));
        TrayShownUnit().Icon.Tip.clear();
        ShellNotifyIcon(TTrayMessage::Delete);
        if (s.Window.View)
            s.Window.View->Terminate();
    }

    QStringList mistyped;
    TRegistry store;
    store.OpenKey(Key(ProductKey), true);
    const TolerantReader reg(store, Key(ProductKey), mistyped);
    ReadBox(reg, store::AutoRun, c.Autostart);
    ReadBox(reg, store::PauseOnErrors, c.PauseOnErrors);
    ReadRouterFields(reg, s);
    ReadInterval(reg, store::RouterAccess.Interval, c.Interval);
    PublishSettings(s);
    ReportMistypedValues(mistyped);

    RewriteAutostartEntry(s);

    StatusCycleUnit().CheckTimerInterval = s.Settings.IntervalSeconds * 1000;
    frmSettings::CloseSettings();
    frmSettings::ControlsChanged();
    CheckRouterStatus(0);
}

} // namespace kx
