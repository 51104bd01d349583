#include "monitor/core/logs/EventLog.h"
#include "monitor/core/base/UnitState.h"

#include "common/LanguageText.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/settings/SettingsState.h"
#include "platform/ProgramPaths.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WriteFault.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "monitor/core/base/ShownStatus.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kx {
namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(14, 5, 9));

QStringList L(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { UseCountry(1); }
    void TearDown() override {
        EventLogUnit() = EventLogState{};
        LanguageTextUnit() = LanguageTextState{};
        ResetAllUnits();
    }
    void UseCountry(int country) {
        LanguageTextUnit().CountryCodeOverride = country;
        LoadLanguage(Language());
        EventLogUnit().Now = [this] { return now; };
    }
    QByteArray eventLog() const { return test::TempEnv::readFile(EventLogPath()); }
    QByteArray statusLog() const { return test::TempEnv::readFile(StatusLogPath()); }
    static QStringList Lines(const QByteArray& bytes) {
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    static QByteArray Text(const QStringList& lines) {
        QByteArray out;
        for (const QString& l : lines)
            out += l.toUtf8() + "\r\n";
        return out;
    }

    test::TempEnv env;
    test::FakeUserInterface ui;
    QDateTime now = kNow;
};

// Event log ----------------------------------------------------------------------------------

TEST_F(LogTest, EventLogBlocksByteForByteInBothLanguages) {
    const struct {
        int country;
        const char* expected;
    } cases[] = {
        {1, "--------------------------------\r\n"
            "Errors from: 12/16/2026 14:05:09\r\n"
            "--------------------------------\r\n"
            "\r\n"
            "TSettings (1): \"boom\"\r\n"
            "\r\n"
            "\r\n"
            "---------------------------------\r\n"
            "Actions from: 12/16/2026 14:05:10\r\n"
            "---------------------------------\r\n"
            "\r\n"
            "DynDNS.com: good 84.1.2.3\r\n"
            "Script x: sent\r\n"},
        {49, "-------------------------------\r\n"
             "Fehler vom: 16.12.2026 14:05:09\r\n"
             "-------------------------------\r\n"
             "\r\n"
             "TSettings (1): \"boom\"\r\n"
             "\r\n"
             "\r\n"
             "---------------------------------\r\n"
             "Aktionen vom: 16.12.2026 14:05:10\r\n"
             "---------------------------------\r\n"
             "\r\n"
             "DynDNS.com: good 84.1.2.3\r\n"
             "Script x: sent\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        QFile::remove(EventLogPath());
        UseCountry(c.country);
        EventLogUnit().LastStep = QStringLiteral("1");
        now = kNow;
        ApplicationException(QStringLiteral(" TSettings "), QStringLiteral("boom"));
        now = kNow.addSecs(1);
        // A posting report is one entry with line breaks; it becomes lines of the file.
        AppendEventLogBlock(Language().Events_ActionsFrom,
                            {QStringLiteral("DynDNS.com: good 84.1.2.3\r\nScript x: sent")});
        EXPECT_EQ(QString::fromUtf8(eventLog()), QString::fromUtf8(c.expected));
    }
}

TEST_F(LogTest, StatusCycleErrorBodyHidesCredentials) {
    const struct {
        int code;
        const char* urlText;
        const char* brand;
        const char* urlLine;
        bool hint;
    } cases[] = {
        {2, "192.168.123.254:80", "Verlane", "URL=http://192.168.123.254:80/status.htm", true},
        {1, "admin:s3cret@192.168.1.1:8080", "Orvanta",
         "URL=http://[username hidden]:[password hidden]@192.168.1.1:8080/status.htm", false},
        // An "@" in the password must not leave its tail visible.
        {2, "%20:pa@ss@10.0.0.1:80", "VERLANE",
         "URL=http://[username hidden]:[password hidden]@10.0.0.1:80/status.htm", true},
    };
    for (const auto& c : cases) {
        QStringList expected = L({"", "", "", "Return:", "<html>page</html>", "", "Note:", "====="});
        expected[0] = QStringLiteral("Code=%1").arg(c.code);
        expected[1] = QString::fromUtf8(c.urlLine);
        if (c.hint)
            expected << Language().Err_NotTarnexText << QString();
        EXPECT_EQ(StatusErrorBody(c.code, QString::fromUtf8(c.urlText), QStringLiteral("status.htm"),
                                  QStringLiteral("<html>page</html>"), QString::fromUtf8(c.brand)),
                  expected)
            << c.urlText;
    }
}

TEST_F(LogTest, ExceptionLineIsOneLine) {
    const struct {
        const char* sender;
        const char* step;
        const char* message;
        const char* line;
    } cases[] = {
        {"TSettings", "1", "Access violation", "TSettings (1): \"Access violation\""},
        {"  TIdHTTP\t", "Retry", "a\rb", "TIdHTTP (Retry): \"a b\""},
        {"TSettings", "2", "first\r\nsecond\nthird", "TSettings (2): \"first second third\""},
        {"TSettings", "", "trailing\r\n", "TSettings (): \"trailing\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExceptionLine(QString::fromUtf8(c.sender), QString::fromUtf8(c.step),
                                QString::fromUtf8(c.message)),
                  QString::fromUtf8(c.line));
    }
}

TEST_F(LogTest, TrimKeeps2000LinesAndStartsWithAWholeBlock) {
    // 222 blocks of 7 lines with 2 empty lines between them, the last one 3 lines longer: 1999.
    QStringList old;
    const QString dash(32, u'-');
    for (int b = 0; b < 222; ++b) {
        if (b > 0)
            old << QString() << QString();
        old << dash << QStringLiteral("Errors from: 01/01/2026 00:00:00") << dash << QString();
        const int body = b == 221 ? 6 : 3;
        for (int k = 0; k < body; ++k)
            old << QStringLiteral("old %1.%2").arg(b).arg(k);
    }
    ASSERT_EQ(old.size(), 1999);
    env.writeFile(QStringLiteral("program/eventlog.txt"), Text(old));

    const QStringList body{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3"),
                           QStringLiteral("n4"), QStringLiteral("n5"), QStringLiteral("n6")};
    AppendEventLogBlock(Language().Err_ErrorsFrom, body);

    // 2011 lines; the first 11 go, which cuts into block 1 between its dash lines, so block 1 goes
    // too and the log begins with block 2 (line 18).
    QStringList expected = old.mid(18);
    expected << QString() << QString() << dash << QStringLiteral("Errors from: 12/16/2026 14:05:09") << dash
             << QString() << body;
    EXPECT_EQ(Lines(eventLog()), expected);
}

// An answer of a service is outside text: its control characters show as escapes, and lines that
// would read as the log's own frames or titles are indented, so no fake block can appear.
TEST_F(LogTest, BodyLinesCannotForgeBlocksOrHideControlCharacters) {
    const QString dash(32, u'-');
    const QString forged = dash + QStringLiteral("\r\nErrors from: 01/01/2026 00:00:00\r\n") + dash +
                           QStringLiteral("\nFehler vom: 01.01.2026\nActions from: x\n--------\n - kept\n");
    AppendEventLogBlock(Language().Events_ActionsFrom,
                        {forged, QStringLiteral("nul") + QChar(0) + QStringLiteral("bell") + QChar(7) +
                                     QStringLiteral("del") + QChar(0x7F) + QStringLiteral("\ttab")});
    const QStringList lines = Lines(eventLog());
    ASSERT_EQ(lines.size(), 4 + 8);
    EXPECT_EQ(lines.mid(4),
              (QStringList{QStringLiteral("  ") + dash, QStringLiteral("  Errors from: 01/01/2026 00:00:00"),
                           QStringLiteral("  ") + dash, QStringLiteral("  Fehler vom: 01.01.2026"),
                           QStringLiteral("  Actions from: x"), QStringLiteral("--------"),
                           QStringLiteral(" - kept"), QStringLiteral("nul\\x00bell\\x07del\\x7f\ttab")}));
    // Only the one real block: a second append still finds its frame at the top.
    AppendEventLogBlock(Language().Err_ErrorsFrom, {QStringLiteral("x")});
    int frames = 0;
    for (const QString& line : Lines(eventLog()))
        frames += line.size() >= 20 && line.count(u'-') == line.size();
    EXPECT_EQ(frames, 4);
}

// Huge answers cannot grow the log without end: it keeps at most 1 MiB, whole blocks first.
TEST_F(LogTest, TheLogIsBoundedInBytesToo) {
    const QString big(300 * 1024, u'a');
    for (int i = 0; i < 6; ++i)
        AppendEventLogBlock(Language().Events_ActionsFrom, {QStringLiteral("block %1").arg(i), big});
    const QByteArray log = eventLog();
    EXPECT_LE(log.size(), 1024 * 1024);
    const QStringList lines = Lines(log);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].count(u'-'), lines[0].size()); // begins with a whole block
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Actions from:")));
    EXPECT_TRUE(log.contains("block 5"));
    EXPECT_FALSE(log.contains("block 2"));
}

