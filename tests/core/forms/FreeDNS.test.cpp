// The user DNS service editor's logic: the field check, what Save and Delete leave in the program
// ini and the store, and the exported profile.

#include "monitor/core/forms/FreeDNS.h"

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

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kx {
namespace {

// Tests the service editor's functions on plain fields, with the user's answers and chosen paths
// queued in a fake interface. A service lives in two places under one section name, "FreeDNS-"
// plus its title: the address and marks in the program ini, the account and posting state in the
// registry. Save has to pass the field check and then writes both, Delete removes both after a
// Yes, and Export writes a profile that leaves the account out. The tests seed and read the two
// places directly, so that an error in one form function cannot be hidden by another.
const QString kFixtures = QStringLiteral(KX_FIXTURES "/profiles/");

class FreeDnsTest : public ::testing::Test {
protected:
    // Writes past the editor, so a test can start from a state that Save would refuse or would not
    // produce, such as a section name with "&". The ini is flushed here because the functions
    // under test open it on their own.
    static void Seed(const QString& section, const QString& key, const QString& value) {
        TIniFile ini(ProgramIniPath());
        ini.WriteString(section, key, value);
        ini.UpdateFile();
    }
    // Tells a key that is absent from one that is present but empty, which ReadString with an
    // empty default could not do.
    static QString Ini(const QString& section, const QString& key) {
        const TIniFile ini(ProgramIniPath());
        return ini.ValueExists(section, key) ? ini.ReadString(section, key, QString())
                                             : QStringLiteral("<missing>");
    }
    // A subkey that does not exist reads as "<no key>", which the refusal and delete tests rely
    // on.
    static QString Reg(const QString& subKey, const QString& name) { return test::StoredValue(subKey, name); }
    // What the editor's Export does with the fields.
    static bool Export(const TFreeDnsFields& f, bool existing) {
        return ExportProfile(FreeDnsProfile(), FreeDnsProfileLines(f, existing), f.Title, existing);
    }
    // The values are given by position, so a change in the order of TFreeDnsFields has to be
    // followed here. The last two are Active and ForceUpdate. The password holds "&" and a blank
    // on purpose, to show that both survive storage.
    static TFreeDnsFields Service(const QString& title) {
        return {title,
                QStringLiteral("https://dns.example.org/update?host=[id]&ip=[ip]&user=[un]&pass=[pw]"),
                QStringLiteral("john"),
                QStringLiteral("se&cr et"),
                QStringLiteral("home.example.org"),
                true,
                false};
    }

    test::FreshUnits units;
    test::TempEnv env;
    test::FakeUserInterface ui;
};

TEST_F(FreeDnsTest, FieldCheck) {
    Seed(QStringLiteral("FreeDNS-Stored"), QStringLiteral("NormalService"), QStringLiteral("http://a/"));
    // The stored name carries the "&" here, while the title tried against it is "Amp". Together
    // with "St&ored" this shows that the comparison ignores "&" on both sides.
    Seed(QStringLiteral("FreeDNS-A&mp"), QStringLiteral("NormalService"), QStringLiteral("http://a/"));
    Seed(QStringLiteral("Script-Other"), QStringLiteral("Host"), QStringLiteral("a"));
    const struct {
        const char* title;
        const char* url;
        bool existing;
        TTitleState state;
        bool save;
    } cases[] = {
        {"My DNS", "http://x/", false, TTitleState::Free, true},
        {"My DNS", "HTTPS://x/", false, TTitleState::Free, true},
        {"My DNS", "ftp://x/", false, TTitleState::Free, false},
        {"My DNS", "dns.example.org/?ip=[ip]", false, TTitleState::Free, false},
        {"My DNS", "", false, TTitleState::Free, false},
        {"", "http://x/", false, TTitleState::Empty, false},
        // A stored service in another case, with other "&" or outer blanks.
        {"stored", "http://x/", false, TTitleState::Taken, false},
        {" Stored ", "http://x/", false, TTitleState::Taken, false},
        {"St&ored", "http://x/", false, TTitleState::Taken, false},
        {"Amp", "http://x/", false, TTitleState::Taken, false},
        // A script's title is not a service's.
        {"Other", "http://x/", false, TTitleState::Free, true},
        // Its own section never counts against a stored service.
        {"Stored", "http://x/", true, TTitleState::Free, true},
        {"a/b", "http://x/", false, TTitleState::Refused, false},
        {"a\\b", "http://x/", false, TTitleState::Refused, false},
        {"a]b", "http://x/", false, TTitleState::Refused, false},
        {"a=b", "http://x/", false, TTitleState::Refused, false},
        {"[a", "http://x/", false, TTitleState::Refused, false},
        {";a", "http://x/", false, TTitleState::Refused, false},
        {"a..b", "http://x/", false, TTitleState::Refused, false},
        {"a\tb", "http://x/", false, TTitleState::Refused, false},
        {"&", "http://x/", false, TTitleState::Refused, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " | " + c.url);
        TFreeDnsFields f;
        f.Title = QString::fromUtf8(c.title);
        f.Url = QString::fromUtf8(c.url);
        const TProfileCheck check = CheckFreeDns(f, c.existing);
        EXPECT_EQ(check.Title.State, c.state);
        EXPECT_EQ(check.SaveEnabled, c.save);
        // Holds for each row: a warning is shown exactly when there is a text to explain it, so a
        // new state must not set one without the other.
        EXPECT_EQ(check.Title.WarningVisible(), !check.Title.Tip.isEmpty());
        if (c.state == TTitleState::Taken) {
            EXPECT_EQ(check.Title.Tip, QStringLiteral("This Title already exists!"));
        }
        if (c.state == TTitleState::Refused) {
            EXPECT_EQ(check.Title.Tip, Language().Hint_TitleRefused);
        }
    }
}

TEST_F(FreeDnsTest, SaveWritesIniAndStore) {
    Seed(QStringLiteral("FreeDNS-Other"), QStringLiteral("NormalService"), QStringLiteral("http://other/"));
    // The "&" is dropped from the section name, so "My&DNS" is stored under "FreeDNS-MyDNS" in
    // both the ini and the registry.
    TFreeDnsFields f = Service(QStringLiteral("My&DNS"));
    f.ForceUpdate = true;
    SaveFreeDns(f, false);

    const QString section = QStringLiteral("FreeDNS-MyDNS");
    EXPECT_EQ(Ini(section, QStringLiteral("NormalService")), f.Url);
    // The stamp is the time of the save, so only its shape can be compared. Slashes are the form
    // without a country override; the next test gets dots with country code 49.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(Ini(section, QStringLiteral("Modified")))
                    .hasMatch())
        << Ini(section, QStringLiteral("Modified")).toStdString();
    EXPECT_EQ(Reg(section, QStringLiteral("Username")), QStringLiteral("john"));
    EXPECT_EQ(Reg(section, QStringLiteral("Hostname")), QStringLiteral("home.example.org"));
    EXPECT_EQ(Reg(section, QStringLiteral("Active")), QStringLiteral("1"));
    // The force box puts this word in place of a posted IP, so that it matches no real address.
    EXPECT_EQ(Reg(section, QStringLiteral("LastUpdated")), QStringLiteral("forced"));
    const QString stored = Reg(section, QStringLiteral("Password"));
    // Checked apart from the decoding below, since a password stored in the clear has to fail
    // here.
    EXPECT_NE(stored, f.Password);
    EXPECT_EQ(ScrambleText(stored, 0, QString::fromLatin1(settings::ServiceKey)), f.Password);
    EXPECT_EQ(PostingPassUnit().ForceUpdate[ptFreeDNS], 1);
    // A save must leave the other services' sections as they were.
    EXPECT_EQ(Ini(QStringLiteral("FreeDNS-Other"), QStringLiteral("NormalService")),
              QStringLiteral("http://other/"));

    // The editor reopens it as it was saved.
    TFreeDnsFields reopened = FreeDnsFieldsOf(OpenFreeDns(QStringLiteral("MyDNS")));
    // Two fields come back different by design: the title is read from the section name, which has
    // no "&", and the force box is not remembered.
    f.Title = QStringLiteral("MyDNS");
    f.ForceUpdate = false;
    EXPECT_EQ(reopened, f);
}

TEST_F(FreeDnsTest, SaveOfStoredServiceKeepsImportMarkAndPostedIP) {
    const QString section = QStringLiteral("FreeDNS-Imported");
    Seed(section, QStringLiteral("NormalService"), QStringLiteral("http://old/"));
    // Marks the section as an import and, in the block below, as already posted. Neither value is
    // a field set by this test, so a save that rebuilt the section or the subkey from the fields
    // alone would lose them.
    Seed(section, QStringLiteral("IsImported"), QStringLiteral("True"));
    {
        TRegistry reg;
        reg.OpenKey(ProductSubKey(section), true);
        reg.WriteString(QStringLiteral("LastUpdated"), QStringLiteral("84.133.20.7"));
    }
    // Has to be set before the save, as it decides how the Modified stamp is written.
    LanguageTextUnit().CountryCodeOverride = 49;
    TFreeDnsFields f = Service(QStringLiteral("Imported"));
    f.Active = false;
    // With true the service's own section does not count as a taken title; with false the same
    // call would be refused.
    SaveFreeDns(f, true);
    EXPECT_EQ(Ini(section, QStringLiteral("IsImported")), QStringLiteral("True"));
    EXPECT_EQ(Ini(section, QStringLiteral("NormalService")), f.Url);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(Ini(section, QStringLiteral("Modified")))
                    .hasMatch());
    // ForceUpdate is off, so the last posted IP stays instead of turning into "forced".
    EXPECT_EQ(Reg(section, QStringLiteral("LastUpdated")), QStringLiteral("84.133.20.7"));
    EXPECT_EQ(Reg(section, QStringLiteral("Active")), QStringLiteral("0"));
    // Without the force box too: a new service is then posted at the next cycle.
    EXPECT_EQ(PostingPassUnit().ForceUpdate[ptFreeDNS], 1);
}

