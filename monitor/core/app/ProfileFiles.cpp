#include "monitor/core/app/ProfileFiles.h"

#include "common/LanguageText.h"
#include "monitor/core/app/CopyCommands.h"
#include "monitor/core/base/CommandLine.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/RunCaptured.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/forms/Routers.h"
#include "monitor/core/forms/WinIPCONFIG.h"
#include "monitor/core/logs/EventSound.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/TrayIcon.h"
#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

#include <exception>

namespace kx {

namespace {

const QString kTrue = QStringLiteral("True");
const QString kIsImported = QStringLiteral("IsImported");
const QString kVersion = QStringLiteral("Version");

void EndProcess() {
    if (const auto& end = ProfileFilesUnit().EndProcess)
        end();
    else
        TrayIconUnit().EndProcess();
}

void NotifyRunningCopy(const QString& command) {
    if (const auto& notify = ProfileFilesUnit().NotifyRunningCopy)
        notify(command);
    else
        SendToRunningInstance(command);
}

QString Quoted(const QString& before, const QString& name, const QString& after) {
    return before + QStringLiteral(" \"") + name + QStringLiteral("\" ") + after;
}

void ReportCorrupted(const QString& message) {
    PlayEventSound(3);
    UserInterface().BringToFront();
    UserInterface().MessageDlg(message, TMsgDlgType::Error, TMsgDlgButtons::OK);
}

// Asks before a section of the same name (in any letter case, as the ini access compares) is
// replaced; true when the import goes ahead.
bool MayWrite(const TCustomIniFile& ini, const QString& section, const QString& question) {
    UserInterface().BringToFront();
    if (!ini.SectionExists(section))
        return true;
    return UserInterface().MessageDlg(question, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) ==
           TModalResult::Yes;
}

// Section Name of Ini replaced by the profile's values (without Skip), marked as imported.
void WriteSection(TMemIniFile& ini, const TProfileSection& profile, const QString& skip) {
    ini.EraseSection(profile.Name);
    for (const auto& [key, value] : profile.Values)
        if (skip.isEmpty() || key.compare(skip, Qt::CaseInsensitive) != 0)
            ini.WriteString(profile.Name, key, value);
    ini.WriteString(profile.Name, kIsImported, kTrue);
    ini.UpdateFile();
}

QString ValueOf(const TProfileSection& profile, const QString& key, const QString& fallback = {}) {
    for (const auto& [k, v] : profile.Values)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return fallback;
}

void SetValue(TProfileSection& profile, const QString& key, const QString& value) {
    for (auto& [k, v] : profile.Values)
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    profile.Values.emplace_back(key, value);
}

// The text after Marker in Templ (found without regard to case) up to the next "&" is "[id]".
QString ReplaceHostAfter(const QString& templ, const QString& marker) {
    const qsizetype at = templ.toLower().indexOf(marker);
    if (at < 0)
        return templ;
    const qsizetype from = at + marker.size();
    const qsizetype amp = templ.indexOf(QLatin1Char('&'), from);
    return templ.left(from) + QStringLiteral("[id]") + (amp < 0 ? QString() : templ.mid(amp));
}

// A user DNS service or script profile: section Prefix + a title that can be a key name.
std::optional<TProfileSection> ReadTitledProfile(const QString& path, const QString& prefix) {
    std::optional<TProfileSection> profile = ReadProfileSection(path);
    if (!profile || !profile->Name.startsWith(prefix) || !UsableTitle(profile->Name.mid(prefix.size())))
        return std::nullopt;
    return profile;
}

struct TTitledKind {
    const char* Prefix;
    QString LanguageTable::*Corrupted;
    QString LanguageTable::*OverwriteBefore;
    QString LanguageTable::*OverwriteAfter;
    QString LanguageTable::*ImportedBefore;
    QString LanguageTable::*ImportedAfter;
    const char* Refresh; // the command that makes a running copy rebuild its menu
    bool Upgrade;        // the older DNS format is upgraded and its Version key is not copied
};

void ImportTitled(const QString& path, const TTitledKind& kind) {
    const LanguageTable& t = Language();
    std::optional<TProfileSection> profile = ReadTitledProfile(path, QString::fromLatin1(kind.Prefix));
    if (!profile) {
        ReportCorrupted(t.*kind.Corrupted);
        return;
    }
    const QString title = profile->Name.mid(qstrlen(kind.Prefix));
    bool upgraded = false;
    if (kind.Upgrade && ValueOf(*profile, kVersion, QStringLiteral("1")) == QLatin1String("1")) {
        const QString normal = QLatin1String(keys::NormalService);
        SetValue(*profile, normal, UpgradeDnsTemplate(ValueOf(*profile, normal)));
        SetValue(*profile, kVersion, QStringLiteral("2"));
        upgraded = true;
    }
    TMemIniFile ini(ProgramIniPath());
    if (!MayWrite(ini, profile->Name, Quoted(t.*kind.OverwriteBefore, title, t.*kind.OverwriteAfter)))
        return;
    if (upgraded) {
        // The user's own file follows the new format once the import goes ahead.
        try {
            TIniFile file(path);
            file.WriteString(profile->Name, QLatin1String(keys::NormalService),
                             ValueOf(*profile, QLatin1String(keys::NormalService)));
            file.WriteString(profile->Name, kVersion, QStringLiteral("2"));
        } catch (const std::exception&) {
            // A read-only profile still imports.
        }
    }
    WriteSection(ini, *profile, kind.Upgrade ? kVersion : QString());
    UserInterface().MessageDlg(Quoted(t.*kind.ImportedBefore, title, t.*kind.ImportedAfter),
                               TMsgDlgType::Information, TMsgDlgButtons::OK);
    NotifyRunningCopy(QString::fromLatin1(kind.Refresh));
}

const TTitledKind kDnsKind{keys::FreeDNSPrefix,
                           &LanguageTable::Msg_DynDNSCorrupted,
                           &LanguageTable::Msg_DynDNSOverwriteBeforeName,
                           &LanguageTable::Msg_DynDNSOverwriteAfterName,
                           &LanguageTable::Msg_DynDNSImportedBeforeName,
                           &LanguageTable::Msg_DynDNSImportedAfterName,
                           "RenewDynDNS",
                           true};
const TTitledKind kScriptKind{keys::ScriptPrefix,
                              &LanguageTable::Msg_ScriptCorrupted,
                              &LanguageTable::Msg_ScriptOverwriteBeforeName,
                              &LanguageTable::Msg_ScriptOverwriteAfterName,
                              &LanguageTable::Msg_ScriptImportedBeforeName,
                              &LanguageTable::Msg_ScriptImportedAfterName,
                              "RenewScripts",
                              false};

// Runs one import under its icon and title, then ends the process whatever happened.
void RunImport(int icon, const QString& title, void (*import)(const QString&), const QString& path) {
    SetApplicationIcon(icon);
    SetApplicationTitle(title);
    try {
        import(path);
    } catch (const std::exception& e) {
        UserInterface().MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::Error, TMsgDlgButtons::OK);
    }
    EndProcess();
}

} // namespace

