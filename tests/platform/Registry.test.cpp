/*
 * Exercises a registry of keys and typed values kept in a database file under the config folder. A
 * TRegistry handle has a root, a current key and an access mode, and often one handle checks what
 * another has stored. The tests go from key paths, value types and deletion to moves, grouped
 * updates, file permissions and lost or damaged files. The last ones bring in threads and a second
 * program, the peer, which reports committed indices on its output. The RegistryTest fixture gives
 * each test its own store, so key names can repeat between tests.
 */
#include "platform/Registry.h"

#include "platform/ProgramPaths.h"
#include "tests/platform/RegistryPeer.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using kx::ERegistryException;
using kx::RegDataType;
using kx::RootKey;
using kx::TRegistry;

namespace {

// The environment is built before each test body and torn down after it. Handles declared in a
// test are destroyed before this member, so they do not outlive the folder of their store.
class RegistryTest : public ::testing::Test {
protected:
    kx::test::TempEnv env;
};

// Returns the permission bits without the file type, or 0 when stat fails. A missing file thus
// differs from 0600 and 0700 and fails the comparison.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Opens Path from the root, creating it.
void openCreating(TRegistry& reg, const QString& path) {
    // The leading backslash makes the path absolute, so the handle's current key does not matter:
    // with Old open, Target opens \Target and not \Old\Target. ASSERT_TRUE leaves only this
    // helper, so the calling test goes on after a failure.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + path, true)) << path.toStdString();
}

// Each row opens a starting key, runs one operation and compares both its result and the current
// path afterwards. A failed open or a KeyExists must leave the current key where it was.
TEST_F(RegistryTest, KeyPathsResolveFromRootOrCurrentKeyIgnoringCaseAndEmptyNames) {
    {
        TRegistry setup;
        openCreating(setup, QStringLiteral("Software\\Kestrix\\Monitor"));
        openCreating(setup, QStringLiteral("Software\\Other"));
        openCreating(setup, QStringLiteral("Äpfel"));
    }
    enum Op { Open, OpenReadOnly, Exists };
    struct Case {
        const char* current; // opened first; "" for none
        Op op;
        const char* key;
        bool expected;
        const char* pathAfter; // CurrentPath() after Open / OpenReadOnly
    };
    const Case cases[] = {
        {"", Open, "Software\\Kestrix", true, "Software\\Kestrix"},
        {"", Open, "\\SOFTWARE\\kestrix\\", true, "Software\\Kestrix"},
        {"", Open, "\\\\Software\\\\\\Kestrix\\\\", true, "Software\\Kestrix"},
        {"", Open, "äPFEL", true, "Äpfel"},
        {"", Open, "\\", true, ""},
        {"Software", Open, "Kestrix\\Monitor", true, "Software\\Kestrix\\Monitor"},
        {"Software\\Kestrix", Open, "\\Software\\Other", true, "Software\\Other"},
        {"Software\\Kestrix", Open, "", true, "Software\\Kestrix"},
        {"Software\\Kestrix", Open, "Other", false, "Software\\Kestrix"},
        {"", Open, "Monitor", false, ""},
        {"", OpenReadOnly, "software\\kestrix\\monitor", true, "Software\\Kestrix\\Monitor"},
        {"Software", OpenReadOnly, "Missing", false, "Software"},
        {"Software", Exists, "KESTRIX\\monitor", true, "Software"},
        {"Software", Exists, "Monitor", false, "Software"},
        {"Software", Exists, "\\Software\\Other", true, "Software"},
        {"", Exists, "\\", true, ""},
        {"", Exists, "\\Apfel", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " / " + c.key);
        TRegistry reg;
        if (*c.current)
            openCreating(reg, QString::fromUtf8(c.current));
        const QString key = QString::fromUtf8(c.key);
        bool result = false;
        switch (c.op) {
        case Open:
            result = reg.OpenKey(key, false);
            break;
        case OpenReadOnly:
            result = reg.OpenKeyReadOnly(key);
            break;
        case Exists:
            result = reg.KeyExists(key);
            break;
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(reg.CurrentPath(), QString::fromUtf8(c.pathAfter));
    }
    // Nothing of the failed opens was created on the way.
    TRegistry reg;
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{QStringLiteral("Software"), QStringLiteral("Äpfel")}));
}