TEST_F(LogTest, ApplicationExceptionNeverRaisesWhenTheLogCannotBeWritten) {
    env.writeFile(QStringLiteral("notafolder"), "x");
    OverrideProgramPath(env.path(QStringLiteral("notafolder/Kestrix")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(env.path(QStringLiteral("notafolder/data"))));
    EXPECT_THROW(AppendEventLogBlock(QStringLiteral("Errors from:"), {QStringLiteral("x")}), EEventLogError);
    EXPECT_NO_THROW(ApplicationException(QStringLiteral("TSettings"), QStringLiteral("boom")));
}

TEST_F(LogTest, AWriterWaitsBoundedlyForTheOtherCopysLock) {
    env.writeFile(QStringLiteral("program/eventlog.txt"), "kept\r\n");
    // The other copy's lock: a lock on its own open file, as another process would hold it.
    const QByteArray lockPath = QFile::encodeName(EventLogPath() + QStringLiteral(".lock"));
    const int other = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EventLogUnit().LockTimeoutMs = 200;
    EXPECT_THROW(AppendEventLogBlock(QStringLiteral("Errors from:"), {QStringLiteral("x")}), EEventLogError);
    EXPECT_EQ(eventLog(), QByteArray("kept\r\n"));
    ::close(other);
    AppendEventLogBlock(QStringLiteral("Errors from:"), {QStringLiteral("x")});
    EXPECT_TRUE(eventLog().endsWith("\r\nx\r\n"));
    EXPECT_FALSE(QFileInfo::exists(EventLogPath() + QStringLiteral(".lock")));
}

// Empty when Lines are whole blocks of the writer below from the first line on, else what is wrong.
QString WholeBlocksProblem(const QStringList& lines) {
    static const QRegularExpression title(
        QStringLiteral("^Actions from: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
    static const QRegularExpression bodyLine(QStringLiteral("^line (\\d+) of (\\d+) in block (\\S+)$"));
    const QString dash(33, u'-');
    const auto at = [&](qsizetype i) {
        return i < lines.size() ? lines[i] : QStringLiteral("<end of file>");
    };
    const auto problem = [&](qsizetype i, const char* what) {
        return QStringLiteral("line %1 (%2): %3").arg(i).arg(at(i), QLatin1String(what));
    };
    if (lines.isEmpty())
        return QStringLiteral("no lines");
    qsizetype i = 0;
    while (i < lines.size()) {
        if (i > 0) {
            if (!at(i).isEmpty() || !at(i + 1).isEmpty())
                return problem(i, "two empty lines expected between blocks");
            i += 2;
        }
        if (at(i) != dash || !title.match(at(i + 1)).hasMatch() || at(i + 2) != dash || !at(i + 3).isEmpty())
            return problem(i, "block frame expected");
        i += 4;
        const QRegularExpressionMatch first = bodyLine.match(at(i));
        if (!first.hasMatch())
            return problem(i, "body expected");
        const int count = first.captured(2).toInt();
        const QString block = first.captured(3);
        for (int k = 1; k <= count; ++k, ++i) {
            if (at(i) != QStringLiteral("line %1 of %2 in block %3").arg(k).arg(count).arg(block))
                return problem(i, "body line expected");
        }
        if (at(i) != QStringLiteral("end of block ") + block)
            return problem(i, "end of block expected");
        ++i;
    }
    return lines.size() > 2000 ? QStringLiteral("more than 2000 lines") : QString();
}

TEST_F(LogTest, ACopyKilledWhileWritingLeavesWholeBlocks) {
    auto* random = QRandomGenerator::global();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.start(QStringLiteral(KX_EVENTLOG_WRITER), {env.programFolder()});
        ASSERT_TRUE(writer.waitForStarted(10000));
        ASSERT_TRUE(writer.waitForReadyRead(20000)) << "the writer did not start writing";
        // Meanwhile the log is read as the status proxy reads it: always a whole file.
        QElapsedTimer reading;
        reading.start();
        const int readFor = 50 + random->bounded(300);
        int reads = 0;
        while (reading.elapsed() < readFor) {
            const QString problem = WholeBlocksProblem(Lines(eventLog()));
            ASSERT_TRUE(problem.isEmpty()) << "read " << reads << ": " << qPrintable(problem);
            ++reads;
        }
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(10000));
        EXPECT_EQ(WholeBlocksProblem(Lines(eventLog())), QString());
    }
    // The killed copy's lock does not stand in the way, and this copy's block follows whole.
    EventLogUnit().LockTimeoutMs = 1000;
    AppendEventLogBlock(QStringLiteral("Actions from:"),
                        {QStringLiteral("line 1 of 1 in block x"), QStringLiteral("end of block x")});
    EXPECT_EQ(WholeBlocksProblem(Lines(eventLog())), QString());
}

// What a start removes: the lock and temporary file of a copy killed inside its write, not those
// of a copy still inside one, nor any other file.
TEST_F(LogTest, AStartRemovesWhatAKilledWriterLeftButNotWhatARunningOneHolds) {
    env.writeFile(QStringLiteral("program/eventlog.txt"), "kept\r\n");
    env.writeFile(QStringLiteral("program/.notes.txt.1f.tmp.bak"), "the user's");
    const auto inside = [this](QProcess& writer, const char* log) {
        writer.start(QStringLiteral(KX_EVENTLOG_WRITER),
                     {env.programFolder(), QStringLiteral("hold"), QString::fromLatin1(log)});
        return writer.waitForStarted(10000) && writer.waitForReadyRead(20000);
    };
    QProcess killed;
    QProcess running;
    ASSERT_TRUE(inside(killed, "eventlog.txt"));
    ASSERT_TRUE(inside(running, "statuslog.txt"));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    // The folder's names, the random part of each temporary file's name masked.
    const auto files = [this] {
        QStringList names = QDir(env.programFolder()).entryList(QDir::Files | QDir::Hidden);
        names.replaceInStrings(QRegularExpression(QStringLiteral("\\.[0-9a-f]+\\.tmp$")),
                               QStringLiteral(".<random>.tmp"));
        names.sort();
        return names;
    };
    const auto with = [](QStringList names) {
        names << QStringLiteral(".notes.txt.1f.tmp.bak") << QStringLiteral("eventlog.txt");
        names.sort();
        return names;
    };
    ASSERT_EQ(files(),
              with({QStringLiteral(".eventlog.txt.<random>.tmp"), QStringLiteral("eventlog.txt.lock"),
                    QStringLiteral(".statuslog.txt.<random>.tmp"), QStringLiteral("statuslog.txt.lock")}));

    RemoveStaleWriterFiles();
    EXPECT_EQ(files(),
              with({QStringLiteral(".statuslog.txt.<random>.tmp"), QStringLiteral("statuslog.txt.lock")}));
    running.kill();
    ASSERT_TRUE(running.waitForFinished(10000));
    RemoveStaleWriterFiles();
    EXPECT_EQ(files(), with({}));
    EXPECT_EQ(eventLog(), QByteArray("kept\r\n"));
}

// A posting report that cannot be written (and the exception block that follows it) is shown in
// one box, whose text says what failed where; the next outage after a good write is shown again.
TEST_F(LogTest, AFailedWriteIsShownOnceUntilTheLogIsWrittenAgain) {
    const auto outage = [] {
        test::FaultGuard full(test::Fault::FileSizeLimit, QString());
        ASSERT_TRUE(full.ok());
        EXPECT_THROW(AppendEventLogBlock(Language().Events_ActionsFrom, {QStringLiteral("FTP: posted")}),
                     EEventLogError);
        ApplicationException(QStringLiteral("TSettings"), QStringLiteral("the posting pass ended"));
    };
    AppendEventLogBlock(Language().Events_ActionsFrom, {QStringLiteral("first")});
    outage();
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Error);
    EXPECT_TRUE(ui.shown[0].text.startsWith(Language().Msg_EventLogNotWritten + QStringLiteral("\r\n")));
    EXPECT_TRUE(ui.shown[0].text.contains(EventLogPath())) << ui.shown[0].text.toStdString();
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("File too large")))
        << ui.shown[0].text.toStdString();

    AppendEventLogBlock(Language().Events_ActionsFrom, {QStringLiteral("again")});
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.shown.size(), 1u);
    outage();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.shown.size(), 2u);
    EXPECT_TRUE(eventLog().endsWith("again\r\n"));
}

