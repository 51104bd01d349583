#include "monitor/core/forms/Script.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <stdexcept>

namespace kx {

namespace {

const QString kPrefix = QString::fromLatin1(keys::ScriptPrefix);

const TProfileKind kKind{keys::ScriptPrefix, "Script-Definition", ".kxs_def",
                         &LanguageTable::Msg_ScriptReallyDelete, &LanguageTable::Msg_ScriptSendt};

bool Connection(int protocol) {
    return protocol == spHTTP || protocol == spTelnet || protocol == spFTP;
}

bool InList(const TScriptFields& f, int selected) {
    return selected >= 0 && selected < f.Lines.size();
}

} // namespace

const TProfileKind& ScriptProfile() {
    return kKind;
}

TScriptFields ScriptFieldsOf(const TScriptPreset& p) {
    return {p.Title, p.Protocol, p.Host, p.Port, p.Lines, p.Active, p.Username, p.Password};
}

QStringList ScriptProtocolItems() {
    return {QStringLiteral("HTTP"), QStringLiteral("Telnet"), QStringLiteral("FTP"),
            Language().Combo_ScriptTextfile, Language().Combo_ScriptAppstart};
}

TScriptProtocolView ScriptProtocolView(int protocol) {
    const LanguageTable& t = Language();
    TScriptProtocolView v;
    v.LineLabel = t.Label_ScriptAction;
    v.HostLabel = t.Label_ScriptDomain;
    switch (protocol) {
    case spTelnet:
        v.PortReadOnly = true;
        break;
    case spTextFile:
        v.PortReadOnly = true;
        v.PortLabelEnabled = false;
        v.AccountReadOnly = true;
        v.LineLabel = t.Label_ScriptLine;
        v.HostLabel = t.Label_ScriptTextfile;
        break;
    case spProgramStart:
        v.PortReadOnly = true;
        v.PortLabelEnabled = false;
        v.AccountReadOnly = true;
        v.LineLabelEnabled = false;
        v.HostLabel = t.Label_ScriptCall;
        v.LinesReadOnly = true;
        break;
    default:
        break;
    }
    return v;
}

void ChangeScriptProtocol(TScriptFields& f, int protocol) {
    f.Protocol = protocol;
    static const char* const kPorts[] = {"80", "23", "21"};
    if (Connection(protocol))
        f.Port = QString::fromLatin1(kPorts[protocol]);
    if (protocol == spProgramStart)
        f.Lines.clear();
}

TLineButtons ScriptLineButtons(const TScriptFields& f, const QString& line, int selected) {
    TLineButtons b;
    if (f.Protocol == spProgramStart)
        return b;
    // A text file needs its path; a connection its host and port.
    b.Add = !line.isEmpty() && !f.Host.isEmpty() && (!Connection(f.Protocol) || !f.Port.isEmpty());
    b.Change = b.Add && InList(f, selected);
    b.Remove = InList(f, selected);
    return b;
}

TLineButtons ScriptLineClicked(TScriptFields& f, int selected) {
    ChangeScriptProtocol(f, f.Protocol);
    TLineButtons b;
    b.Remove = f.Protocol != spProgramStart && InList(f, selected);
    return b;
}

void AddScriptLine(TScriptFields& f, const QString& line) {
    f.Lines << line;
}

void ChangeScriptLine(TScriptFields& f, int selected, const QString& line) {
    if (InList(f, selected))
        f.Lines[selected] = line;
}

void RemoveScriptLine(TScriptFields& f, int selected) {
    if (InList(f, selected))
        f.Lines.removeAt(selected);
}

TProfileCheck CheckScript(const TScriptFields& f, bool existing) {
    const TTitleCheck title = CheckProfileTitle(kKind, f.Title, existing);
    return {title, title.Free()};
}

void SaveScript(const TScriptFields& f, bool existing) {
    if (!CheckScript(f, existing).SaveEnabled)
        throw std::runtime_error("The script cannot be saved under this title");
    const QString section = ProfileSection(kKind, f.Title, existing);
    TRegistry reg;
    OpenProfileKey(reg, section);
    StoreFlag(reg, store::TargetActive, f.Active);
    Store(reg, store::TargetUsername, f.Username);
    Store(reg, store::ScriptPassword, f.Password);

    // Last, and in one replacement of the file: a failure here undoes the caller's registry update.
    TMemIniFile ini(ProgramIniPath());
    ini.EraseSection(section);
    ini.WriteString(section, QLatin1String(keys::Modified), ModifiedNow());
    for (qsizetype i = 0; i < f.Lines.size(); ++i)
        ini.WriteString(section, QLatin1String(keys::LinePrefix) + QString::number(i), f.Lines[i]);
    ini.WriteInteger(section, QLatin1String(keys::Protocol), f.Protocol);
    ini.WriteString(section, QLatin1String(keys::Host), f.Host);
    ini.WriteString(section, QLatin1String(keys::Port), f.Port);
    ini.UpdateFile();
    PostingPassUnit().ForceUpdate[ptScript] = 1;
}

QStringList ScriptProfileLines(const TScriptFields& f, bool existing) {
    QStringList lines{QStringLiteral("[") + kPrefix + f.Title + QStringLiteral("]"),
                      QStringLiteral("Modified=") + ExportModified(ProfileSection(kKind, f.Title, existing))};
    for (qsizetype i = 0; i < f.Lines.size(); ++i)
        lines << QStringLiteral("Line-%1=").arg(i) + f.Lines[i];
    lines << QStringLiteral("Protocol=") + QString::number(f.Protocol) << QStringLiteral("Host=") + f.Host
          << QStringLiteral("Port=") + f.Port;
    return lines;
}

TScriptPreset OpenScript() {
    TScriptPreset p;
    p.Caption = Language().Title_ScriptNew;
    p.Title = Language().Edit_ScriptNew;
    return p;
}

TScriptPreset OpenScript(const QString& title) {
    TScriptPreset p;
    p.Caption = Language().Title_ScriptEdit;
    p.TitleReadOnly = true;
    p.SaveEnabled = false;
    p.SendEnabled = false;
    p.DeleteEnabled = true;
    const QString section = ProfileSection(kKind, title, true);
    const TIniFile ini(ProgramIniPath());
    if (StoredSectionFound(ini, section)) {
        p.Title = title;
        for (const QString& key : ini.ReadSection(section))
            if (key.startsWith(QLatin1String(keys::LinePrefix)))
                p.Lines << ini.ReadString(section, key, QString());
        p.Protocol = ini.ReadInteger(section, QLatin1String(keys::Protocol), 0);
        p.Host = ini.ReadString(section, QLatin1String(keys::Host), QString());
        p.Port = ini.ReadString(section, QLatin1String(keys::Port), QString());
    }
    TRegistry reg;
    if (reg.OpenKey(ProductSubKey(kPrefix + p.Title), false)) {
        p.Active = StoredFlag(reg, store::TargetActive);
        p.Username = StoredText(reg, store::TargetUsername);
        p.Password = StoredText(reg, store::ScriptPassword);
    }
    return p;
}

} // namespace kx