TEST_F(RegistryTest, CreatingKeepsTheFirstCaseAndTheCreationOrder) {
    TRegistry reg;
    openCreating(reg, QStringLiteral("Zeta\\Inner"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\ZETA\\inner\\Deep"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Zeta\\Inner\\Deep"));
    reg.CloseKey();
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("alpha")));
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Mid\\")));
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("ALPHA"))); // exists already: true, no second key
    EXPECT_EQ(reg.GetKeyNames(),
              (QStringList{QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("Mid")}));

    // A deleted and recreated key comes last, and comes back empty.
    ASSERT_TRUE(reg.DeleteKey(QStringLiteral("zeta")));
    openCreating(reg, QStringLiteral("zeta"));
    EXPECT_TRUE(reg.GetKeyNames().isEmpty());
    reg.CloseKey();
    EXPECT_EQ(reg.GetKeyNames(),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("Mid"), QStringLiteral("zeta")}));
}

enum Outcome { Value, Raises, Empty };

// Runs one reader and checks it against the expected outcome. The read is passed as a callable
// because it must run inside EXPECT_THROW when it should raise. For Empty the value argument is
// ignored and the result is compared with T{}, such as an empty QString.
template <class T, class Read> void expectRead(Outcome expected, const T& value, Read read) {
    if (expected == Raises) {
        EXPECT_THROW(read(), ERegistryException);
    } else {
        EXPECT_EQ(read(), expected == Value ? value : T{});
    }
}

// What each reader makes of each kind of stored value.
TEST_F(RegistryTest, ReadersAcceptTheirOwnTypeOnly) {
    struct Case {
        const char* stored;
        std::function<void(TRegistry&)> write;
        RegDataType type;
        Outcome asString, asInteger, asBool, asBinary;
        // The number ReadInteger should give: 12 for the integer row and 1 for the bool row, since
        // WriteBool stores true as an integer. Rows that raise leave it unused.
        int integer;
    };
    // The readers differ on a missing value: ReadString and ReadBinaryData return empty, while
    // ReadInteger and ReadBool raise. A caller of the latter two must check ValueExists first or
    // handle the exception.
    const Case cases[] = {
        {"missing", [](TRegistry&) {}, RegDataType::Unknown, Empty, Raises, Raises, Empty, 0},
        {"string", [](TRegistry& r) { r.WriteString(QStringLiteral("v"), QStringLiteral("12")); },
         RegDataType::String, Value, Raises, Raises, Raises, 0},
        {"integer", [](TRegistry& r) { r.WriteInteger(QStringLiteral("v"), 12); }, RegDataType::Integer,
         Raises, Value, Value, Raises, 12},
        {"bool", [](TRegistry& r) { r.WriteBool(QStringLiteral("v"), true); }, RegDataType::Integer, Raises,
         Value, Value, Raises, 1},
        {"binary", [](TRegistry& r) { r.WriteBinaryData(QStringLiteral("v"), QByteArray("12", 2)); },
         RegDataType::Binary, Raises, Raises, Raises, Value, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TRegistry reg;
        openCreating(reg, QStringLiteral("Types\\") + QLatin1String(c.stored));
        c.write(reg);
        EXPECT_EQ(reg.GetDataType(QStringLiteral("V")), c.type);
        EXPECT_EQ(reg.ValueExists(QStringLiteral("V")), c.type != RegDataType::Unknown);
        const QString v = QStringLiteral("v");
        expectRead(c.asString, QStringLiteral("12"), [&] { return reg.ReadString(v); });
        expectRead(c.asInteger, c.integer, [&] { return reg.ReadInteger(v); });
        expectRead(c.asBool, true, [&] { return reg.ReadBool(v); });
        expectRead(c.asBinary, QByteArray("12", 2), [&] { return reg.ReadBinaryData(v); });
    }
}

TEST_F(RegistryTest, IntegersBoolsAndBinaryDataRoundTrip) {
    TRegistry reg;
    openCreating(reg, QStringLiteral("Numbers"));
    for (int v : {0, -1, 1, INT_MIN, INT_MAX}) {
        reg.WriteInteger(QStringLiteral("n"), v);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("N")), v);
    }
    reg.WriteBool(QStringLiteral("b"), false);
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("b")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("b")), 0);
    // ReadBool does not insist on 1: -7 reads as true, as 12 does in the table of the test above.
    reg.WriteInteger(QStringLiteral("b"), -7);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("b")));

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    // All 256 byte values, no bytes at all and a single zero byte. The empty array must still
    // count as stored binary data, not as a missing value, and the zero byte must not end the
    // data.
    for (const QByteArray& data : {all, QByteArray(), QByteArray(1, '\0')}) {
        reg.WriteBinaryData(QStringLiteral("bin"), data);
        EXPECT_EQ(reg.GetDataType(QStringLiteral("bin")), RegDataType::Binary);
        EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("bin")), data);
    }
}

