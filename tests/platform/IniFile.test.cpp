#include "platform/IniFile.h"

#include "tests/support/TestEnv.h"
#include "tests/support/WriteFault.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace kx;
using kx::test::TempEnv;
using ::testing::HasSubstr;

namespace {

QByteArray fixture(const char* name) {
    const QString path = QStringLiteral(KX_FIXTURES "/ini/") + QString::fromUtf8(name);
    const QByteArray bytes = TempEnv::readFile(path);
    if (bytes.isEmpty())
        ADD_FAILURE() << "missing fixture " << path.toStdString();
    return bytes;
}

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

using Factory = std::function<std::unique_ptr<TCustomIniFile>(const QString&)>;

// Both classes share the model; each must also load it its own way.
const std::vector<std::pair<const char*, Factory>>& bothKinds() {
    static const std::vector<std::pair<const char*, Factory>> kinds = {
        {"TIniFile", [](const QString& f) { return std::make_unique<TIniFile>(f); }},
        {"TMemIniFile", [](const QString& f) { return std::make_unique<TMemIniFile>(f); }},
    };
    return kinds;
}

// ---- reading ----

TEST(IniFileRead, MixedFileFollowsTheProfileRules) {
    TempEnv env;
    const QString path = env.writeFile(QStringLiteral("mixed.ini"), fixture("mixed.ini"));
    struct Case {
        const char* section;
        const char* ident;
        std::optional<const char*> expected; // nullopt: not found
    };
    const Case cases[] = {
        {"General", "Language", "Deutsch"},                            // blanks around = trimmed
        {"GENERAL", "lAnGuAgE", "Deutsch"},                            // no case
        {"general", "Interval", "60"},                                 // first of duplicate keys
        {"General", "Extra", std::nullopt},                            // only in the second [general]
        {"General", "Url", "http://router.local/status?page=wan&x=1"}, // "=" in the value
        {"General", "Greeting", "  Hello, world  "},                   // one pair of quotes removed
        {"General", "Quoted", "Say \"hi\""},
        {"General", "Empty", ""},
        {"General", "Comment", std::nullopt},
        {"General", "; Comment", std::nullopt},
        {"General", "#Hash", std::nullopt},
        {"General", "this line is junk", std::nullopt},
        {"", "Orphan", std::nullopt}, // lines before the first section belong to none
        {"General", "Orphan", std::nullopt},
        {"ärger", "GRUND", "Übung"},                   // case folding beyond ASCII
        {" \tÄRGER ", "\tTabbed ", "value with tabs"}, // tabs; caller's names trimmed too
        {"Trailing", "a", "1"},
        {"Missing", "a", std::nullopt},
    };
    for (const auto& [kind, make] : bothKinds()) {
        const auto ini = make(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + " [" + c.section + "] " + c.ident);
            EXPECT_EQ(ini->ReadString(q(c.section), q(c.ident), QStringLiteral("<default>")),
                      c.expected ? q(*c.expected) : QStringLiteral("<default>"));
            EXPECT_EQ(ini->ValueExists(q(c.section), q(c.ident)), c.expected.has_value());
        }
    }
}

TEST(IniFileRead, ListsKeepFileOrderAndFirstSpelling) {
    TempEnv env;
    TIniFile ini(env.writeFile(QStringLiteral("mixed.ini"), fixture("mixed.ini")));
    EXPECT_EQ(ini.ReadSections(), (QStringList{q("General"), q("ÄRGER"), q("Empty"), q("Trailing")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("GENERAL")),
              (QStringList{q("Language"), q("Interval"), q("Url"), q("Greeting"), q("Empty"), q("Quoted")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("general")),
              (QStringList{q("Language=Deutsch"), q("Interval=60"), q("interval=99"),
                           q("Url=http://router.local/status?page=wan&x=1"), q("Greeting=  Hello, world  "),
                           q("Empty="), q("Quoted=Say \"hi\"")}));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("EMPTY"))); // a header without keys still counts
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("Empty")).isEmpty());
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Missing")));
    EXPECT_TRUE(ini.ReadSectionValues(QStringLiteral("Missing")).isEmpty());
}

