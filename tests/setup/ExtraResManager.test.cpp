/*
 * Checks how a block of named, numbered entries behind a program image is recognised, loaded and
 * changed. The tests write a body made by MakeBody, then load it read-only, as windows on one open
 * file handle, or as copies in temporary files or memory. The results are compared with what was
 * written. For a damaged block the recognition check returns false, while loading throws.
 */
#include "setup/core/ExtraResManager.h"
#include "setup/core/ExtraResFormat.h"

#include "tests/setup/SetupTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::MakeBody;
using test::RawEntry;
using test::WriteBlockFile;

// The literal is split because E is a hexadecimal digit: written together, the escape would
// swallow it and no longer mean the single byte 0x7F.
const QByteArray kPrefix = "\x7f"
                           "ELF pretend program image";

// Fresh random bytes on each call, so data read from a wrong offset is very unlikely to match.
// Tests have to compare with the kept copy, not with fixed values.
QByteArray RandomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return data;
}

class ExtraResTest : public ::testing::Test {
protected:
    test::TempEnv env;
    // Must stay declared before entries, whose initialiser copies it: members are initialised in
    // order of declaration.
    const QByteArray big = RandomBytes(300000);
    // Zero and a negative number are valid IDs. Tests address these entries by position and expect
    // the file order to be kept.
    std::vector<RawEntry> entries{
        {0, "Setup.~lst", "[Global]\r\n"}, {7, "a.txt", "hello"}, {-3, "big.bin", big}};

    QString Write(const QByteArray& body, const QString& name = QStringLiteral("setup")) {
        const QString path = env.path(name);
        WriteBlockFile(path, kPrefix, body);
        return path;
    }
    // Gives the full content wherever the stream stands, so tests may call it again on the same
    // entry.
    static QByteArray DataOf(TExtraResource& e) { return e.Data().ReadAll(); }
};

TEST_F(ExtraResTest, ValidBlockIsRecognisedAndDescribed) {
    const QByteArray body = MakeBody(entries);
    const QString file = Write(body);
    TExtraResInfo info;
    QString problem;
    ASSERT_TRUE(TExtraResManager::IsExtraResFile(file, &info, &problem)) << problem.toStdString();
    EXPECT_EQ(info.Size, QFileInfo(file).size() - kPrefix.size());
    EXPECT_EQ(info.Count, 3);
    EXPECT_EQ(info.Marker, QString::fromLatin1(
                               QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex().toUpper()));
}

TEST_F(ExtraResTest, EveryStorageGivesTheSameEntries) {
    const QString file = Write(MakeBody(entries));
    // The order matters: memory runs after temp files in the same folder, so its expected count of
    // zero also shows that the previous manager removed its three files.
    for (const char* mode : {"read-only", "temp files", "memory"}) {
        SCOPED_TRACE(mode);
        TExtraResManager m;
        m.TempOptions().SetTempFolder(env.path(QStringLiteral("tmp/")));
        const bool readOnly = QByteArray(mode) == "read-only";
        if (QByteArray(mode) == "memory")
            m.TempOptions().SetUseTempFiles(false);
        m.LoadFromFile(file, readOnly);
        TExtraResources& list = m.Resources();
        ASSERT_EQ(list.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list.Items(i).ID(), entries[i].ID);
            EXPECT_EQ(list.Items(i).Name(), QString::fromLatin1(entries[i].Name));
            EXPECT_EQ(DataOf(list.Items(i)), entries[i].Data);
        }
        EXPECT_EQ(list.ReadOnly(), readOnly);
        EXPECT_EQ(m.Handle() >= 0, readOnly);
        const bool inTempFiles = QByteArray(mode) == "temp files";
        EXPECT_EQ(QFileInfo(list.Items(2).TempFileName()).fileName().startsWith(QStringLiteral("$ER")),
                  inTempFiles);
        const QStringList temps = QDir(env.path(QStringLiteral("tmp"))).entryList({QStringLiteral("$ER*")});
        EXPECT_EQ(temps.size(), inTempFiles ? 3 : 0);
    }
    // Freed entries took their temporary files with them.
    EXPECT_TRUE(QDir(env.path(QStringLiteral("tmp"))).entryList({QStringLiteral("$ER*")}).isEmpty());
}

