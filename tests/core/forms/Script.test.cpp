// The script editor's logic: the fields per protocol, the line buttons and edits, what Save and
// Delete leave in the program ini and the store, and the exported profile.

#include "monitor/core/forms/Script.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/app/ProfileFiles.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/forms/SubmitProfile.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/core/forms/StoredValue.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// KX_FIXTURES has to be a string literal, since it is joined to the next one at compile time. The
// closing slash lets a file name be appended directly.
const QString kFixtures = QStringLiteral(KX_FIXTURES "/profiles/");

class ScriptTest : public ::testing::Test {
protected:
    static QString Reg(const QString& subKey, const QString& name) { return test::StoredValue(subKey, name); }
    // What the editor's Export does with the fields.
    static bool Export(const TScriptFields& f, bool existing) {
        return ExportProfile(ScriptProfile(), ScriptProfileLines(f, existing), f.Title, existing);
    }
    static TScriptFields WebHook() {
        return {QStringLiteral("Web hook"),
                spHTTP,
                QStringLiteral("hooks.example.org"),
                QStringLiteral("8080"),
                {QStringLiteral("/set?ip=[ip]&user=[un]"), QStringLiteral("/log?ip=[ip]")},
                true,
                QStringLiteral("john"),
                QStringLiteral("se&cr et")};
    }

    test::FreshUnits units;
    test::TempEnv env;
    test::FakeUserInterface ui;
};

TEST_F(ScriptTest, ProtocolSwitch) {
    const LanguageTable& t = Language();
    // HTTP, Telnet and FTP put their own port in place of "8080", even when the protocol was HTTP
    // already. Text file and program start leave it alone. Program start also empties the lines,
    // so two become none.
    const struct {
        int protocol;
        const char* port; // after the switch from "8080"
        qsizetype lines;  // of two
        bool portReadOnly, portLabel, accountReadOnly, lineLabel, linesReadOnly;
    } cases[] = {
        {spHTTP, "80", 2, false, true, false, true, false},
        {spTelnet, "23", 2, true, true, false, true, false},
        {spFTP, "21", 2, false, true, false, true, false},
        {spTextFile, "8080", 2, true, false, true, true, false},
        {spProgramStart, "8080", 0, true, false, true, false, true},
    };
    // Both label arrays are indexed by the protocol number, so their order has to follow the
    // values of the sp constants: HTTP first, program start last.
    const QString lineLabels[] = {t.Label_ScriptAction, t.Label_ScriptAction, t.Label_ScriptAction,
                                  t.Label_ScriptLine, t.Label_ScriptAction};
    const QString hostLabels[] = {t.Label_ScriptDomain, t.Label_ScriptDomain, t.Label_ScriptDomain,
                                  t.Label_ScriptTextfile, t.Label_ScriptCall};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        // Fresh fields for each case, so that each switch starts from port 8080 and two lines and
        // not from the result of the case before.
        TScriptFields f = WebHook();
        ChangeScriptProtocol(f, c.protocol);
        EXPECT_EQ(f.Protocol, c.protocol);
        EXPECT_EQ(f.Port, QString::fromLatin1(c.port));
        EXPECT_EQ(f.Lines.size(), c.lines);
        // The view is computed from the protocol number alone; it takes no fields and so cannot
        // depend on what the user has typed.
        const TScriptProtocolView v = ScriptProtocolView(c.protocol);
        EXPECT_EQ(v.PortReadOnly, c.portReadOnly);
        EXPECT_EQ(v.PortLabelEnabled, c.portLabel);
        EXPECT_EQ(v.AccountReadOnly, c.accountReadOnly);
        EXPECT_EQ(v.LineLabelEnabled, c.lineLabel);
        EXPECT_EQ(v.LinesReadOnly, c.linesReadOnly);
        EXPECT_EQ(v.LineLabel, lineLabels[c.protocol]);
        EXPECT_EQ(v.HostLabel, hostLabels[c.protocol]);
    }
    // Telnet, then HTTP and FTP: their own ports come back.
    TScriptFields f = WebHook();
    ChangeScriptProtocol(f, spTelnet);
    ChangeScriptProtocol(f, spFTP);
    EXPECT_EQ(f.Port, QStringLiteral("21"));
    // The position in this list matches the protocol number, as in the label arrays above, so a
    // new protocol has to take the same place in all of them.
    EXPECT_EQ(ScriptProtocolItems(),
              (QStringList{QStringLiteral("HTTP"), QStringLiteral("Telnet"), QStringLiteral("FTP"),
                           QStringLiteral("Textfile"), QStringLiteral("Applicationstart")}));
}