TEST(IniFileRead, DecodesUtf8ElseWindows1252) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"UTF-8", "f\xC3\xBCr \xE2\x82\xAC", "für €"},
        {"BOM skipped", "\xEF\xBB\xBF[A]", "[A]"},
        {"1252 umlaut", "Sprachdatei f\xFCr", "Sprachdatei für"},
        {"1252 euro and quotes", "\x80 \x84x\x93", "€ „x“"},
        {"1252 undefined bytes", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"1252 0x9F and 0xFF", "\x9F\xFF", "Ÿÿ"},
        {"BOM then 1252",
         "\xEF\xBB\xBF"
         "f\xFCr",
         "für"},
        {"truncated sequence", "a\xC3", "aÃ"},
        {"overlong form", "\xC0\xAF", "À¯"},
        {"UTF-16 surrogate", "\xED\xA0\x80", "í\xC2\xA0€"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeTextBytes(c.bytes), q(c.expected));
    }
}

TEST(IniFileRead, FilesMadeOnWindows) {
    TempEnv env;
    TIniFile cp(env.writeFile(QStringLiteral("de.lng"), fixture("cp1252.ini")));
    EXPECT_EQ(cp.ReadString(QStringLiteral("SPRACHE"), QStringLiteral("Name"), {}),
              q("Sprachdatei für Deutsch"));
    EXPECT_EQ(cp.ReadString(QStringLiteral("Sprache"), QStringLiteral("Preis"), {}), q("5 €"));
    EXPECT_EQ(cp.ReadString(QStringLiteral("Sprache"), q("änderung"), {}), q("ja"));

    TIniFile bom(env.writeFile(QStringLiteral("bom.ini"), fixture("utf8-bom.ini")));
    EXPECT_EQ(bom.ReadSections(), QStringList{q("Sektion")}); // the BOM is not part of the header
    EXPECT_EQ(bom.ReadString(QStringLiteral("sektion"), q("GRÖßE"), {}), q("groß €"));
}

TEST(IniFileRead, AnyLineEnd) {
    const QByteArrayList lines = {"[A]", "k=1", "", "[B]", "k = 2"};
    const std::pair<const char*, QByteArray> cases[] = {
        {"CR LF", lines.join("\r\n")},
        {"LF", lines.join("\n")},
        {"CR", lines.join("\r")},
        {"mixed, last line ended", "[A]\r\nk=1\n\r[B]\rk = 2\r\n"},
    };
    TempEnv env;
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        TIniFile ini(env.writeFile(QStringLiteral("ends.ini"), bytes));
        EXPECT_EQ(ini.ReadSections(), (QStringList{q("A"), q("B")}));
        EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), {}), q("1"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("k"), {}), q("2"));
    }
}

TEST(IniFileRead, MissingFileIsEmpty) {
    TempEnv env;
    TIniFile ini(env.path(QStringLiteral("no/such/file.ini")));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("k"), 5), 5);
    EXPECT_FALSE(QFile::exists(ini.FileName()));
}

// ---- numbers ----

TEST(IniFileNumbers, ReadIntegerAndReadBool) {
    struct Case {
        const char* raw;
        std::optional<int> value; // nullopt: not an integer, the default is returned
    };
    const Case cases[] = {
        {"1", 1},
        {" 42 ", 42},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-3", -3},
        {"+5", 5},
        {"0", 0},
        {"\"7\"", 7}, // quotes come off before parsing
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0xFFFFFFFF", -1}, // 32-bit hex, as Windows reads it
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},
        {"true", std::nullopt},
    };
    QByteArray file = "[N]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        file += "v" + QByteArray::number(qulonglong(i)) + "=" + cases[i].raw + "\r\n";
    TempEnv env;
    TIniFile ini(env.writeFile(QStringLiteral("n.ini"), file));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string("value \"") + c.raw + "\"");
        const QString key = QStringLiteral("v") + QString::number(i);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), key, 1234), c.value.value_or(1234));
        EXPECT_EQ(ini.ReadBool(QStringLiteral("N"), key, false), c.value ? *c.value != 0 : false);
        EXPECT_EQ(ini.ReadBool(QStringLiteral("N"), key, true), c.value ? *c.value != 0 : true);
    }
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("missing"), -9), -9);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Missing"), QStringLiteral("v0"), true));
}