TEST_F(RegistryTest, StringsRoundTripExactly) {
    QString latin1;
    for (int i = 0; i < 256; ++i)
        latin1 += QChar(static_cast<char16_t>(i));
    // Strings that a careless conversion would change: control characters at both ends, a lone
    // NUL, outer white space, and half a surrogate pair, which has no valid UTF-8 form and would
    // not survive a plain conversion.
    const QString cases[] = {
        latin1,
        QString(latin1).append(latin1.left(32)), // starts and ends with control characters
        QString(1, QChar(u'\0')),
        QStringLiteral("  padded\r\n\t "),
        QString(),
        QStringLiteral("\U0001F600 \u20AC"),
        QString(QChar(u'\xD800')) + QStringLiteral("lone surrogate"),
    };
    int n = 0;
    for (const QString& s : cases) {
        SCOPED_TRACE(n);
        const QString name = QStringLiteral("s%1").arg(n++);
        {
            TRegistry writer;
            openCreating(writer, QStringLiteral("Strings"));
            writer.WriteString(name, s);
        }
        // A second handle reads back, so the string has to come from the store and not from
        // anything the writer kept. The size check shows a cut at an embedded NUL plainly.
        TRegistry reader;
        ASSERT_TRUE(reader.OpenKeyReadOnly(QStringLiteral("Strings")));
        const QString back = reader.ReadString(name);
        EXPECT_EQ(back.size(), s.size());
        EXPECT_EQ(back, s);
        EXPECT_EQ(reader.GetDataType(name), RegDataType::String);
    }
}

TEST_F(RegistryTest, RewritingKeepsAValuesPlaceNameAndNewType) {
    TRegistry reg;
    openCreating(reg, QStringLiteral("Order"));
    reg.WriteString(QStringLiteral("Zulu"), QStringLiteral("1"));
    reg.WriteString(QString(), QStringLiteral("default"));
    reg.WriteInteger(QStringLiteral("Alpha"), 2);
    reg.WriteString(QStringLiteral("mike"), QStringLiteral("3"));

    // Both rewrites use another case and another type. The value keeps its place and first
    // spelling, and only its content and type change: ZULU still lists as Zulu, first of four, but
    // is now the integer 5.
    reg.WriteInteger(QStringLiteral("ZULU"), 5);
    reg.WriteString(QStringLiteral("alpha"), QStringLiteral("now text"));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("Zulu"), QString(), QStringLiteral("Alpha"),
                                                QStringLiteral("mike")}));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("zulu")), RegDataType::Integer);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Zulu")), 5);
    EXPECT_EQ(reg.ReadString(QStringLiteral("ALPHA")), QStringLiteral("now text"));
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default"));

    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("ZULU")));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("Zulu")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("zulu")));
    reg.WriteInteger(QStringLiteral("zulu"), 6); // new again: last, in its new case
    EXPECT_EQ(reg.GetValueNames(), (QStringList{QString(), QStringLiteral("Alpha"), QStringLiteral("mike"),
                                                QStringLiteral("zulu")}));
}

TEST_F(RegistryTest, DeleteKeyTakesSubkeysAndValuesAndClosesAnOpenKeyInside) {
    // Builds the same tree for each row: App and App\Sub\Deep with a value each, and Keep beside
    // them, which no deletion may touch. The end of each round removes what is left of it.
    auto fill = [] {
        TRegistry reg;
        openCreating(reg, QStringLiteral("App\\Sub\\Deep"));
        reg.WriteInteger(QStringLiteral("deep"), 1);
        openCreating(reg, QStringLiteral("App"));
        reg.WriteInteger(QStringLiteral("top"), 1);
        openCreating(reg, QStringLiteral("Keep"));
        reg.WriteInteger(QStringLiteral("keep"), 1);
    };
    struct Case {
        const char* current;
        const char* key;
        bool expected;
        const char* pathAfter;
    };
    // DeleteKey resolves names against the current key unless they start with a backslash. When
    // the open key goes, by itself or with a parent, the handle falls back to the root; otherwise
    // it stays where it was.
    const Case cases[] = {
        {"", "app", true, ""},
        {"", "\\App\\", true, ""},
        {"App", "Sub", true, "App"},
        {"App\\Sub\\Deep", "\\APP", true, ""}, // a parent of the open key
        {"App\\Sub", "\\App\\Sub", true, ""},  // the open key itself
        {"App", "Deep", false, "App"},         // relative to App: missing
        {"App", "", false, "App"},             // names no key
        {"", "\\", false, ""},                 // the root stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " / " + c.key);
        fill();
        TRegistry reg;
        if (*c.current)
            openCreating(reg, QString::fromUtf8(c.current));
        EXPECT_EQ(reg.DeleteKey(QString::fromUtf8(c.key)), c.expected);
        EXPECT_EQ(reg.CurrentPath(), QString::fromUtf8(c.pathAfter));
        TRegistry check;
        EXPECT_TRUE(check.KeyExists(QStringLiteral("\\Keep")));
        ASSERT_TRUE(check.OpenKey(QStringLiteral("\\Keep"), false));
        EXPECT_EQ(check.ReadInteger(QStringLiteral("keep")), 1);
        ASSERT_TRUE(check.DeleteKey(QStringLiteral("\\Keep")));
        // The result is ignored, as App is already gone in the rows that deleted it.
        check.DeleteKey(QStringLiteral("\\App"));
    }

    // A recreated key starts empty: nothing of the old tree survives below it.
    fill();
    TRegistry reg;
    ASSERT_TRUE(reg.DeleteKey(QStringLiteral("\\App")));
    openCreating(reg, QStringLiteral("App\\Sub\\Deep"));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    openCreating(reg, QStringLiteral("App"));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Sub")});
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
}