TEST_F(ScriptTest, LineButtonsAndEdits) {
    const struct {
        int protocol;
        const char* host;
        const char* port;
        const char* line;
        int selected;
        bool add, change, remove;
    } cases[] = {
        {spHTTP, "h", "80", "l", -1, true, false, false},
        {spHTTP, "h", "80", "l", 1, true, true, true},
        {spHTTP, "", "80", "l", 0, false, false, true},
        {spHTTP, "h", "", "l", 0, false, false, true},
        {spTelnet, "h", "23", "", 0, false, false, true},
        {spFTP, "h", "21", "l", 2, true, false, false}, // no such line
        {spTextFile, "/tmp/ip.txt", "", "l", 0, true, true, true},
        {spTextFile, "", "", "l", 0, false, false, true},
        {spProgramStart, "prog [ip]", "", "l", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        TScriptFields f = WebHook();
        f.Protocol = c.protocol;
        f.Host = QString::fromLatin1(c.host);
        f.Port = QString::fromLatin1(c.port);
        const TLineButtons b = ScriptLineButtons(f, QString::fromLatin1(c.line), c.selected);
        EXPECT_EQ(b.Add, c.add);
        EXPECT_EQ(b.Change, c.change);
        EXPECT_EQ(b.Remove, c.remove);
    }
    // A click offers Remove only, and the port the user typed gives way to the protocol's own.
    TScriptFields f = WebHook();
    const TLineButtons clicked = ScriptLineClicked(f, 0);
    EXPECT_FALSE(clicked.Add);
    EXPECT_FALSE(clicked.Change);
    EXPECT_TRUE(clicked.Remove);
    EXPECT_EQ(f.Port, QStringLiteral("80"));
    EXPECT_EQ(f.Lines, WebHook().Lines);

    AddScriptLine(f, QStringLiteral("c"));
    ChangeScriptLine(f, 0, QStringLiteral("a"));
    RemoveScriptLine(f, 1);
    RemoveScriptLine(f, 7);
    ChangeScriptLine(f, -1, QStringLiteral("x"));
    EXPECT_EQ(f.Lines, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(ScriptTest, SaveWritesTheWholeSectionAnew) {
    const QString section = QStringLiteral("Script-Web hook");
    {
        TIniFile ini(ProgramIniPath());
        for (int i = 0; i < 5; ++i)
            ini.WriteString(section, QStringLiteral("Line-%1").arg(i), QStringLiteral("old"));
        ini.WriteString(section, QStringLiteral("IsImported"), QStringLiteral("True"));
        ini.WriteString(QStringLiteral("FreeDNS-Other"), QStringLiteral("NormalService"),
                        QStringLiteral("http://x/"));
        ini.UpdateFile();
        TRegistry reg;
        reg.OpenKey(ProductSubKey(section), true);
        reg.WriteString(QStringLiteral("LastUpdated"), QStringLiteral("84.133.20.7"));
    }
    const TScriptFields f = WebHook();
    SaveScript(f, true);

    const TIniFile ini(ProgramIniPath());
    const QStringList keys = ini.ReadSection(section);
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("Modified"), QStringLiteral("Line-0"), QStringLiteral("Line-1"),
                           QStringLiteral("Protocol"), QStringLiteral("Host"), QStringLiteral("Port")}));
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Line-0"), {}), f.Lines[0]);
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Line-1"), {}), f.Lines[1]);
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Protocol"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Host"), {}), f.Host);
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Port"), {}), f.Port);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("FreeDNS-Other")));

    EXPECT_EQ(Reg(section, QStringLiteral("Active")), QStringLiteral("1"));
    EXPECT_EQ(Reg(section, QStringLiteral("Username")), QStringLiteral("john"));
    EXPECT_EQ(
        ScrambleText(Reg(section, QStringLiteral("Password")), 0, QString::fromLatin1(settings::ProfileKey)),
        f.Password);
    EXPECT_EQ(Reg(section, QStringLiteral("LastUpdated")), QStringLiteral("84.133.20.7"));
    EXPECT_EQ(PostingPassUnit().ForceUpdate[ptScript], 1);

    TScriptFields reopened = ScriptFieldsOf(OpenScript(QStringLiteral("Web hook")));
    EXPECT_EQ(reopened, f);

    // A program start keeps no lines.
    TScriptFields call = WebHook();
    call.Title = QStringLiteral("Call");
    ChangeScriptProtocol(call, spProgramStart);
    SaveScript(call, false);
    EXPECT_EQ(TIniFile(ProgramIniPath()).ReadSection(QStringLiteral("Script-Call")),
              (QStringList{QStringLiteral("Modified"), QStringLiteral("Protocol"), QStringLiteral("Host"),
                           QStringLiteral("Port")}));
}