TEST(IniFileNumbers, WriteIntegerAndWriteBool) {
    TempEnv env;
    TIniFile ini(env.path(QStringLiteral("n.ini")));
    ini.WriteInteger(QStringLiteral("N"), QStringLiteral("i"), -2147483647 - 1);
    ini.WriteBool(QStringLiteral("N"), QStringLiteral("yes"), true);
    ini.WriteBool(QStringLiteral("N"), QStringLiteral("no"), false);
    EXPECT_EQ(TempEnv::readFile(ini.FileName()), "[N]\r\ni=-2147483648\r\nyes=1\r\nno=0\r\n");
}

// ---- writing ----

// The same edits through either class give the same bytes: unknown lines and order kept, the
// existing key name's case kept, new key at its section's end, new section at the file's end.
TEST(IniFileWrite, RoundTripChangesOnlyWhatWasWritten) {
    const QByteArray expected = fixture("mixed.expected.ini");
    for (const auto& [kind, make] : bothKinds()) {
        SCOPED_TRACE(kind);
        TempEnv env;
        const QString path = env.writeFile(QStringLiteral("mixed.ini"), fixture("mixed.ini"));
        const auto ini = make(path);
        ini->WriteString(QStringLiteral("GENERAL"), QStringLiteral("INTERVAL"), QStringLiteral("30"));
        ini->WriteString(QStringLiteral("empty"), QStringLiteral("First"), QStringLiteral("1"));
        ini->WriteString(QStringLiteral("Trailing"), QStringLiteral("b"), QStringLiteral("2"));
        ini->WriteString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral(" padded "));
        ini->WriteString(q("ärger"), QStringLiteral("Grund"), q("Übung")); // unchanged
        ini->UpdateFile();
        EXPECT_EQ(TempEnv::readFile(path), expected);
    }
}

TEST(IniFileWrite, WindowsFilesAreRewrittenAsUtf8) {
    const std::tuple<const char*, const char*, const char*, const char*, const char*> cases[] = {
        {"cp1252.ini", "Sprache", "Preis", "6 €", "cp1252.expected.ini"},
        {"utf8-bom.ini", "Sektion", "Größe", "klein", "utf8-bom.expected.ini"},
    };
    for (const auto& [input, section, key, value, expected] : cases) {
        SCOPED_TRACE(input);
        TempEnv env;
        TIniFile ini(env.writeFile(QStringLiteral("x.ini"), fixture(input)));
        ini.WriteString(q(section), q(key), q(value));
        EXPECT_EQ(TempEnv::readFile(ini.FileName()), fixture(expected));
    }
}

TEST(IniFileWrite, ValuesReadBackExactly) {
    struct Case {
        const char* value;
        const char* line; // as it must appear in the file
    };
    const Case cases[] = {
        {"plain", "K=plain"},
        {"", "K="},
        {" lead", "K=\" lead\""},
        {"trail\t", "K=\"trail\t\""},
        {"\"quoted\"", "K=\"\"quoted\"\""},
        {"\"", "K=\""},
        {"\"half", "K=\"half"},
        {"a=b;c #d", "K=a=b;c #d"},
        {"Größe €", "K=Größe €"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        TempEnv env;
        const QString path = env.path(QStringLiteral("v.ini"));
        TIniFile(path).WriteString(QStringLiteral("S"), QStringLiteral("K"), q(c.value));
        EXPECT_EQ(TempEnv::readFile(path), QByteArray("[S]\r\n") + c.line + "\r\n");
        EXPECT_EQ(TIniFile(path).ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("<d>")),
                  q(c.value));
    }
}