// Two handles share one store, and the second deletes the key that the first has open. The first
// does not fall back to the root: a read through it finds nothing and a write raises. The last
// check shows that the refused write did not bring the key back.
TEST_F(RegistryTest, AHandleOnADeletedKeyReadsNothingAndRefusesWrites) {
    TRegistry stale;
    openCreating(stale, QStringLiteral("Gone"));
    stale.WriteInteger(QStringLiteral("v"), 1);
    TRegistry other;
    ASSERT_TRUE(other.DeleteKey(QStringLiteral("\\Gone")));

    EXPECT_FALSE(stale.ValueExists(QStringLiteral("v")));
    EXPECT_THROW(stale.WriteInteger(QStringLiteral("v"), 2), ERegistryException);
    EXPECT_FALSE(other.KeyExists(QStringLiteral("\\Gone")));
}

TEST_F(RegistryTest, MoveKeyCopiesTheTreeAndDeletesTheOldOneOnRequest) {
    for (bool deleteOld : {false, true}) {
        SCOPED_TRACE(deleteOld);
        TRegistry reg;
        openCreating(reg, QStringLiteral("Old\\Child\\Grand"));
        reg.WriteBinaryData(QStringLiteral("g"), QByteArray("\0\1", 2));
        openCreating(reg, QStringLiteral("Old\\Second"));
        openCreating(reg, QStringLiteral("Old"));
        reg.WriteString(QStringLiteral("Zed"), QStringLiteral("z"));
        reg.WriteInteger(QStringLiteral("alpha"), 7);
        reg.WriteInteger(QStringLiteral("Mid"), 8);

        // The source is named in another case, and Target does not exist yet, so the move also has
        // to create the key above the new one.
        ASSERT_TRUE(reg.MoveKey(QStringLiteral("\\old"), QStringLiteral("\\Target\\New"), deleteOld));
        // The handle has Old open during the move. Deleting Old closes it and leaves the handle at
        // the root; a plain copy leaves it on Old.
        EXPECT_EQ(reg.CurrentPath(), deleteOld ? QString() : QStringLiteral("Old"));
        EXPECT_EQ(reg.KeyExists(QStringLiteral("\\Old")), !deleteOld);

        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Target\\New"), false));
        EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Target\\New"));
        EXPECT_EQ(reg.GetValueNames(),
                  (QStringList{QStringLiteral("Zed"), QStringLiteral("alpha"), QStringLiteral("Mid")}));
        EXPECT_EQ(reg.ReadString(QStringLiteral("zed")), QStringLiteral("z"));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("ALPHA")), 7);
        EXPECT_EQ(reg.GetKeyNames(), (QStringList{QStringLiteral("Child"), QStringLiteral("Second")}));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Child\\Grand"), false));
        EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("g")), QByteArray("\0\1", 2));

        // The copy is independent of the original.
        if (!deleteOld) {
            // The handle is in Target\New\Child\Grand, so this turns only the copy's g into an
            // integer. If both trees shared their values, the original would no longer be Binary.
            reg.WriteInteger(QStringLiteral("g"), 1);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Old\\Child\\Grand"), false));
            EXPECT_EQ(reg.GetDataType(QStringLiteral("g")), RegDataType::Binary);
        }
        // Clears the store for the second round, whose move would be refused if \Target\New were
        // still there.
        reg.DeleteKey(QStringLiteral("\\Old"));
        reg.DeleteKey(QStringLiteral("\\Target"));
    }
}