// Status log ---------------------------------------------------------------------------------

TEST_F(LogTest, StatusLogLinesByteForByteInBothLanguages) {
    const struct {
        int country;
        const char* expected;
    } cases[] = {
        {1, "\"Status\";\"Date\";\"Time\";\"IP\"\r\n"
            "\"started\";12/16/2026;14:05:09;\"84.1.2.3\"\r\n"
            "\"online\";12/16/2026;14:05:09;\"84.1.2.3\"\r\n"
            "\"offline\";12/16/2026;14:05:09;\"0.0.0.0\"\r\n"},
        {49, "\"Status\";\"Datum\";\"Zeit\";\"IP\"\r\n"
             "\"started\";16.12.2026;14:05:09;\"84.1.2.3\"\r\n"
             "\"online\";16.12.2026;14:05:09;\"84.1.2.3\"\r\n"
             "\"offline\";16.12.2026;14:05:09;\"0.0.0.0\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        QFile::remove(StatusLogPath());
        EventLogUnit().StatusLogStarted = false;
        UseCountry(c.country);
        AppendStatusLogEntry(4, QStringLiteral("84.1.2.3"));
        EXPECT_TRUE(EventLogUnit().StatusLogStarted);
        AppendStatusLogEntry(2, QStringLiteral("0.0.0.0"));
        EXPECT_EQ(QString::fromUtf8(statusLog()), QString::fromUtf8(c.expected));
    }
}

TEST_F(LogTest, StatusLogStateWords) {
    EventLogUnit().StatusLogStarted = true;
    const struct {
        int connState;
        const char* word;
    } cases[] = {{1, "online"}, {4, "online"},    {2, "offline"},    {8, "offline"},
                 {3, "error"},  {0, "undefined"}, {-1, "undefined"}, {5, "undefined"}};
    for (const auto& c : cases) {
        AppendStatusLogEntry(c.connState, QStringLiteral("84.1.2.%1").arg(c.connState + 10));
        EXPECT_TRUE(
            Lines(statusLog()).last().startsWith(u'"' + QString::fromLatin1(c.word) + QStringLiteral("\";")))
            << c.connState;
    }
}

TEST_F(LogTest, StatusLogRepeatsNoErrorAtTheSameAddress) {
    AppendStatusLogEntry(3, QStringLiteral("84.1.2.3")); // after "started": logged
    AppendStatusLogEntry(3, QStringLiteral("84.1.2.3")); // same error, same address: not again
    AppendStatusLogEntry(3, QStringLiteral("84.1.2.4")); // new address: logged
    AppendStatusLogEntry(1, QStringLiteral("84.1.2.4"));
    AppendStatusLogEntry(3, QStringLiteral("84.1.2.4")); // after another state: logged
    QStringList words;
    for (const QString& l : Lines(statusLog()).mid(1))
        words << l.section(u';', 0, 0) + u'@' + l.section(u';', 3, 3);
    EXPECT_EQ(words, L({"\"started\"@\"84.1.2.3\"", "\"error\"@\"84.1.2.3\"", "\"error\"@\"84.1.2.4\"",
                        "\"online\"@\"84.1.2.4\"", "\"error\"@\"84.1.2.4\""}));
}

TEST_F(LogTest, StatusLogOfMoreThan2000LinesBeginsWithTheHeader) {
    const QString header = QStringLiteral("\"Status\";\"Date\";\"Time\";\"IP\"");
    QStringList old{header};
    for (int i = 0; i < 1999; ++i)
        old << QStringLiteral("\"online\";01/01/2026;00:00:00;\"10.0.%1.%2\"").arg(i / 256).arg(i % 256);
    env.writeFile(QStringLiteral("program/statuslog.txt"), Text(old));
    EventLogUnit().StatusLogStarted = true;
    AppendStatusLogEntry(2, QStringLiteral("0.0.0.0"));
    // 2001 lines: the header goes, and the oldest entry is overwritten by it.
    QStringList expected = old.mid(2);
    expected.prepend(header);
    expected << QStringLiteral("\"offline\";12/16/2026;14:05:09;\"0.0.0.0\"");
    EXPECT_EQ(Lines(statusLog()), expected);
}

TEST_F(LogTest, StatusLogHeaderFollowsTheLanguage) {
    env.writeFile(QStringLiteral("program/statuslog.txt"), "\"Status\";\"Date\";\"Time\";\"IP\"\r\n");
    UseCountry(43);
    EventLogUnit().StatusLogStarted = true;
    AppendStatusLogEntry(1, QStringLiteral("84.1.2.3"));
    EXPECT_EQ(statusLog(), QByteArray("\"Status\";\"Datum\";\"Zeit\";\"IP\"\r\n"
                                      "\"online\";16.12.2026;14:05:09;\"84.1.2.3\"\r\n"));
}

// Log viewers --------------------------------------------------------------------------------

class LogViewerTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        EventLogUnit().OpenDocument = [this](const QString& path) {
            opened << path;
            return true;
        };
        EventLogUnit().FetchRemoteLog = [this](const QString& host, int port, const QString& path) {
            fetched << QStringLiteral("%1|%2|%3").arg(host).arg(port).arg(path);
            return QByteArray("remote log\r\n");
        };
    }
    void SetProxy(bool proxy) {
        ShownStatus().CachedStatusPage =
            proxy ? QStringLiteral("<!-- StatusProxy 6.2.0.5 -->\r\n<html>") : QStringLiteral("<html>");
    }
    QStringList opened;
    QStringList fetched;
};