ProfileFilesState& ProfileFilesUnit() {
    return TUnitState<ProfileFilesState>::Get();
}

std::optional<TProfileSection> ReadProfileSection(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxProfileBytes)
        return std::nullopt;
    if (file.read(kMaxProfileBytes + 1).contains('\0'))
        return std::nullopt;
    file.close();
    const TIniFile ini(path);
    const QStringList sections = ini.ReadSections();
    if (sections.isEmpty())
        return std::nullopt;
    TProfileSection profile;
    profile.Name = sections.front();
    for (const QString& key : ini.ReadSection(profile.Name))
        profile.Values.emplace_back(key, ini.ReadString(profile.Name, key, QString()));
    return profile;
}

QString UpgradeDnsTemplate(const QString& templ) {
    return ReplaceHostAfter(ReplaceHostAfter(templ, QStringLiteral("hostname=")), QStringLiteral("domain="));
}

void ImportRouterProfile(const QString& path) {
    ImportRouterProfile(path, Language().Msg_RouterCorrupted,
                        [] { NotifyRunningCopy(QStringLiteral("RenewRouters")); });
}

void ImportRouterProfile(const QString& path, const QString& corrupted,
                         const std::function<void()>& refresh) {
    const LanguageTable& t = Language();
    EnsureRoutersIni();
    const std::optional<TProfileSection> profile = ReadProfileSection(path);
    if (!profile) {
        ReportCorrupted(corrupted);
        return;
    }
    TMemIniFile routers(RoutersIniPath());
    if (!MayWrite(routers, profile->Name,
                  Quoted(t.Msg_RouterExistsBeforeName, profile->Name, t.Msg_RouterExistsAfterName)))
        return;
    WriteSection(routers, *profile, {});
    refresh();
    UserInterface().MessageDlg(
        Quoted(t.Msg_RouterImportedBeforeName, profile->Name, t.Msg_RouterImportedAfterName),
        TMsgDlgType::Information, TMsgDlgButtons::OK);
}