// A move returns false when the source is missing or the target exists, and raises when the source
// is the root or contains the target. In each case the tree stays as it was.
TEST_F(RegistryTest, MoveKeyNeverMergesAndRefusesToMoveIntoItself) {
    TRegistry reg;
    openCreating(reg, QStringLiteral("A\\Inner"));
    openCreating(reg, QStringLiteral("B"));
    reg.WriteInteger(QStringLiteral("b"), 1);
    reg.CloseKey();

    EXPECT_FALSE(reg.MoveKey(QStringLiteral("Missing"), QStringLiteral("C"), true));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("C")));
    // The target b is the existing key B in another case, and on the next line the target is the
    // source itself. Both count as taken. Since deletion was asked for, A\Inner must still be
    // there afterwards.
    EXPECT_FALSE(reg.MoveKey(QStringLiteral("A"), QStringLiteral("b"), true));
    EXPECT_FALSE(reg.MoveKey(QStringLiteral("A"), QStringLiteral("\\a"), true));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("A\\Inner")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("B"), false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList());
    EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("b")});

    // The target lies inside the source, so deleting the source after the copy would take the copy
    // along with it.
    EXPECT_THROW(reg.MoveKey(QStringLiteral("\\A"), QStringLiteral("\\A\\Inner\\Copy"), true),
                 ERegistryException);
    EXPECT_THROW(reg.MoveKey(QStringLiteral("\\"), QStringLiteral("\\Copy"), false), ERegistryException);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\A\\Inner\\Copy")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Copy")));
}

TEST_F(RegistryTest, AReadOnlyKeyRefusesEveryChange) {
    {
        TRegistry setup;
        openCreating(setup, QStringLiteral("Ro\\Sub"));
        openCreating(setup, QStringLiteral("Ro"));
        setup.WriteInteger(QStringLiteral("v"), 1);
    }
    const std::function<void(TRegistry&)> changes[] = {
        [](TRegistry& r) { r.WriteString(QStringLiteral("v"), QStringLiteral("x")); },
        [](TRegistry& r) { r.WriteInteger(QStringLiteral("v"), 2); },
        [](TRegistry& r) { r.WriteBool(QStringLiteral("w"), true); },
        [](TRegistry& r) { r.WriteBinaryData(QStringLiteral("v"), QByteArray("x")); },
        [](TRegistry& r) { r.DeleteValue(QStringLiteral("v")); },
        [](TRegistry& r) { r.CreateKey(QStringLiteral("New")); },
        [](TRegistry& r) { r.DeleteKey(QStringLiteral("Sub")); },
        [](TRegistry& r) { r.MoveKey(QStringLiteral("Sub"), QStringLiteral("Moved"), true); },
    };
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Ro")));
    for (const auto& change : changes)
        EXPECT_THROW(change(reg), ERegistryException);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("v")), 1);
    EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("v")});
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Sub")});

    // The restriction belongs to the way the key was opened, so OpenKey on the same handle lifts
    // it and the write goes through.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Ro"), false));
    reg.WriteInteger(QStringLiteral("v"), 2);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("v")), 2);
}

// TRegistryUpdate groups the changes made while it lives: Commit keeps them together, and leaving
// the scope without Commit undoes them. The same four changes are run both ways.
TEST_F(RegistryTest, AnUpdateKeepsAllOfItsChangesOrNone) {
    {
        TRegistry setup;
        openCreating(setup, QStringLiteral("Upd\\Old"));
        // This value lies in Upd\Old, not in Upd. The update writes a value named kept in Upd
        // itself, so after the rollback Upd must hold none and Old must be back.
        setup.WriteString(QStringLiteral("kept"), QStringLiteral("before"));
    }
    TRegistry reg;
    openCreating(reg, QStringLiteral("Upd"));
    const auto change = [&reg] {
        reg.WriteString(QStringLiteral("kept"), QStringLiteral("after"));
        reg.WriteInteger(QStringLiteral("n"), 7);
        EXPECT_TRUE(reg.CreateKey(QStringLiteral("New")));
        EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Old")));
    };
    {
        // Left by an error half-way: nothing of it stays.
        kx::TRegistryUpdate update;
        change();
        TRegistry readOnly;
        ASSERT_TRUE(readOnly.OpenKeyReadOnly(QStringLiteral("\\Upd")));
        // EXPECT_THROW swallows the exception, so the block ends in the normal way; what undoes
        // the changes is that update is destroyed without Commit.
        EXPECT_THROW(readOnly.WriteString(QStringLiteral("x"), QString()), ERegistryException);
    }
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("kept")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("n")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("New")));
    ASSERT_TRUE(reg.KeyExists(QStringLiteral("Old")));
    {
        kx::TRegistryUpdate update;
        {
            kx::TRegistryUpdate inner; // joins the outer one
            change();
            // The changes belong to the outer update as well, whose own Commit below is needed to
            // make them stay.
            inner.Commit();
        }
        update.Commit();
    }
    TRegistry fresh;
    ASSERT_TRUE(fresh.OpenKey(QStringLiteral("\\Upd"), false));
    EXPECT_EQ(fresh.ReadInteger(QStringLiteral("n")), 7);
    EXPECT_TRUE(fresh.KeyExists(QStringLiteral("New")));
    EXPECT_FALSE(fresh.KeyExists(QStringLiteral("Old")));
    // Writes after the update commit on their own again.
    fresh.WriteInteger(QStringLiteral("n"), 8);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("n")), 8);
}