TEST_F(LogViewerTest, LocalOrRemoteLog) {
    enum class Shown { Local, Remote, NotFound };
    const struct {
        const char* name;
        bool statusLog;
        bool local;
        bool proxy;
        TModalResult answer;
        Shown shown;
    } cases[] = {
        {"status log, local, router", true, true, false, TModalResult::No, Shown::Local},
        {"status log, local, proxy", true, true, true, TModalResult::No, Shown::Remote},
        {"status log, none, proxy", true, false, true, TModalResult::No, Shown::Remote},
        {"status log, none, router", true, false, false, TModalResult::No, Shown::NotFound},
        {"event log, local, router", false, true, false, TModalResult::No, Shown::Local},
        {"event log, local, proxy, Yes", false, true, true, TModalResult::Yes, Shown::Remote},
        {"event log, local, proxy, No", false, true, true, TModalResult::No, Shown::Local},
        {"event log, none, proxy", false, false, true, TModalResult::No, Shown::Remote},
        {"event log, none, router", false, false, false, TModalResult::No, Shown::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        fetched.clear();
        ui.shown.clear();
        ui.answers = {c.answer};
        const QString local = c.statusLog ? StatusLogPath() : EventLogPath();
        QFile::remove(local);
        if (c.local)
            env.writeFile(QStringLiteral("program/") + QFileInfo(local).fileName(), "local\r\n");
        SetProxy(c.proxy);
        if (c.statusLog)
            ConnectionLog1Click(QStringLiteral("192.168.0.7"), QStringLiteral("8080"));
        else
            EventLog1Click(QStringLiteral("192.168.0.7"), QStringLiteral("8080"));

        const bool asked = !c.statusLog && c.local && c.proxy;
        const QString remote = RemoteLogPath(QStringLiteral("192.168.0.7"), c.statusLog);
        switch (c.shown) {
        case Shown::Local:
            EXPECT_EQ(opened, QStringList{local});
            EXPECT_TRUE(fetched.isEmpty());
            break;
        case Shown::Remote:
            EXPECT_EQ(opened, QStringList{remote});
            EXPECT_EQ(fetched, QStringList{QStringLiteral("192.168.0.7|8080|/dasquo_kestrix/") +
                                           (c.statusLog ? QStringLiteral("statuslog.txt")
                                                        : QStringLiteral("eventlog.txt"))});
            EXPECT_EQ(test::TempEnv::readFile(remote), QByteArray("remote log\r\n"));
            break;
        case Shown::NotFound:
            EXPECT_TRUE(opened.isEmpty());
            ASSERT_EQ(ui.shown.size(), 1u);
            EXPECT_EQ(ui.shown[0].text,
                      c.statusLog ? Language().Msg_NoStatusLogFound : Language().Msg_NoEventLogFound);
            EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Error);
            break;
        }
        if (asked) {
            ASSERT_EQ(ui.shown.size(), 1u);
            EXPECT_EQ(ui.shown[0].text, Language().Msg_ServerOrLocalLog);
            EXPECT_EQ(ui.shown[0].buttons, TMsgDlgButtons::YesNo);
        } else if (c.shown != Shown::NotFound) {
            EXPECT_TRUE(ui.shown.empty());
        }
        QFile::remove(remote);
    }
}