void ImportDnsProfile(const QString& path) {
    ImportTitled(path, kDnsKind);
}

void ImportScriptProfile(const QString& path) {
    ImportTitled(path, kScriptKind);
}

void ImportLanguageFile(const QString& path) {
    const LanguageTable& t = Language();
    const QString own = DataPathWithExt(QString::fromLatin1(LanguageFileExt));
    QByteArray bytes;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxProfileBytes)
            bytes = file.readAll();
    }
    const bool text = !bytes.isEmpty() && !bytes.contains('\0');
    if (!text || TIniFile(path).ReadSection(ProgramFileName()).isEmpty()) {
        ReportCorrupted(t.Msg_LangCorrupted);
        return;
    }
    const QString ownPath = QFileInfo(own).canonicalFilePath();
    if (!ownPath.isEmpty() && ownPath == QFileInfo(path).canonicalFilePath()) {
        UserInterface().MessageDlg(t.Msg_LangCurrent, TMsgDlgType::Information, TMsgDlgButtons::OK);
        return;
    }
    if (UserInterface().MessageDlg(t.Msg_LangImport, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) !=
        TModalResult::Yes)
        return;
    // A language file that cannot be replaced stays as it is, without a message.
    if (ReplaceFileAtomically(own, bytes).isEmpty())
        UserInterface().MessageDlg(t.Msg_Lang_Imported, TMsgDlgType::Information, TMsgDlgButtons::OK);
}

void RunModeBlock() {
    StartupFlags& f = StartupUnit();
    ProfileFilesState& u = ProfileFilesUnit();
    if (FirstParamLower() == QLatin1String("ipconfig") && !u.IpConfigRan) {
        u.IpConfigRan = true;
        SetApplicationTitle(QStringLiteral("IPCONFIG"));
        try {
            ShowIpConfig();
        } catch (const std::exception&) {
            // The mode ends the process also when the window failed.
        }
        EndProcess();
        return;
    }
    const LanguageTable& t = Language();
    if (f.ImportRouterMode)
        RunImport(1, t.Title_ImportRouter, &ImportRouterProfile, Param(1));
    else if (f.ImportDnsMode)
        RunImport(2, t.Title_DynDNSImport, &ImportDnsProfile, f.CommandLine);
    else if (f.ImportScriptMode)
        RunImport(3, t.Title_ScriptImport, &ImportScriptProfile, f.CommandLine);
    else if (f.ImportLanguageMode)
        RunImport(4, t.Title_LangImport, &ImportLanguageFile, f.CommandLine);
}

void ShowIpConfig() {
    const QString program = IpConfigProgram();
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return;
    TIpConfigPreset preset;
    const QString title = QStringLiteral("IPCONFIG");
    preset.ExitMode = StartupUnit().ApplicationTitle == title;
    preset.Caption = title;
    RunCaptured(ProgramFolder(), program, {QStringLiteral("/all")}, preset.Lines);
    while (preset.Caption == title && !preset.Lines.isEmpty()) {
        preset.Caption = preset.Lines.takeFirst();
        if (preset.ExitMode)
            SetApplicationTitle(preset.Caption);
    }
    SetApplicationIcon(5);
    try {
        LaunchDialog(TDialog::WinIPCONFIG, preset, nullptr);
    } catch (...) {
        SetApplicationIcon(0);
        throw;
    }
    SetApplicationIcon(0);
}

void SetApplicationIcon(int group) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QString name = group == 0 ? QStringLiteral("MAINICON") : QStringLiteral("MAINICON%1").arg(group);
    QIcon icon;
    for (const char* size : {"16", "32", "48"})
        icon.addFile(QStringLiteral(":/monitor/icons/app/%1/%2.png").arg(QLatin1String(size), name));
    QGuiApplication::setWindowIcon(icon);
}

} // namespace kx