TEST_F(RegistryTest, RootsAreSeparateTrees) {
    TRegistry user;
    openCreating(user, QStringLiteral("Software\\Kestrix"));
    user.WriteString(QStringLiteral("Where"), QStringLiteral("user"));

    TRegistry machine(RootKey::LocalMachine);
    EXPECT_FALSE(machine.OpenKeyReadOnly(QStringLiteral("Software\\Kestrix")));
    EXPECT_TRUE(machine.GetKeyNames().isEmpty());
    ASSERT_TRUE(machine.OpenKey(QStringLiteral("Software\\Kestrix"), true));
    machine.WriteString(QStringLiteral("Where"), QStringLiteral("machine"));

    // Changing the root closes the open key, so the path becomes empty and later relative names
    // start at the new root.
    machine.setRootKey(RootKey::ClassesRoot);
    EXPECT_EQ(machine.CurrentPath(), QString());
    EXPECT_FALSE(machine.KeyExists(QStringLiteral("Software")));

    EXPECT_EQ(user.ReadString(QStringLiteral("Where")), QStringLiteral("user"));
    user.setRootKey(RootKey::LocalMachine);
    ASSERT_TRUE(user.OpenKey(QStringLiteral("Software\\Kestrix"), false));
    EXPECT_EQ(user.ReadString(QStringLiteral("Where")), QStringLiteral("machine"));
}

TEST_F(RegistryTest, TheStoreIsPrivateWhateverTheUmask) {
    const QString path = TRegistry::StorePath();
    EXPECT_EQ(path, kx::ConfigFolder() + QStringLiteral("/Kestrix/registry.db"));
    // A mask of 0 takes no bits away, so a file created with mode 0666 would stay open to everyone
    // unless the store sets its own modes. The mask belongs to the whole process, so it is put
    // back before the checks.
    const mode_t oldMask = ::umask(0);
    {
        TRegistry reg;
        openCreating(reg, QStringLiteral("Software"));
        reg.WriteString(QStringLiteral("Password"), QStringLiteral("x"));
    }
    ::umask(oldMask);
    EXPECT_EQ(modeOf(kx::ConfigFolder() + QStringLiteral("/Kestrix")), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    // The database may keep side files next to it or remove them when it closes. Where they exist
    // they need the same mode, as they can hold stored values too.
    for (const char* suffix : {"-wal", "-shm"}) {
        if (QFile::exists(path + QLatin1String(suffix))) {
            EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600u) << suffix;
        }
    }
}

TEST_F(RegistryTest, AnExistingReadableStoreAndFolderAreMadePrivate) {
    const QString path = env.writeFile(QStringLiteral("home/.config/Kestrix/registry.db"), QByteArray());
    const QString folder = kx::ConfigFolder() + QStringLiteral("/Kestrix");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    TRegistry reg;
    // A mere lookup opens the store, and that is enough to tighten the modes from 0644 to 0600 and
    // from 0755 to 0700. The empty file counts as a store without keys and raises nothing.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software")));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(RegistryTest, TheStoreFollowsTheConfigFolderAndSurvivesBeingRemoved) {
    {
        TRegistry reg;
        openCreating(reg, QStringLiteral("First"));
    }
    {
        kx::test::TempEnv other; // another XDG_CONFIG_HOME: another store
        TRegistry reg;
        EXPECT_FALSE(reg.KeyExists(QStringLiteral("First")));
        openCreating(reg, QStringLiteral("Second"));
        EXPECT_TRUE(QFile::exists(other.path(QStringLiteral("home/.config/Kestrix/registry.db"))));
    }
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("First")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Second")));

    // Removed behind the cached connection: the next change lands in a new file, not the old inode.
    const QString path = TRegistry::StorePath();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    openCreating(reg, QStringLiteral("Third"));
    EXPECT_TRUE(QFile::exists(path));
    // Third is open and has no subkeys. After CloseKey the root lists Third alone, since First
    // went with the removed file.
    EXPECT_EQ(reg.GetKeyNames(), QStringList());
    reg.CloseKey();
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Third")});
}