TEST_F(ScriptTest, NewScriptNeverLandsOnAStoredOne) {
    SaveScript(WebHook(), false);
    TScriptFields other = WebHook();
    other.Password = QStringLiteral("other");
    for (const char* title : {"web hook", " Web hook", "Web &hook", "Web]hook", ""}) {
        SCOPED_TRACE(title);
        other.Title = QString::fromUtf8(title);
        EXPECT_FALSE(CheckScript(other, false).SaveEnabled);
        EXPECT_THROW(SaveScript(other, false), std::exception);
    }
    EXPECT_EQ(ScrambleText(Reg(QStringLiteral("Script-Web hook"), QStringLiteral("Password")), 0,
                           QString::fromLatin1(settings::ProfileKey)),
              QStringLiteral("se&cr et"));
    // A service of that title is no script.
    TIniFile ini(ProgramIniPath());
    ini.WriteString(QStringLiteral("FreeDNS-Dns"), QStringLiteral("NormalService"),
                    QStringLiteral("http://x/"));
    ini.UpdateFile();
    other.Title = QStringLiteral("Dns");
    EXPECT_TRUE(CheckScript(other, false).SaveEnabled);
}

TEST_F(ScriptTest, DeleteRemovesSectionAndSubkey) {
    SaveScript(WebHook(), false);
    ui.answers.push_back(TModalResult::No);
    EXPECT_FALSE(DeleteProfile(ScriptProfile(), WebHook().Title, true));
    EXPECT_TRUE(TIniFile(ProgramIniPath()).SectionExists(QStringLiteral("Script-Web hook")));

    ui.answers.push_back(TModalResult::Yes);
    EXPECT_TRUE(DeleteProfile(ScriptProfile(), WebHook().Title, true));
    EXPECT_EQ(ui.shown.back().text, QStringLiteral("Do you really want to delete this script?"));
    EXPECT_FALSE(TIniFile(ProgramIniPath()).SectionExists(QStringLiteral("Script-Web hook")));
    // A later script of the title starts without the old password.
    EXPECT_EQ(Reg(QStringLiteral("Script-Web hook"), QStringLiteral("Password")), QStringLiteral("<no key>"));
}

TEST_F(ScriptTest, ExportWritesTheProfileWithoutAccount) {
    const TScriptFields f = WebHook();
    SaveScript(f, false);
    TIniFile ini(ProgramIniPath());
    ini.WriteString(QStringLiteral("Script-Web hook"), QStringLiteral("Modified"),
                    QStringLiteral("06.05.2024 07:08:09"));
    ini.UpdateFile();

    ui.chosenPaths.push_back(env.path(QStringLiteral("hook")));
    ASSERT_TRUE(Export(f, false));
    const QByteArray bytes = test::TempEnv::readFile(env.path(QStringLiteral("hook.kxs_def")));
    EXPECT_EQ(bytes, test::TempEnv::readFile(kFixtures + QStringLiteral("web-hook.kxs_def")));
    EXPECT_FALSE(bytes.contains("john"));
    EXPECT_FALSE(bytes.contains("se&cr et"));
    EXPECT_EQ(ui.chooserCaptions.value(0), QStringLiteral("Script-Definition"));
    EXPECT_TRUE(
        SubmissionText(ScriptProfileLines(f, false)).startsWith(QStringLiteral("\\n[Script-Web hook]\\n")));
}

TEST_F(ScriptTest, ExportedProfileImportsAsTheScript) {
    ProfileFilesUnit().NotifyRunningCopy = [](const QString&) {};
    const TScriptFields f = WebHook();
    const QString path = env.path(QStringLiteral("hook.kxs_def"));
    ui.chosenPaths.push_back(path);
    ASSERT_TRUE(Export(f, false));

    ImportScriptProfile(path);
    EXPECT_EQ(TIniFile(ProgramIniPath())
                  .ReadString(QStringLiteral("Script-Web hook"), QStringLiteral("IsImported"), {}),
              QStringLiteral("True"));
    TScriptFields imported = ScriptFieldsOf(OpenScript(QStringLiteral("Web hook")));
    TScriptFields expected = f;
    expected.Active = false;
    expected.Username.clear();
    expected.Password.clear();
    EXPECT_EQ(imported, expected);
}

} // namespace
} // namespace kx