TEST_F(FreeDnsTest, SaveRefusesWhatTheCheckRefuses) {
    Seed(QStringLiteral("FreeDNS-Taken"), QStringLiteral("NormalService"), QStringLiteral("http://kept/"));
    TFreeDnsFields badUrl = Service(QStringLiteral("Fine"));
    badUrl.Url = QStringLiteral("ftp://x/");
    // One case for each ground of refusal: a title that is taken in another letter case, a
    // character that is not allowed, and an address that is not http.
    for (const TFreeDnsFields& f :
         {Service(QStringLiteral("taken")), Service(QStringLiteral("a]b")), badUrl}) {
        SCOPED_TRACE(f.Title.toStdString());
        // Save runs the check itself and throws, so it does not depend on the caller having
        // disabled its button.
        EXPECT_THROW(SaveFreeDns(f, false), std::exception);
    }
    EXPECT_EQ(Ini(QStringLiteral("FreeDNS-Taken"), QStringLiteral("NormalService")),
              QStringLiteral("http://kept/"));
    // The refusal has to come before the first write: the address is the old one, no registry
    // subkey was created and no posting was armed. A check made between the two stores would leave
    // a half-saved service.
    EXPECT_EQ(Reg(QStringLiteral("FreeDNS-Taken"), QStringLiteral("Username")), QStringLiteral("<no key>"));
    EXPECT_EQ(Ini(QStringLiteral("FreeDNS-Fine"), QStringLiteral("NormalService")),
              QStringLiteral("<missing>"));
    EXPECT_EQ(PostingPassUnit().ForceUpdate[ptFreeDNS], 0);
}