TEST_F(RegistryTest, AStoreThatCannotBeOpenedRaisesNamingPathAndKeyButNoValue) {
    TRegistry reg;
    openCreating(reg, QStringLiteral("Software\\Kestrix"));
    const QString path = TRegistry::StorePath();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    // These 8192 bytes are no database, so the next use of the store has to fail. The key was
    // opened beforehand, so it is the write itself that meets the damaged file.
    env.writeFile(QStringLiteral("home/.config/Kestrix/registry.db"), QByteArray(8192, 'x'));

    try {
        reg.WriteString(QStringLiteral("Password"), QStringLiteral("s3cret"));
        FAIL() << "no exception";
    } catch (const ERegistryException& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(path)) << e.what();
        EXPECT_TRUE(message.contains(QStringLiteral("Software\\Kestrix"))) << e.what();
        EXPECT_FALSE(message.contains(QStringLiteral("s3cret"))) << e.what();
    }
    // Reading raises too; an empty string here would look like a missing value.
    EXPECT_THROW(reg.ReadString(QStringLiteral("Password")), ERegistryException);

    // The config folder is a file: not even the folder can be made.
    kx::test::TempEnv other;
    // A plain file takes the name of the store's folder, so the folder cannot be created and
    // OpenKey raises instead of returning false.
    other.writeFile(QStringLiteral("home/.config/Kestrix"), QByteArray("not a folder"));
    TRegistry blocked;
    EXPECT_THROW(blocked.OpenKey(QStringLiteral("Software"), true), ERegistryException);
}

// Four threads write 40 integers each, 160 in all, spread over three keys that they also race to
// create. The final pass reads each one back.
TEST_F(RegistryTest, ThreadsCreatingAndWritingTheSameKeyLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kWrites = 40;
    std::mutex lock;
    std::vector<std::string> errors;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // An exception that leaves a thread function ends the whole program, so it is caught
            // here and its text kept for the main thread.
            try {
                for (int i = 0; i < kWrites; ++i) {
                    TRegistry reg; // short-lived, as the callers use it
                    // The remainder sends the writes to Sub0, Sub1 and Sub2 in turn, so the
                    // threads meet in the same keys: thread 2 stores number 7 as t2_7 in Sub1.
                    if (!reg.OpenKey(QStringLiteral("\\Shared\\Sub%1").arg(i % 3), true))
                        throw ERegistryException("open failed");
                    reg.WriteInteger(QStringLiteral("t%1_%2").arg(t).arg(i), i);
                }
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> g(lock);
                errors.emplace_back(e.what());
            }
        });
    }
    // After the joins no other thread is left, so errors can be read without the lock.
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front());

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Shared"), false));
    EXPECT_EQ(reg.GetKeyNames().size(), 3);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kWrites; ++i) {
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Shared\\Sub%1").arg(i % 3), false));
            EXPECT_EQ(reg.ReadInteger(QStringLiteral("t%1_%2").arg(t).arg(i)), i);
        }
}