TEST(IniFileWrite, EditsLandWhereWindowsPutsThem) {
    using Edit = std::function<void(TCustomIniFile&)>;
    const auto write = [](const char* s, const char* k, const char* v) -> Edit {
        return [=](TCustomIniFile& ini) { ini.WriteString(q(s), q(k), q(v)); };
    };
    struct Case {
        const char* what;
        std::optional<QByteArray> before; // nullopt: no file
        Edit edit;
        QByteArray after;
    };
    const Case cases[] = {
        {"new file", std::nullopt, write("S", "k", "v"), "[S]\r\nk=v\r\n"},
        {"empty file", "", write("S", "k", "v"), "[S]\r\nk=v\r\n"},
        {"blank line before a new section", "[A]\r\na=1", write("S", "k", "v"),
         "[A]\r\na=1\r\n\r\n[S]\r\nk=v\r\n"},
        {"no second blank line", "[A]\na=1\n\n", write("S", "k", "v"), "[A]\r\na=1\r\n\r\n[S]\r\nk=v\r\n"},
        {"only lines before any section", "; c\n", write("S", "k", "v"), "; c\r\n\r\n[S]\r\nk=v\r\n"},
        {"new key before trailing blanks", "[A]\na=1\n\n\n[B]\n", write("A", "b", "2"),
         "[A]\r\na=1\r\nb=2\r\n\r\n\r\n[B]\r\n"},
        {"new key in a section without keys", "[A]\n; c\n\n[B]\n", write("A", "k", "v"),
         "[A]\r\n; c\r\nk=v\r\n\r\n[B]\r\n"},
        {"in place, key's case and others kept", "[s]\n  KEY = old \nz=1\n", write("S", "key", "new"),
         "[s]\r\nKEY=new\r\nz=1\r\n"},
        {"first of duplicate sections", "[A]\n[a]\nk=1\n", write("a", "k", "v"),
         "[A]\r\nk=v\r\n[a]\r\nk=1\r\n"},
        {"first of duplicate keys", "[A]\nk=1\nK=2\n", write("A", "k", "v"), "[A]\r\nk=v\r\nK=2\r\n"},
        {"unchanged value leaves the file alone", "[A]\nk = \"5\"\n", write("A", "K", "5"),
         "[A]\nk = \"5\"\n"},
        {"erase every section of the name", "[A]\na=1\n[B]\nb=1\n[a]\nc=1\n",
         [](TCustomIniFile& ini) { ini.EraseSection(QStringLiteral("A")); }, "[B]\r\nb=1\r\n"},
        {"erase a missing section", "[A]\n",
         [](TCustomIniFile& ini) { ini.EraseSection(QStringLiteral("X")); }, "[A]\n"},
        {"delete the first key line", "[A]\n;c\nk=1\nK=2\n",
         [](TCustomIniFile& ini) { ini.DeleteKey(QStringLiteral("a"), QStringLiteral("K")); },
         "[A]\r\n;c\r\nK=2\r\n"},
        {"delete a missing key", "[A]\nk=1\n",
         [](TCustomIniFile& ini) { ini.DeleteKey(QStringLiteral("A"), QStringLiteral("x")); }, "[A]\nk=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [kind, make] : bothKinds()) {
            SCOPED_TRACE(kind);
            TempEnv env;
            const QString path = env.path(QStringLiteral("e.ini"));
            if (c.before)
                env.writeFile(QStringLiteral("e.ini"), *c.before);
            const auto ini = make(path);
            c.edit(*ini);
            ini->UpdateFile();
            EXPECT_EQ(TempEnv::readFile(path), c.after);
        }
    }
}

TEST(IniFileWrite, DeletedAndErasedEntriesAreGoneFromReads) {
    TempEnv env;
    TIniFile ini(env.writeFile(QStringLiteral("d.ini"), "[A]\nk=1\nK=2\nx=3\n[B]\nb=1\n[a]\ny=4\n"));
    ini.DeleteKey(QStringLiteral("A"), QStringLiteral("x"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("x")));
    ini.DeleteKey(QStringLiteral("A"), QStringLiteral("k"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), {}), q("2")); // the next one shows
    ini.EraseSection(QStringLiteral("a"));
    EXPECT_EQ(ini.ReadSections(), QStringList{q("B")});
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("y")));
}

