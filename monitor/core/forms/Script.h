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

// The scripts as a kind of profile (the editors' core, ProfileEditor.h).
const TProfileKind& ScriptProfile();

// Opening the editor from the menu: a new script, or the stored one of Title (as the menu item
// keeps it). A missing section shows the language's error message and keeps the registry values
// only. The editor shows ScriptFieldsOf the preset; a stored script's preset enables Delete.
TScriptPreset OpenScript();
TScriptPreset OpenScript(const QString& title);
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

// The check after every edit: Save and Export need a free title.
TProfileCheck CheckScript(const TScriptFields& fields, bool existing);

// Writes the whole section anew and the subkey's Active and account; the next cycle runs the
// script again. Raises when the title does not pass the check.
void SaveScript(const TScriptFields& fields, bool existing);

// The profile file's lines (exported and submitted): section with the title as typed, Modified,
// the lines, Protocol, Host, Port. No account value goes into them.
QStringList ScriptProfileLines(const TScriptFields& fields, bool existing);

} // namespace kx