TEST_F(ExtraResTest, DamagedOrInconsistentBlocksAreNoContainers) {
    const QByteArray good = MakeBody(entries);
    const QByteArray oneEntry = MakeBody({{1, "x", "abc"}});
    struct Case {
        const char* what;
        QByteArray file; // whole file
    };
    std::vector<Case> cases;
    // Puts a body into a block with matching markers and length and returns the file's bytes. A
    // body damaged before wrapping therefore tests the entry parsing; bytes damaged afterwards
    // test the frame around it.
    const auto wrap = [&](const QByteArray& body) {
        const QString p = env.path(QStringLiteral("wrap"));
        WriteBlockFile(p, kPrefix, body);
        return test::ReadBytes(p);
    };
    {
        QByteArray f = wrap(good);
        // Offset 40 skips the leading marker, so this flips one bit of body byte 20. Both markers
        // still agree with each other, but no longer with the SHA-1 of the body.
        f[kPrefix.size() + 40 + 20] = static_cast<char>(f[kPrefix.size() + 40 + 20] ^ 1);
        cases.push_back({"one body byte changed", f});
    }
    {
        QByteArray f = wrap(good);
        f[kPrefix.size()] = f[kPrefix.size()] == 'A' ? 'B' : 'A';
        cases.push_back({"leading marker differs", f});
    }
    {
        QByteArray f = wrap(good);
        // Both copies are lowered, the second one 44 bytes from the end (40 of marker, 4 of
        // length), so they still match each other and only the letter case is wrong.
        const QByteArray lower = f.mid(kPrefix.size(), 40).toLower();
        f.replace(kPrefix.size(), 40, lower);
        f.replace(f.size() - 44, 40, lower);
        cases.push_back({"marker in lower case", f});
    }
    {
        QByteArray f = wrap(good);
        // 86 is the smallest possible block: 40 + 2 + 40 + 4 bytes for marker, count, marker and
        // length.
        qToLittleEndian<quint32>(84, f.data() + f.size() - 4);
        cases.push_back({"N below 86", f});
    }
    {
        QByteArray f = wrap(good);
        qToLittleEndian<quint32>(static_cast<quint32>(f.size() + 1), f.data() + f.size() - 4);
        cases.push_back({"N past the file", f});
    }
    {
        QByteArray body = oneEntry;
        // The data size sits right after the two-byte count; 4 is one more than the three bytes of
        // abc.
        qToLittleEndian<quint32>(4, body.data() + 2);
        cases.push_back({"data size past the body", wrap(body)});
    }
    {
        QByteArray body = oneEntry;
        // In 32-bit arithmetic, adding this size to an offset wraps: 0xFFFFFFFF + 20 gives 19,
        // which would look as if it fitted.
        qToLittleEndian<quint32>(0xFFFFFFFFu, body.data() + 2);
        cases.push_back({"data size near 4 GiB", wrap(body)});
    }
    {
        QByteArray body = oneEntry;
        qToLittleEndian<quint16>(2, body.data());
        cases.push_back({"count past the entries (truncated header)", wrap(body)});
    }
    cases.push_back({"header cut inside", wrap(oneEntry.left(2 + 5))});
    cases.push_back({"name cut inside",
                     wrap(extrares::EncodeCount(1) + extrares::EncodeEntryHeader(0, 1, "abcdef").left(12))});
    cases.push_back({"bytes after the last entry", wrap(oneEntry + "x")});
    cases.push_back({"empty file", QByteArray()});
    cases.push_back({"shorter than a block", QByteArray(85, 'A')});
    {
        const QByteArray f = wrap(good);
        // Drops the 44 closing bytes and the last 56 of big, so random data now stands where the
        // length is read.
        cases.push_back({"cut inside the data", f.left(f.size() - 100)});
    }

    // Each file must fail both ways: the check returns false with a reason, while loading throws
    // one fixed message and leaves the manager without entries or an open handle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = env.writeFile(QStringLiteral("case"), c.file);
        QString problem;
        EXPECT_FALSE(TExtraResManager::IsExtraResFile(path, nullptr, &problem));
        EXPECT_FALSE(problem.isEmpty());
        TExtraResManager m;
        try {
            m.LoadFromFile(path, true);
            ADD_FAILURE() << "loaded";
        } catch (const EExtraResError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("File doesn't contain ExtraResources"));
        }
        EXPECT_EQ(m.Resources().Count(), 0);
        EXPECT_LT(m.Handle(), 0);
    }
}

