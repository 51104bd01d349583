/*
 * Checks the built-in router definitions against saved router pages, and the way Routers.ini is
 * created from them. BuiltInDatabase writes the definitions to a temporary INI file and turns a
 * section into a profile; ExpectedPages reads from expected.ini which status each saved page
 * stands for. Decide brings the two together by running a page through decoding, compacting, the
 * WAN-IP step and the status decision. The later tests call EnsureRoutersIni in a temporary
 * program folder, with and without a previous file, and make its writing fail.
 */
#include "monitor/core/settings/RouterDatabase.h"

#include "monitor/core/cycle/StatusDecision.h"
#include "monitor/core/request/CompactText.h"
#include "monitor/core/settings/RouterProfile.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <vector>

#include <sys/resource.h>

namespace kx {
namespace {

// The trailing slash is needed, since folder and file names are appended to this text directly.
const QString kFixtures = QStringLiteral(KX_FIXTURES "/routers/");

// BeforeIP, AfterIP and the state markers: compacted when a profile becomes active.
std::vector<TRouterKey> MarkerKeys() {
    // Filtering the general key list by kind means that a marker added there is picked up by the
    // tests below without a change here.
    std::vector<TRouterKey> keys;
    for (const TRouterKey& k : RouterProfileKeys()) {
        if (k.kind == TRouterKeyKind::Marker)
            keys.push_back(k);
    }
    return keys;
}
const std::vector<TRouterKey> kMarkerKeys = MarkerKeys();

// The names are the words used as roles in expected.ini. A status missing here makes a page with
// that role fail as an unknown row.
const std::map<QString, TStatusRow> kRowNames = {
    {QStringLiteral("Ignore"), TStatusRow::Ignore},
    {QStringLiteral("DialUpFails"), TStatusRow::DialUpFails},
    {QStringLiteral("xDSLOffline"), TStatusRow::xDSLOffline},
    {QStringLiteral("xDSLOnline"), TStatusRow::xDSLOnline},
    {QStringLiteral("xDSLNoRouter"), TStatusRow::xDSLNoRouter},
    {QStringLiteral("StaticUnreachable"), TStatusRow::StaticUnreachable},
    {QStringLiteral("StaticOnline"), TStatusRow::StaticOnline},
    {QStringLiteral("DynamicOnline"), TStatusRow::DynamicOnline},
    {QStringLiteral("DynamicReconfiguring"), TStatusRow::DynamicReconfiguring},
    {QStringLiteral("DynamicOffline"), TStatusRow::DynamicOffline},
    {QStringLiteral("ModemOffline"), TStatusRow::ModemOffline},
    {QStringLiteral("ModemDialing"), TStatusRow::ModemDialing},
    {QStringLiteral("ModemOnline"), TStatusRow::ModemOnline},
    {QStringLiteral("NoRouter"), TStatusRow::NoRouter},
};

// "?" is no valid role, so a status that is missing from the map shows up as a failed comparison
// instead of passing unnoticed.
QString RowName(TStatusRow row) {
    for (const auto& [name, r] : kRowNames) {
        if (r == row)
            return name;
    }
    return QStringLiteral("?");
}

// The built-in database as a file to read sections from.
class BuiltInDatabase {
public:
    BuiltInDatabase()
        : path_(env_.writeFile(QStringLiteral("builtin.ini"), BuiltInRouterDatabase())), ini_(path_) {}
    const TMemIniFile& ini() const { return ini_; }