TEST_F(FreeDnsTest, DeleteRemovesSectionAndSubkeyOnYesOnly) {
    SaveFreeDns(Service(QStringLiteral("Gone")), false);
    // The second service is there to show that the delete is limited to the one title.
    SaveFreeDns(Service(QStringLiteral("Stays")), false);

    ui.answers.push_back(TModalResult::No);
    EXPECT_FALSE(DeleteProfile(FreeDnsProfile(), QStringLiteral("Gone"), true));
    EXPECT_NE(Ini(QStringLiteral("FreeDNS-Gone"), QStringLiteral("NormalService")),
              QStringLiteral("<missing>"));

    ui.answers.push_back(TModalResult::Yes);
    // The fake keeps its questions over both calls, so shown[0] belongs to the No and shown[1] to
    // this Yes.
    EXPECT_TRUE(DeleteProfile(FreeDnsProfile(), QStringLiteral("Gone"), true));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].text, QStringLiteral("Do you really want to delete this DNS-service?"));
    // The section and the registry subkey are checked separately, since a subkey left behind would
    // keep the account on the machine after the service is gone.
    EXPECT_FALSE(TIniFile(ProgramIniPath()).SectionExists(QStringLiteral("FreeDNS-Gone")));
    EXPECT_EQ(Reg(QStringLiteral("FreeDNS-Gone"), QStringLiteral("Password")), QStringLiteral("<no key>"));
    EXPECT_NE(Ini(QStringLiteral("FreeDNS-Stays"), QStringLiteral("NormalService")),
              QStringLiteral("<missing>"));
    EXPECT_EQ(Reg(QStringLiteral("FreeDNS-Stays"), QStringLiteral("Username")), QStringLiteral("john"));
}