TEST(IniFileWrite, RefusesWhatCannotBeOneLine) {
    struct Case {
        const char* section;
        const char* ident;
        const char* value;
        const char* reason;
    };
    const Case cases[] = {
        {"S", "k", "a\nb", "line break"},  {"S", "k", "a\r\nb", "line break"},
        {"S", "k", "a\rb", "line break"},  {"S", "a=b", "v", "key name"},
        {"S", "", "v", "key name"},        {"S", " \t", "v", "key name"},
        {"S", ";k", "v", "key name"},      {"S", "k\n", "v", "key name"},
        {"a]b", "k", "v", "section name"}, {"a\nb", "k", "v", "section name"},
    };
    const QByteArray before = "[S]\r\nk=1\r\n";
    for (const auto& [kind, make] : bothKinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + " [" + c.section + "] " + c.ident + "=" + c.value);
            TempEnv env;
            const QString path = env.writeFile(QStringLiteral("r.ini"), before);
            const auto ini = make(path);
            try {
                ini->WriteString(q(c.section), q(c.ident), q(c.value));
                ADD_FAILURE() << "no exception";
            } catch (const EIniFileException& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.reason));
            }
            ini->UpdateFile();
            EXPECT_EQ(TempEnv::readFile(path), before);
            EXPECT_EQ(ini->ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), q("1"));
        }
    }
}

TEST(IniFileWrite, KeepsPermissionBitsAndLeavesNoTemporaryFile) {
    TempEnv env;
    const QString path = env.writeFile(QStringLiteral("cfg/p.ini"), "[A]\r\nk=1\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    TIniFile(path).WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(env.path(QStringLiteral("cfg")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{q("p.ini")});
}

// ---- failed writes ----

using kx::test::Fault;
using kx::test::FaultGuard;

class IniFileWriteFailure : public ::testing::TestWithParam<Fault> {
protected:
    void SetUp() override {
        if (GetParam() == Fault::ReadOnlyFolder && ::geteuid() == 0)
            GTEST_SKIP() << "permission bits do not stop root; the file size limit covers this";
        path_ = env_.writeFile(QStringLiteral("cfg/app.ini"), original_);
    }
    QStringList folderEntries() const {
        return QDir(env_.path(QStringLiteral("cfg")))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Runs Action under the fault; nothing in here may print, as stdout may be a file over the limit.
    std::string failingWith(const std::function<void()>& action) {
        std::string error = "no exception";
        FaultGuard fault(GetParam(), env_.path(QStringLiteral("cfg")));
        if (!fault.ok())
            return "fault not applied";
        try {
            action();
        } catch (const EIniFileException& e) {
            error = e.what();
        }
        return error;
    }

    TempEnv env_;
    QString path_;
    const QByteArray original_ = fixture("mixed.ini");
};

TEST_P(IniFileWriteFailure, TIniFileRaisesAndKeepsFileAndModel) {
    TIniFile ini(path_);
    ASSERT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("Interval"), {}), q("60"));
    const std::string error = failingWith([&] {
        ini.WriteString(QStringLiteral("General"), QStringLiteral("Interval"), QStringLiteral("30"));
    });
    EXPECT_THAT(error, HasSubstr(path_.toStdString() + ": "));
    EXPECT_GT(error.size(), error.find(path_.toStdString() + ": ") + path_.size() + 2) << "no reason given";
    EXPECT_EQ(TempEnv::readFile(path_), original_);
    EXPECT_EQ(folderEntries(), QStringList{q("app.ini")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("Interval"), {}), q("60"));

    ini.WriteString(QStringLiteral("General"), QStringLiteral("Interval"), QStringLiteral("30"));
    EXPECT_EQ(TIniFile(path_).ReadString(QStringLiteral("General"), QStringLiteral("Interval"), {}), q("30"));
}