// Every complete line of the peer's output: the indices it has committed.
std::set<int> committedIndices(const QByteArray& output) {
    std::set<int> indices;
    // Output arrives in pieces, so the text after the last newline may be half a number: an
    // unfinished 13 could become 137 and is left out. Cutting at that newline also spares split an
    // empty last piece, which toInt would turn into index 0.
    const qsizetype end = output.lastIndexOf('\n');
    if (end < 0)
        return indices;
    for (const QByteArray& line : output.left(end).split('\n'))
        indices.insert(line.toInt());
    return indices;
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kCount = 150;
    // The store does not exist yet: both processes also race to create it.
    QProcess peer;
    // The peer writes 150 values under \Proc\Child while this process writes as many under
    // \Proc\Parent. Both need the key Proc, so its creation is contested as well.
    peer.start(QStringLiteral(KX_REGISTRY_PEER), {QStringLiteral("\\Proc\\Child"), QString::number(kCount)});
    ASSERT_TRUE(peer.waitForStarted(5000));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Proc\\Parent"), true));
        // Negative numbers mark this process's values: index 5 holds -5 here and 5 in the peer's
        // key, so a mix-up would show.
        for (int i = 0; i < kCount; ++i)
            reg.WriteInteger(kx::test::PeerIntegerName(i), -i);
    }
    ASSERT_TRUE(peer.waitForFinished(30000));
    EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();

    TRegistry reg;
    // The sign turns an index into the number expected from either writer. Counting the names as
    // well shows strays that the reads by name would miss.
    for (const auto& [key, sign] : {std::pair{"\\Proc\\Child", 1}, std::pair{"\\Proc\\Parent", -1}}) {
        ASSERT_TRUE(reg.OpenKey(QLatin1String(key), false)) << key;
        EXPECT_EQ(reg.GetValueNames().size(), kCount) << key;
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(reg.ReadInteger(kx::test::PeerIntegerName(i)), sign * i) << key;
    }
}

TEST_F(RegistryTest, TheNextReadSeesWhatAnotherProcessWrote) {
    constexpr int kCount = 20;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Seen"), true)); // the store is open before the peer starts
    EXPECT_FALSE(reg.ValueExists(kx::test::PeerIntegerName(0)));
    QProcess peer;
    peer.start(QStringLiteral(KX_REGISTRY_PEER),
               {QStringLiteral("\\Seen"), QString::number(kCount), QStringLiteral("stepped")});
    ASSERT_TRUE(peer.waitForStarted(5000));
    QByteArray output;
    for (int i = 0; i < kCount; ++i) {
        peer.write("\n"); // one more value, please
        const size_t want = static_cast<size_t>(i) + 1;
        // Waits up to about ten seconds, 100 rounds of 100 ms, until index i is reported. Output
        // is collected across rounds because a line may arrive in parts.
        for (int round = 0; round < 100 && committedIndices(output).size() < want; ++round) {
            peer.waitForReadyRead(100);
            output += peer.readAllStandardOutput();
        }
        ASSERT_EQ(committedIndices(output).size(), want) << peer.readAllStandardError().toStdString();
        // The same handle, on the connection it kept: the value is there, the next one not yet.
        EXPECT_EQ(reg.ReadInteger(kx::test::PeerIntegerName(i)), i);
        EXPECT_FALSE(reg.ValueExists(kx::test::PeerIntegerName(i + 1)));
        EXPECT_EQ(reg.GetValueNames().size(), i + 1);
    }
    peer.closeWriteChannel();
    ASSERT_TRUE(peer.waitForFinished(5000));
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST_F(RegistryTest, AKilledWriterLeavesEveryCommittedValue) {
    constexpr int kAtLeast = 40;
    QProcess peer;
    // The large count is there to outlast the wait, so that the peer is cut off while writing; the
    // state check below confirms it. In binary mode an integer and a payload are expected for each
    // reported index.
    peer.start(QStringLiteral(KX_REGISTRY_PEER),
               {QStringLiteral("\\Killed"), QStringLiteral("1000000"), QStringLiteral("binary")});
    ASSERT_TRUE(peer.waitForStarted(5000));
    QByteArray output;
    for (int round = 0; round < 200 && committedIndices(output).size() < size_t{kAtLeast}; ++round) {
        peer.waitForReadyRead(100);
        output += peer.readAllStandardOutput();
    }
    // If the peer had ended by itself, the kill would interrupt nothing and the checks below would
    // say nothing about a crash.
    ASSERT_EQ(peer.state(), QProcess::Running) << peer.readAllStandardError().toStdString();
    peer.kill(); // SIGKILL, in the middle of its writes
    ASSERT_TRUE(peer.waitForFinished(5000));
    // Lines written before the kill may still be in the pipe; they count as committed too.
    output += peer.readAllStandardOutput();
    const std::set<int> committed = committedIndices(output);
    ASSERT_GE(committed.size(), size_t{kAtLeast});

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Killed"), false));
    // Only reported indices are checked. A value written but not yet reported may or may not be
    // there, and either is correct.
    for (int i : committed) {
        EXPECT_EQ(reg.ReadInteger(kx::test::PeerIntegerName(i)), i);
        EXPECT_EQ(reg.ReadBinaryData(kx::test::PeerBinaryName(i)), kx::test::PeerPayload(i)) << i;
    }
    // A lock left behind by the killed peer would make this write fail.
    reg.WriteInteger(QStringLiteral("after"), 1);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("after")), 1);
}

} // namespace