    // The profile as it becomes active: missing keys completed with the built-in values, the
    // markers compacted.
    RouterProfile Profile(const QString& section) const {
        RouterProfile p = BuiltinRouterProfile();
        // The profile's own value is the default for the read. A key that is absent therefore
        // keeps the built-in marker, and that one is compacted too, as it must be to match a
        // compacted page.
        for (const TRouterKey& k : kMarkerKeys)
            p.*k.member = CompactText(ini_.ReadString(section, QString::fromLatin1(k.name), p.*k.member));
        p.Brand = ini_.ReadString(section, QStringLiteral("Brand"), p.Brand);
        return p;
    }

private:
    // The order of these members matters: they are initialised as declared, and path_ needs env_,
    // as ini_ needs path_. The temporary folder is also destroyed last.
    test::TempEnv env_;
    QString path_;
    TMemIniFile ini_;
};

// One line of expected.ini. The address is only compared for pages whose role is a status row.
struct Page {
    QString section;
    QString file; // path below the fixture folder
    QString role; // a row name, or FramePage, RefreshPage, LoginAnswer
    QString wanIP;
};

// In each section, Folder names the fixture folder, and the other keys are file names in it. Their
// values hold the role and the expected address, separated by one blank: "ModemOffline -" gives
// the role ModemOffline and the address "-".
std::vector<Page> ExpectedPages() {
    std::vector<Page> pages;
    TMemIniFile expected(kFixtures + QStringLiteral("expected.ini"));
    for (const QString& section : expected.ReadSections()) {
        const QString folder = expected.ReadString(section, QStringLiteral("Folder"), QString());
        for (const QString& key : expected.ReadSection(section)) {
            if (key == u"Folder")
                continue;
            // value() returns an empty string for a part that is not there, so a role without an
            // address can stand alone.
            const QStringList v = expected.ReadString(section, key, QString()).split(u' ');
            pages.push_back({section, folder + u'/' + key, v.value(0), v.value(1)});
        }
    }
    return pages;
}

bool IsStatePage(const Page& p) {
    return kRowNames.count(p.role) > 0;
}

// What the status cycle sees: the decoded page, compacted, after the WAN-IP step.
struct Seen {
    TStatusRow row;
    QString wanIP; // "-" when the page has no BeforeIP
};
// The page is compacted first because the profile's markers are compacted as well; raw text would
// not match them. The decision is taken on the page as CutWanIP leaves it, so the two calls must
// stay in this order.
Seen Decide(const RouterProfile& profile, const QString& file) {
    QFile f(kFixtures + file);
    // Throwing names the missing file in the test's output. An empty page would instead be decided
    // like any other and give a misleading row.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + file.toStdString());
    QString page = CompactText(DecodeTextBytes(f.readAll()));
    QString wan = QStringLiteral("-");
    CutWanIP(page, profile.BeforeIP, profile.AfterIP, wan);
    return {DecideStatusRow(page, profile), wan};
}

TEST(BuiltInRouterDatabase, EverySectionIsACompleteDefinition) {
    const BuiltInDatabase db;
    const QStringList sections = db.ini().ReadSections();
    // One letter, c or u, followed by two, two and four digits separated by dots, with nothing
    // before or after.
    const QRegularExpression release(QStringLiteral("^[cu]\\d\\d\\.\\d\\d\\.\\d{4}$"));
    QSet<QString> folded;
    QSet<QString> brands;
    for (const QString& s : sections) {
        // Two names that differ only in case fold to the same entry, which leaves the set smaller
        // than the list of sections.
        folded.insert(s.toCaseFolded());
        brands.insert(db.ini().ReadString(s, QStringLiteral("Brand"), QString()));
        for (const char* key : {"Brand", "Domain", "Release", "Author", "StatusSite", "xDSLConnect",
                                "xDSLDisconnect", "ModemConnect", "ModemDisconnect"})
            EXPECT_FALSE(db.ini().ReadString(s, QString::fromLatin1(key), QString()).isEmpty())
                << qPrintable(s) << key;
        // Every marker is given, so that completing a profile with the default family's markers
        // can never change what a definition recognises.
        for (const TRouterKey& k : kMarkerKeys)
            EXPECT_TRUE(db.ini().ValueExists(s, QString::fromLatin1(k.name))) << qPrintable(s) << k.name;
        EXPECT_TRUE(release.match(db.ini().ReadString(s, QStringLiteral("Release"), QString())).hasMatch())
            << qPrintable(s);
        // EnsureRoutersIni drops a section with such a name when it comes first in the previous
        // file, so no built-in definition may carry one.
        EXPECT_FALSE(IsOlderPermanentConnectionSection(s));
    }
    EXPECT_EQ(folded.size(), sections.size()) << "section names must differ in more than case";
    // Brands are counted, not sections, so several models of one brand count once. The one taken
    // off is the default family's brand.
    EXPECT_GE(brands.size() - 1, 15) << "at least 15 definitions besides the default family";
}

TEST(BuiltInRouterDatabase, DefaultFamilyCarriesTheBuiltInProfile) {
    const BuiltInDatabase db;
    const RouterProfile builtin = BuiltinRouterProfile();
    int family = 0;
    for (const QString& s : db.ini().ReadSections()) {
        if (db.ini().ReadString(s, QStringLiteral("Brand"), QString()) != builtin.Brand)
            continue;
        ++family;
        // Reads the raw entry with an empty default. Profile() would not do here: it fills gaps
        // from the built-in profile, so a missing key would compare equal to itself.
        const auto value = [&](const char* key) {
            return db.ini().ReadString(s, QString::fromLatin1(key), QString());
        };
        EXPECT_EQ(value("Domain"), builtin.Domain);
        EXPECT_EQ(value("Hint"), builtin.Hint);
        EXPECT_EQ(value("StatusSite"), builtin.StatusSite);
        EXPECT_EQ(value("xDSLConnect"), builtin.xDSLConnect);
        EXPECT_EQ(value("xDSLDisconnect"), builtin.xDSLDisconnect);
        EXPECT_EQ(value("ModemConnect"), builtin.ModemConnect);
        EXPECT_EQ(value("ModemDisconnect"), builtin.ModemDisconnect);
        // Both sides are uncompacted, so even a difference in blanks between the database and the
        // built-in profile is found.
        for (const TRouterKey& k : kMarkerKeys)
            EXPECT_EQ(value(k.name), builtin.*k.member) << qPrintable(s) << k.name;
    }
    EXPECT_EQ(family, 2) << "the default family has two models";
}

TEST(BuiltInRouterDatabase, EveryDefinitionRecognisesItsOwnPages) {
    const BuiltInDatabase db;
    const std::vector<Page> pages = ExpectedPages();
    const QStringList sections = db.ini().ReadSections();
    // The two sets serve the checks in the other direction after the loop: a definition without a
    // page, and a file in the fixture folders that expected.ini does not list.
    QSet<QString> tested;
    QSet<QString> listedFiles;
    for (const Page& p : pages) {
        SCOPED_TRACE(qPrintable(p.section + QStringLiteral(": ") + p.file));
        // Stops the test, because a profile for an unknown section would silently consist of the
        // default markers and the page would be judged by those.
        ASSERT_TRUE(sections.contains(p.section)) << "no such definition";
        tested.insert(p.section);
        listedFiles.insert(p.file);
        QFile f(kFixtures + p.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString compacted = CompactText(DecodeTextBytes(f.readAll()));
        // Frame and refresh pages carry no status, so only their typical text is looked for, in
        // its compacted form. A LoginAnswer only has to exist and be readable.
        if (p.role == u"FramePage") {
            EXPECT_TRUE(compacted.contains(u"frameset"));
        } else if (p.role == u"RefreshPage") {
            EXPECT_TRUE(compacted.contains(u"refreshcontent=0"));
        } else if (p.role != u"LoginAnswer") {
            // Catches a misspelt role in expected.ini, which would otherwise have no check of its
            // own.
            ASSERT_TRUE(IsStatePage(p)) << "unknown row " << qPrintable(p.role);
            const Seen seen = Decide(db.Profile(p.section), p.file);
            EXPECT_EQ(RowName(seen.row), p.role);
            EXPECT_EQ(seen.wanIP, p.wanIP);
        }
    }
    for (const QString& s : sections)
        EXPECT_TRUE(tested.contains(s)) << "no pages for " << qPrintable(s);
    // Every page in the fixture folders is checked.
    QDir root(kFixtures);
    // Looks one level deep and only into subfolders, so expected.ini itself is not reported. The
    // path is joined as in ExpectedPages, as the comparison is by plain text.
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& file : QDir(root.filePath(folder)).entryList(QDir::Files))
            EXPECT_TRUE(listedFiles.contains(folder + u'/' + file)) << qPrintable(folder + u'/' + file);
    }
}

// Works backwards from the markers: where a definition has a marker for a status, some saved page
// must show that status. Otherwise the marker could be wrong without a test noticing.
TEST(BuiltInRouterDatabase, EveryStateADefinitionTellsApartHasAPage) {
    const BuiltInDatabase db;
    // Per brand, since the default family's two models share their markers.
    std::map<QString, QSet<QString>> rowsByBrand;
    std::map<QString, RouterProfile> profileByBrand;
    for (const Page& p : ExpectedPages()) {
        const RouterProfile profile = db.Profile(p.section);
        rowsByBrand[profile.Brand].insert(p.role);
        // A later section of the same brand replaces the earlier profile, which is harmless only
        // as long as the models of a brand share their markers.
        profileByBrand[profile.Brand] = profile;
    }
    for (const auto& [brand, rows] : rowsByBrand) {
        const RouterProfile& p = profileByBrand[brand];
        // An empty marker and "~~" both count as not set, so no page is demanded for them.
        const auto on = [](const QString& marker) { return !marker.isEmpty() && marker != u"~~"; };
        // One page with any of the listed rows is enough, and a marker that is not set demands
        // nothing. The failure message names only the first row of the list.
        const auto need = [&](bool markerSet, std::initializer_list<const char*> anyOf) {
            if (!markerSet)
                return;
            bool found = false;
            for (const char* row : anyOf)
                found = found || rows.contains(QString::fromLatin1(row));
            EXPECT_TRUE(found) << qPrintable(brand) << " has no page for " << *anyOf.begin();
        };
        need(true, {"xDSLOnline", "StaticOnline", "DynamicOnline", "ModemOnline"});
        // An offline page is not demanded when IsStaticCheck is the only one of these four markers
        // that is set. If none of them is set, or one of the other three is, the condition holds
        // and a page is needed.
        need(!on(p.IsStaticCheck) || on(p.IsDSLCheck) || on(p.IsDynamicCheck) || on(p.NotOnlineCheck),
             {"xDSLOffline", "DynamicOffline", "ModemOffline"});
        need(on(p.IsError), {"DialUpFails"});
        need(on(p.IsUnreachCheck), {"StaticUnreachable"});
        need(on(p.IsDynamicReconf), {"DynamicReconfiguring"});
        need(on(p.IsDialing), {"ModemDialing"});
        need(on(p.Ignore), {"Ignore"});
    }
}

TEST(BuiltInRouterDatabase, NoDefinitionTakesAnotherRoutersPageForItsOwn) {
    const BuiltInDatabase db;
    const QString defaultBrand = BuiltinRouterProfile().Brand;
    const std::vector<Page> pages = ExpectedPages();
    // Pairs each definition outside the default family with the status pages of all other brands,
    // the default family's included. A definition passes if it finds no router of its own kind in
    // them, which is either of the two no-router rows.
    for (const QString& s : db.ini().ReadSections()) {
        const RouterProfile profile = db.Profile(s);
        // The default family's markers are the generic ones every profile starts from.
        if (profile.Brand == defaultBrand)
            continue;
        for (const Page& p : pages) {
            // Pages of the same brand are skipped, since models of one brand may well recognise
            // each other's pages. Frame, refresh and login pages have no status to decide.
            if (!IsStatePage(p) || db.Profile(p.section).Brand == profile.Brand)
                continue;
            const TStatusRow row = Decide(profile, p.file).row;
            EXPECT_TRUE(row == TStatusRow::NoRouter || row == TStatusRow::xDSLNoRouter)
                << qPrintable(s) << " decides " << qPrintable(RowName(row)) << " on " << qPrintable(p.file);
        }
    }
}

// EnsureRoutersIni ------------------------------------------------------------------------------

class EnsureRoutersIniTest : public ::testing::Test {
protected:
    QString routers() const { return env.programFolder() + QStringLiteral("Routers.ini"); }
    QString previous() const { return env.programFolder() + QStringLiteral("Routers.~ini"); }
    // The path is relative to the temporary environment and has to name the same file as
    // previous().
    void writePrevious(const QByteArray& text) const {
        env.writeFile(QStringLiteral("program/Routers.~ini"), text);
    }
    QByteArray read(const QString& path) const { return test::TempEnv::readFile(path); }