TEST_P(IniFileWriteFailure, TMemIniFileRaisesAndKeepsChangesPending) {
    TMemIniFile ini(path_);
    ini.WriteString(QStringLiteral("General"), QStringLiteral("Interval"), QStringLiteral("30"));
    const std::string error = failingWith([&] { ini.UpdateFile(); });
    EXPECT_THAT(error, HasSubstr(path_.toStdString()));
    if (GetParam() == Fault::FileSizeLimit) {
        EXPECT_THAT(error, HasSubstr(std::strerror(EFBIG))) << "the system's reason";
    }
    EXPECT_EQ(TempEnv::readFile(path_), original_);
    EXPECT_EQ(folderEntries(), QStringList{q("app.ini")});

    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("Interval"), {}), q("30"));
    ini.UpdateFile();
    EXPECT_EQ(TIniFile(path_).ReadString(QStringLiteral("General"), QStringLiteral("Interval"), {}), q("30"));
}

INSTANTIATE_TEST_SUITE_P(Faults, IniFileWriteFailure,
                         ::testing::Values(Fault::ReadOnlyFolder, Fault::FileSizeLimit),
                         [](const auto& param) {
                             return param.param == Fault::ReadOnlyFolder ? "ReadOnlyFolder" : "FileSizeLimit";
                         });

TEST(IniFileWriteFailure, FolderThatIsAFile) {
    TempEnv env;
    env.writeFile(QStringLiteral("blocker"), "not a folder");
    TIniFile ini(env.path(QStringLiteral("blocker/app.ini")));
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v")),
                 EIniFileException);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k")));
    EXPECT_EQ(TempEnv::readFile(env.path(QStringLiteral("blocker"))), "not a folder");
}

// ---- several objects on one file ----

TEST(IniFileSharing, TIniFileObjectsSeeEachOthersWrites) {
    TempEnv env;
    const QString path = env.path(QStringLiteral("shared.ini"));
    TIniFile a(path);
    TIniFile b(path);
    EXPECT_FALSE(b.SectionExists(QStringLiteral("S"))); // b has read the missing file

    a.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1"));
    EXPECT_EQ(b.ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), q("1"));
    b.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2")); // same size as before
    EXPECT_EQ(a.ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), q("2"));

    // Each writer starts from the other's file, so neither change is lost.
    a.WriteString(QStringLiteral("S"), QStringLiteral("fromA"), QStringLiteral("x"));
    b.WriteString(QStringLiteral("S"), QStringLiteral("fromB"), QStringLiteral("y"));
    EXPECT_EQ(TempEnv::readFile(path), "[S]\r\nk=2\r\nfromA=x\r\nfromB=y\r\n");

    env.writeFile(QStringLiteral("shared.ini"), "[S]\nk=external\n"); // another program
    EXPECT_EQ(a.ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), q("external"));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(a.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("gone")), q("gone"));
}

TEST(IniFileSharing, TMemIniFileWritesOnlyOnUpdateFile) {
    TempEnv env;
    const QByteArray original = "[A]\r\nk=1\r\n[B]\r\nb=1\r\n";
    const QString path = env.writeFile(QStringLiteral("mem.ini"), original);
    {
        TMemIniFile mem(path);
        mem.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2"));
        mem.EraseSection(QStringLiteral("B"));
        EXPECT_EQ(TempEnv::readFile(path), original);
        EXPECT_EQ(TIniFile(path).ReadString(QStringLiteral("A"), QStringLiteral("k"), {}), q("1"));
    } // not written on destruction
    EXPECT_EQ(TempEnv::readFile(path), original);

    TMemIniFile mem(path);
    env.writeFile(QStringLiteral("mem.ini"), "[A]\r\nk=other\r\n"); // read once: not seen
    EXPECT_EQ(mem.ReadString(QStringLiteral("A"), QStringLiteral("k"), {}), q("1"));
    mem.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2"));
    mem.UpdateFile();
    EXPECT_EQ(TempEnv::readFile(path), "[A]\r\nk=2\r\n[B]\r\nb=1\r\n");

    TMemIniFile untouched(env.path(QStringLiteral("none.ini")));
    untouched.UpdateFile(); // nothing changed: no file made
    EXPECT_FALSE(QFile::exists(untouched.FileName()));
}

} // namespace
