#pragma once
// The script editor (TScript): an action of the user's own that runs when the WAN IP changes (an
// HTTP call, telnet or FTP commands, a text file, a program start). Stored under one title in the
// program ini (section "Script-" + title: Modified, Line-n, Protocol, Host, Port) and in the
// registry subkey of the same name (Active, account, LastUpdated).

#include "monitor/core/base/DialogIds.h"
#include "monitor/core/forms/ProfileEditor.h"

#include <QString>
#include <QStringList>

namespace kx {

enum TScriptProtocol { spHTTP, spTelnet, spFTP, spTextFile, spProgramStart };
inline constexpr int kScriptProtocolCount = spProgramStart + 1;

struct TScriptFields {
    QString Title;
    int Protocol = spHTTP;
    QString Host; // host, text file or program call
    QString Port;
    QStringList Lines;
    bool Active = false;
    QString Username;
    QString Password; // in clear; stored scrambled

    bool operator==(const TScriptFields&) const = default;
};

// The fields a preset opens with; an existing script is one whose preset enables Delete.
TScriptFields ScriptFieldsOf(const TScriptPreset& preset);

// The protocol choice's items, in protocol order.
QStringList ScriptProtocolItems();

// How the fields look for a protocol.
struct TScriptProtocolView {
    QString LineLabel, HostLabel;
    bool LineLabelEnabled = true;
    bool PortReadOnly = false, PortLabelEnabled = true;
    bool AccountReadOnly = false; // user name and password, and their labels disabled
    bool LinesReadOnly = false;   // the list and the line field
};
TScriptProtocolView ScriptProtocolView(int protocol);

// The user chose Protocol: HTTP, Telnet and FTP get their port, a program start has no lines.
void ChangeScriptProtocol(TScriptFields& fields, int protocol);

// The line buttons after an edit of the line, port or host field, or a click on a line.
struct TLineButtons {
    bool Add = false, Change = false, Remove = false;
};
TLineButtons ScriptLineButtons(const TScriptFields& fields, const QString& line, int selected);
// A click on a line: it goes into the line field and the protocol's settings apply again (a
// connection gets its own port back); only Remove is offered until the next edit.
TLineButtons ScriptLineClicked(TScriptFields& fields, int selected);

// The line list edits; an index outside the list changes nothing.
void AddScriptLine(TScriptFields& fields, const QString& line);
void ChangeScriptLine(TScriptFields& fields, int selected, const QString& line);
void RemoveScriptLine(TScriptFields& fields, int selected);

// The title check: whether Save and Export may run.
TTitleCheck CheckScriptTitle(const TScriptFields& fields, bool existing);

// Writes the whole section anew and the subkey's Active and account; the next cycle runs the
// script again. Raises when the title does not pass the check.
void SaveScript(const TScriptFields& fields, bool existing);

// Asks, then removes the section and the subkey (its password must not pass to a later script of
// the title). True when deleted.
bool DeleteScript(const TScriptFields& fields, bool existing);

// The profile file's lines: section with the title as typed, Modified, the lines, Protocol, Host,
// Port. No account value goes into them.
QStringList ScriptProfileLines(const TScriptFields& fields, bool existing);

// Export to a ".kxs_def" file (false when cancelled) and the submission to the maker.
bool ExportScript(const TScriptFields& fields, bool existing);
void SendScript(const TScriptFields& fields, bool existing);

// The presets of a new script and of a stored one (Title as the menu item keeps it). A missing
// section shows the language's error message and keeps the registry values only.
TScriptPreset NewScriptPreset();
TScriptPreset ScriptPresetOf(const QString& title);

} // namespace kx