TEST_F(ExtraResTest, EmptyContainerAndNameLengths) {
    const QString empty = Write(extrares::EncodeCount(0));
    TExtraResInfo info;
    ASSERT_TRUE(TExtraResManager::IsExtraResFile(empty, &info));
    EXPECT_EQ(info.Size, 86u);
    EXPECT_EQ(info.Count, 0);

    const QByteArray longName(255, 'n');
    TExtraResManager m;
    m.LoadFromFile(Write(MakeBody({{1, "", "e"}, {2, longName, "l"}})), true);
    ASSERT_EQ(m.Resources().Count(), 2);
    EXPECT_EQ(m.Resources().Items(0).Name(), QString());
    EXPECT_EQ(m.Resources().Items(1).Name(), QString::fromLatin1(longName));
    EXPECT_EQ(DataOf(*m.Resources().FindName(QString::fromLatin1(longName))), "l");

    // The limit counts the stored bytes: 130 Windows-1252 bytes load in both modes, though their
    // UTF-8 form is longer than 255 bytes.
    const QByteArray cp1252 = QByteArray(65, '\xE4') + QByteArray(65, '\x80');
    // In UTF-8, 0xE4 takes two bytes and 0x80, the euro sign, three: 65 * 2 + 65 * 3 = 325,
    // against 130 stored.
    for (const bool readOnly : {true, false}) {
        TExtraResManager w;
        w.LoadFromFile(Write(MakeBody({{1, cp1252, "w"}})), readOnly);
        ASSERT_EQ(w.Resources().Count(), 1);
        EXPECT_EQ(w.Resources().Items(0).Name(), QString(65, QChar(0xE4)) + QString(65, QChar(0x20AC)));
    }
    EXPECT_EQ(extrares::StoredNameSize(QString(200, QChar(0x20AC))), 200);
    EXPECT_EQ(extrares::StoredNameSize(QString(2, QChar(0x4E2D))), 6); // no Windows-1252 form
}

TEST_F(ExtraResTest, DuplicateNamesOrIdsAreRefused) {
    TExtraResManager m;
    try {
        m.LoadFromFile(Write(MakeBody({{1, "same", "a"}, {2, "same", "b"}})), true);
        ADD_FAILURE() << "duplicate names loaded";
    } catch (const EExtraResError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ungültiger Resource-Name same"));
    }
    try {
        m.LoadFromFile(Write(MakeBody({{5, "a", "a"}, {5, "b", "b"}})), false);
        ADD_FAILURE() << "duplicate IDs loaded";
    } catch (const EExtraResError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ungültige Resource-ID 5"));
    }
    // Names compare exactly: case makes them different.
    m.LoadFromFile(Write(MakeBody({{1, "Same", "a"}, {2, "same", "b"}})), true);
    // Exactly two also shows that the refused loads before, on the same manager, add nothing to
    // the count.
    EXPECT_EQ(m.Resources().Count(), 2);
}

TEST_F(ExtraResTest, ReadOnlyListRefusesChangesAndWindowsRefuseWrites) {
    TExtraResManager m;
    m.LoadFromFile(Write(MakeBody(entries)), true);
    TExtraResources& list = m.Resources();
    TMemoryStream source;
    const auto expectReadOnly = [](auto&& change) {
        try {
            change();
            ADD_FAILURE() << "changed a read-only list";
        } catch (const EExtraResError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("This ExtraResource is ReadOnly"));
        }
    };
    expectReadOnly([&] { list.Add(&source, 99, QStringLiteral("new")); });
    expectReadOnly([&] { list.Clear(); });
    expectReadOnly([&] { list.Items(1).SetID(99); });
    expectReadOnly([&] { list.Items(1).SetName(QStringLiteral("other")); });
    EXPECT_EQ(list.Count(), 3);
    try {
        // The stream refuses with EStreamError, not with the list's EExtraResError, so callers
        // have to expect both types.
        list.Items(1).Data().Write("x", 1);
        ADD_FAILURE() << "wrote into a window";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral(
                      "In einen zum Lesen geöffneten ExtraRessourcen-Stream kann nicht geschrieben werden"));
    }
    EXPECT_EQ(DataOf(list.Items(1)), "hello");
}

TEST_F(ExtraResTest, WindowsOnTheSharedHandleReadTheirOwnBytes) {
    TExtraResManager m;
    m.LoadFromFile(Write(MakeBody(entries)), true);
    TExtraResources& list = m.Resources();
    // Reading item 2, then 0, then 2 again moves around in the shared file; each window has to
    // find its own bytes again.
    EXPECT_EQ(DataOf(list.Items(2)), big);
    EXPECT_EQ(DataOf(list.Items(0)), entries[0].Data);
    EXPECT_EQ(DataOf(list.Items(2)), big);
    // Interleaved reads without seeking in between.
    TStream& a = list.Items(1).Data();
    TStream& b = list.Items(2).Data();
    a.Seek(0, TSeekOrigin::soBeginning);
    b.Seek(0, TSeekOrigin::soBeginning);
    char x[3], y[3];
    // The first window gives hel, the second reads elsewhere in the file, and the first must then
    // go on with lo. Its last read returns two of the three bytes asked for and leaves x[2] stale,
    // hence the comparison over two.
    ASSERT_EQ(a.Read(x, 3), 3);
    ASSERT_EQ(b.Read(y, 3), 3);
    ASSERT_EQ(a.Read(x, 3), 2); // the window ends
    EXPECT_EQ(QByteArray(x, 2), "lo");
    EXPECT_EQ(QByteArray(y, 3), big.left(3));
}