    // The test framework builds a new fixture for each test, so every one starts with a program
    // folder of its own. The cases within one test share it.
    test::TempEnv env;
    const QByteArray builtin = BuiltInRouterDatabase();
};

TEST_F(EnsureRoutersIniTest, WithoutFilesTheDatabaseIsTheBuiltInOne) {
    ASSERT_TRUE(EnsureRoutersIni());
    EXPECT_EQ(read(routers()), builtin);
    EXPECT_FALSE(QFileInfo::exists(previous()));
    // The complete listing also shows that no temporary file is left behind.
    EXPECT_EQ(QDir(env.programFolder()).entryList(QDir::Files), QStringList{QStringLiteral("Routers.ini")});
}

TEST_F(EnsureRoutersIniTest, UserSectionsOfThePreviousFileFollowTheBuiltInOnes) {
    // Sections that are not built in follow in their old order, each after a blank line and with
    // its entries kept. A name that equals a taken one but for case gets " (2)" appended. An older
    // permanent-connection entry is dropped only as the first section. The Windows-1252 name is
    // split after \xFC because the escape would otherwise take the letters b and e as further hex
    // digits.
    const struct {
        const char* name;
        const char* previous;
        const char* appended; // what follows the built-in database
    } cases[] = {
        {"a built-in section is replaced, a user section carried over",
         "[Orvanta DSL-410 (firmware 3.02)]\r\nBrand=Old\r\nStatusSite=old.html\r\n\r\n"
         "[My Router]\r\nBrand=Mine\r\nStatusSite=mine.htm\r\nIsImported=True\r\n",
         "\r\n[My Router]\r\nBrand=Mine\r\nStatusSite=mine.htm\r\nIsImported=True\r\n"},
        {"an older permanent-connection entry as first section is dropped",
         "[FlatLine - IP über Internet]\r\nBrand=Web-IP\r\n\r\n[My Router]\r\nBrand=Mine\r\n",
         "\r\n[My Router]\r\nBrand=Mine\r\n"},
        {"the other older name, quoted, in Windows-1252",
         "[\"Standleitung\" - IP \xFC"
         "ber Internet]\r\nBrand=Web-IP\r\n",
         ""},
        {"an older permanent-connection entry as second section is carried over",
         "[My Router]\r\nBrand=Mine\r\n\r\n[FlatLine - IP über Internet]\r\nBrand=Web-IP\r\n",
         "\r\n[My Router]\r\nBrand=Mine\r\n\r\n[FlatLine - IP über Internet]\r\nBrand=Web-IP\r\n"},
        {"a user section named like a built-in one but for case is kept apart",
         "[orvanta dsl-410 (firmware 3.02)]\r\nBrand=Mine\r\nStatusSite=mine.htm\r\n",
         "\r\n[orvanta dsl-410 (firmware 3.02) (2)]\r\nBrand=Mine\r\nStatusSite=mine.htm\r\n"},
        {"a user section beside the built-in one of the same name but for case",
         "[Orvanta DSL-410 (firmware 3.02)]\r\nBrand=Old\r\n\r\n"
         "[ORVANTA DSL-410 (firmware 3.02)]\r\nBrand=Mine\r\nStatusSite=mine.htm\r\n",
         "\r\n[ORVANTA DSL-410 (firmware 3.02) (2)]\r\nBrand=Mine\r\nStatusSite=mine.htm\r\n"},
        {"two user sections that differ only in case",
         "[My Router]\r\nBrand=One\r\n[my router]\r\nBrand=Two\r\n",
         "\r\n[My Router]\r\nBrand=One\r\n\r\n[my router (2)]\r\nBrand=Two\r\n"},
        {"only built-in sections: nothing is carried over", "[Quistra NetBox 2]\r\nBrand=Quistra\r\n", ""},
        {"an empty previous file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has created this file, and an existing database is left alone, so
        // without the removal only the first case would test anything.
        QFile::remove(routers());
        writePrevious(QByteArray(c.previous));
        ASSERT_TRUE(EnsureRoutersIni());
        // Compared as text rather than bytes, so that a difference is readable in the output.
        EXPECT_EQ(QString::fromUtf8(read(routers())), QString::fromUtf8(builtin + QByteArray(c.appended)));
        // The previous file is gone after a success even when nothing was carried over from it.
        EXPECT_FALSE(QFileInfo::exists(previous()));
    }
}

TEST_F(EnsureRoutersIniTest, AnExistingDatabaseIsNeverChanged) {
    env.writeFile(QStringLiteral("program/Routers.ini"), "[Mine]\r\nBrand=Mine\r\n");
    writePrevious("[Other]\r\nBrand=Other\r\n");
    // An existing database also counts as success. The previous file is then neither merged nor
    // removed.
    ASSERT_TRUE(EnsureRoutersIni());
    EXPECT_EQ(read(routers()), QByteArray("[Mine]\r\nBrand=Mine\r\n"));
    EXPECT_EQ(read(previous()), QByteArray("[Other]\r\nBrand=Other\r\n"));
}

// Writes beyond a small size fail (EFBIG) while this lives, also for root.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, because a write beyond the limit raises
    // SIGXFSZ, which ends the process by default. Only when it is ignored does the write return an
    // error. The limit holds for all files the process writes, so the object should live no longer
    // than the call under test.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the old values keeps the hard limit. Only the soft one is lowered, and a
        // process without privileges may raise that again.
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes back first, so that no write can meet the low limit with the default
        // signal handling in place.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another object's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(EnsureRoutersIniTest, AFailedWriteLeavesNoDatabaseAndKeepsThePreviousOne) {
    const QByteArray old = "[My Router]\r\nBrand=Mine\r\n";
    writePrevious(old);
    {
        // The limit must be smaller than the built-in database, or the write would succeed. The
        // block ends it before the checks and the second call.
        FileSizeLimit limit(1024);
        EXPECT_THROW(EnsureRoutersIni(), ERouterDatabaseError);
    }
    EXPECT_FALSE(QFileInfo::exists(routers()));
    EXPECT_EQ(read(previous()), old);
    // A half-written file must not remain under any name: a partial Routers.ini would be taken for
    // an existing database at the next call and never be completed.
    EXPECT_EQ(QDir(env.programFolder()).entryList(QDir::Files), QStringList{QStringLiteral("Routers.~ini")});
    // The next call succeeds and still carries the section over.
    ASSERT_TRUE(EnsureRoutersIni());
    // Proves that the failed attempt lost nothing: the result is the same as if the first call had
    // succeeded.
    EXPECT_EQ(read(routers()), builtin + "\r\n" + old);
}

TEST_F(EnsureRoutersIniTest, AnUnwritableFolderIsReported) {
    // A regular file is used as the parent folder, because nothing can be created below it even by
    // root, whom missing write permission would not stop.
    env.writeFile(QStringLiteral("notafolder"), "x");
    OverrideProgramPath(env.path(QStringLiteral("notafolder/Kestrix")));
    // The data folder that stands in for the program folder cannot be made either.
    qputenv("XDG_DATA_HOME", QFile::encodeName(env.path(QStringLiteral("notafolder/data"))));
    EXPECT_THROW(EnsureRoutersIni(), ERouterDatabaseError);
}

} // namespace
} // namespace kx