TEST_F(LogViewerTest, RemoteLogNameKeepsOnlyHostNameCharactersAndPortDefaultsTo80) {
    SetProxy(true);
    ConnectionLog1Click(QStringLiteral("../router.local/x y"), QStringLiteral("no port"));
    EXPECT_EQ(fetched, QStringList{QStringLiteral("../router.local/x y|80|/dasquo_kestrix/statuslog.txt")});
    const QString copy = env.programFolder() + QStringLiteral("..router.localxy_statuslog.txt");
    EXPECT_EQ(opened, QStringList{copy});
    EXPECT_EQ(test::TempEnv::readFile(copy), QByteArray("remote log\r\n"));
}

TEST_F(LogViewerTest, AFailedFetchRaisesAndWritesNothing) {
    SetProxy(true);
    const struct {
        const char* name;
        bool throughExecutor;
        const char* edit1;
        const char* edit4;
    } cases[] = {
        {"the client fails", false, "192.168.0.7", "80"},
        {"nothing answers", true, "127.0.0.1", "1"},
        {"no host name", true, "router/../x", "80"},
        {"no port", true, "127.0.0.1", "70000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throughExecutor) {
            EventLogUnit().FetchRemoteLog = nullptr;
        } else {
            EventLogUnit().FetchRemoteLog = [](const QString&, int, const QString&) -> QByteArray {
                throw EEventLogError("connection refused");
            };
        }
        const QString edit1 = QString::fromUtf8(c.edit1);
        EXPECT_THROW(ConnectionLog1Click(edit1, QString::fromUtf8(c.edit4)), EEventLogError);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(RemoteLogPath(edit1, true)));
    }
}

} // namespace
} // namespace kx