TEST_F(FreeDnsTest, ExportWritesTheProfileWithoutAccount) {
    const TFreeDnsFields f = Service(QStringLiteral("My&DNS"));
    SaveFreeDns(f, false);
    // Save stamps the current time, so the stamp is replaced afterwards by a fixed one. Seeding it
    // before the save would be overwritten, and the bytes could not match the fixture.
    Seed(QStringLiteral("FreeDNS-MyDNS"), QStringLiteral("Modified"), QStringLiteral("05/06/2024 07:08:09"));

    const QString path = env.path(QStringLiteral("out"));
    // The path has no extension; the export adds ".kxd_def", which is why the file is read under
    // the longer name.
    ui.chosenPaths.push_back(path);
    ASSERT_TRUE(Export(f, false));
    const QByteArray bytes = test::TempEnv::readFile(path + QStringLiteral(".kxd_def"));
    EXPECT_EQ(bytes, test::TempEnv::readFile(kFixtures + QStringLiteral("my-dns.kxd_def")));
    // The address holds only placeholders such as [un] and [pw], so no value of the account may
    // turn up in a file that is meant to be passed on.
    for (const char* secret : {"john", "se&cr et", "home.example.org"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    ASSERT_EQ(ui.chooserCaptions.size(), 1);
    EXPECT_EQ(ui.chooserCaptions[0], QStringLiteral("DynDNS-Definition"));

    // The submitted text is the same profile, each line led by backslash and "n".
    EXPECT_TRUE(
        SubmissionText(FreeDnsProfileLines(f, false)).startsWith(QStringLiteral("\\n[FreeDNS-My&DNS]\\n")));
}

TEST_F(FreeDnsTest, ExportFileSteps) {
    const TFreeDnsFields f = Service(QStringLiteral("Unsaved"));
    const QString upper = env.writeFile(QStringLiteral("keep.KXD_DEF"), "old");

    // Cancelled chooser, and No to replacing: nothing written.
    EXPECT_FALSE(Export(f, false));
    // The call before this had no path queued, which stands for a cancelled chooser. From here a
    // path is given and the file exists, so the question about overwriting comes up.
    ui.chosenPaths.push_back(upper);
    ui.answers.push_back(TModalResult::No);
    EXPECT_FALSE(Export(f, false));
    EXPECT_EQ(test::TempEnv::readFile(upper), QByteArray("old"));
    EXPECT_EQ(ui.shown.back().text, QStringLiteral("Do you really want to overwrite this file?"));

    // Yes replaces it; an extension in other case is not added again.
    ui.chosenPaths.push_back(upper);
    ui.answers.push_back(TModalResult::Yes);
    ASSERT_TRUE(Export(f, false));
    const QList<QByteArray> lines = test::TempEnv::readFile(upper).split('\n');
    // Splitting at "\n" leaves the "\r" on each line, and 5 pieces mean four line ends. The
    // expectations below therefore include the "\r".
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QByteArray("[FreeDNS-Unsaved]\r"));
    // Never saved: now, as day.month.year whatever the language.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Modified=\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\r$"))
            .match(QString::fromLatin1(lines[1]))
            .hasMatch())
        << lines[1].toStdString();
    EXPECT_FALSE(QFile::exists(upper + QStringLiteral(".kxd_def")));

    // A folder that cannot be written raises.
    ui.chosenPaths.push_back(env.path(QStringLiteral("missing/folder/x")));
    // A failed write throws, while false means that the user backed out, so a caller can tell the
    // two apart.
    EXPECT_THROW(Export(f, false), std::exception);
}

TEST_F(FreeDnsTest, ExportedProfileImportsAsTheService) {
    // Replaces the notification with one that does nothing, so the import has no effect outside
    // the test.
    ProfileFilesUnit().NotifyRunningCopy = [](const QString&) {};
    TFreeDnsFields f = Service(QStringLiteral("Round"));
    // A literal host name: the import upgrades only profiles without Version 2.
    f.Url = QStringLiteral("http://dns.example.org/nic?hostname=fixed.example.org&myip=[ip]");
    const QString path = env.path(QStringLiteral("round.kxd_def"));
    ui.chosenPaths.push_back(path);
    ASSERT_TRUE(Export(f, false));
    const QByteArray exported = test::TempEnv::readFile(path);

    ImportDnsProfile(path);
    // The import may only read the profile; the bytes taken before it are compared to prove that
    // the file was not rewritten.
    EXPECT_EQ(test::TempEnv::readFile(path), exported);
    const QString section = QStringLiteral("FreeDNS-Round");
    EXPECT_EQ(Ini(section, QStringLiteral("NormalService")), f.Url);
    EXPECT_EQ(Ini(section, QStringLiteral("IsImported")), QStringLiteral("True"));
    // The version belongs to the file format and is not carried over into the program ini.
    EXPECT_EQ(Ini(section, QStringLiteral("Version")), QStringLiteral("<missing>"));

    // The editor opens it without an account, which stayed with the exporting user.
    const TFreeDnsFields imported = FreeDnsFieldsOf(OpenFreeDns(QStringLiteral("Round")));
    // The service was exported straight from its fields and never saved, so account data found
    // here could only have come from the profile file.
    EXPECT_EQ(imported.Url, f.Url);
    EXPECT_TRUE(imported.Username.isEmpty());
    EXPECT_TRUE(imported.Password.isEmpty());
    EXPECT_TRUE(imported.Hostname.isEmpty());
}

} // namespace
} // namespace kx