TEST_F(ExtraResTest, SeeksAreClampedToTheWindow) {
    TExtraResManager m;
    m.LoadFromFile(Write(MakeBody({{1, "ten", "0123456789"}})), true);
    TStream& s = m.Resources().Items(0).Data();
    struct Case {
        qint64 start; // position before, from the beginning
        qint64 offset;
        TSeekOrigin origin;
        qint64 expected;
    };
    const Case cases[] = {
        {0, -5, TSeekOrigin::soBeginning, 0},   {0, 3, TSeekOrigin::soBeginning, 3},
        {0, 100, TSeekOrigin::soBeginning, 10}, {0, 0, TSeekOrigin::soEnd, 10},
        {0, 5, TSeekOrigin::soEnd, 10},         {0, -3, TSeekOrigin::soEnd, 7},
        {4, -100, TSeekOrigin::soCurrent, 0},   {4, 2, TSeekOrigin::soCurrent, 6},
        {4, 100, TSeekOrigin::soCurrent, 10},
    };
    // The first seek fixes the base for soCurrent: from 4, offset 2 gives 6, while -100 stops at
    // 0.
    for (const Case& c : cases) {
        s.Seek(c.start, TSeekOrigin::soBeginning);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.start << " " << c.offset;
    }
    // The returned position alone does not show where reads start: after clamping, a read must
    // give the window's first byte, and at its end nothing.
    s.Seek(-5, TSeekOrigin::soBeginning);
    char first = 0;
    ASSERT_EQ(s.Read(&first, 1), 1);
    EXPECT_EQ(first, '0');
    s.Seek(100, TSeekOrigin::soBeginning);
    EXPECT_EQ(s.Read(&first, 1), 0);
    EXPECT_EQ(s.Size(), 10);
}

TEST_F(ExtraResTest, MovingStorageKeepsTheDataAndCleansUp) {
    TExtraResManager m;
    m.TempOptions().SetTempFolder(env.path(QStringLiteral("tmp/")));
    m.LoadFromFile(Write(MakeBody(entries)), true);
    // The read-only load leaves this option off, so setting it below is a real change that moves
    // the loaded entries.
    EXPECT_FALSE(m.TempOptions().UseTempFiles());
    m.TempOptions().SetUseTempFiles(true);
    TExtraResources& list = m.Resources();
    EXPECT_FALSE(list.ReadOnly());
    QStringList temps;
    for (int i = 0; i < list.Count(); ++i) {
        // The paths are kept because TempFileName is empty once the entries are in memory, and the
        // files' removal is checked then.
        temps << list.Items(i).TempFileName();
        EXPECT_TRUE(QFileInfo(temps.last()).fileName().startsWith(QStringLiteral("$ER")));
        EXPECT_EQ(DataOf(list.Items(i)), entries[i].Data);
    }
    m.TempOptions().SetUseTempFiles(false);
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_TRUE(list.Items(i).TempFileName().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(temps[i]));
        EXPECT_EQ(DataOf(list.Items(i)), entries[i].Data);
    }
    // The list is writable now, and keeps IDs and names unique.
    TMemoryStream extra;
    extra.Write("xyz", 3);
    EXPECT_FALSE(list.IsIDFree(7));
    EXPECT_TRUE(list.IsNameFree(QStringLiteral("new")));
    // Writing left extra positioned at its end, yet the new entry must hold all three bytes: Add
    // takes the whole stream.
    EXPECT_EQ(DataOf(list.Add(&extra, 8, QStringLiteral("new"))), "xyz");
    // ID 8 was taken by the line before, a.txt belongs to item 1, and 256 characters exceed the
    // 255-byte limit by one.
    EXPECT_THROW(list.Add(&extra, 8, QStringLiteral("other")), EExtraResError);
    EXPECT_THROW(list.Items(0).SetName(QStringLiteral("a.txt")), EExtraResError);
    EXPECT_THROW(list.Items(0).SetName(QString(256, QLatin1Char('n'))), EExtraResError);
    list.Items(0).SetID(100);
    EXPECT_EQ(list.Items(0).ID(), 100);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ExtraResTest, UnreadableFilesRaiseTheSystemMessage) {
    const QString missing = env.path(QStringLiteral("missing"));
    try {
        // A file that cannot be opened is an error, not a file without a block: the check throws
        // here instead of returning false.
        TExtraResManager::IsExtraResFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const EExtraResError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("No such file or directory"))) << e.what();
    }
    TExtraResManager m;
    EXPECT_THROW(m.LoadFromFile(missing, true), EExtraResError);
    EXPECT_THROW(MakeTempFileName(env.path(QStringLiteral("no/such/folder"))), EExtraResError);
    const QString made = MakeTempFileName(env.path(QStringLiteral("tmp")));
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith(QStringLiteral("$ER")));
    EXPECT_EQ(QFileInfo(made).size(), 0);
}

} // namespace
} // namespace kx
