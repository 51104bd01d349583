#include "setup/core/ExtraResManager.h"
#include "setup/core/InstallFiles.h"
#include "setup/core/ListFile.h"
#include "setup/core/SetupError.h"
#include "setup/core/SetupFolders.h"
#include "setup/core/SetupMain.h"
#include "tools/setup-builder/ArchiveBuilder.h"

#include "common/LanguageText.h"
#include "platform/IniFile.h"

#include "tests/setup/SetupTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kx::setup {
namespace {

using test::FakeSetupUi;

class SetupInstallTest : public ::testing::Test {
protected:
    SetupInstallTest() {
        LanguageTextUnit().CountryCodeOverride = 1;
        ::umask(022);
        env.writeFile(QStringLiteral("in/setup"), "\x7f"
                                                  "ELF a setup program");
        env.writeFile(QStringLiteral("in/Kestrix"), "\x7f"
                                                    "ELF the monitor");
        env.writeFile(QStringLiteral("in/helper.sh"), "#!/bin/sh\necho hi\n");
        env.writeFile(QStringLiteral("in/notes.txt"), "plain text");
    }
    ~SetupInstallTest() override {
        MainFormClose(state);
        LanguageTextUnit().CountryCodeOverride = 0;
    }

    QString In(const char* name) const { return env.path(QStringLiteral("in/") + QString::fromLatin1(name)); }

    QString Build(TListFileValues list, const QStringList& inputs) {
        TArchivePlan plan;
        plan.SetupProgram = In("setup");
        plan.Output = env.path(QStringLiteral("Kestrix-setup"));
        plan.List = std::move(list);
        plan.Inputs = inputs;
        BuildSetupArchive(plan);
        return plan.Output;
    }
    QString BuildDefault() {
        TListFileValues list;
        list.Title = QStringLiteral("Kestrix Setup");
        list.Path = QStringLiteral("%PROGRAMS%Kestrix");
        list.AutoStart = QStringLiteral("Kestrix");
        return Build(list, {In("Kestrix"), In("helper.sh"), In("notes.txt")});
    }
    // A container written entry by entry: the list file text, then Entries.
    QString BuildRaw(const QByteArray& listText, std::vector<test::RawEntry> entries) {
        entries.insert(entries.begin(), {0, ListFileEntryName, listText});
        const QString path = env.path(QStringLiteral("raw-setup"));
        test::WriteBlockFile(path,
                             "\x7f"
                             "ELF",
                             test::MakeBody(entries));
        return path;
    }
    TMainView Create(const QString& program) { return MainFormCreate(state, program, ui); }
    TInstallOutcome Install(const QString& program, const QString& target, bool startAfter = false) {
        return MainInstall(state, program, target, startAfter, ui);
    }
    QStringList FilesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    test::TempEnv env;
    FakeSetupUi ui;
    TMainState state;
};

TEST(ListFileValue, EncodedValuesSurviveTheIniFileAndStayOneClean) {
    test::TempEnv env;
    const QString values[] = {QString(),
                              QStringLiteral("%PROGRAMS%Kestrix"),
                              QStringLiteral("  blanks at both ends  "),
                              QStringLiteral("\"quoted\""),
                              QStringLiteral("line\r\nbreak=and;more"),
                              QStringLiteral("Zielordner für Müller"),
                              QString(200, QLatin1Char('\x0d'))};
    const QString file = env.path(QStringLiteral("list.ini"));
    for (const QString& v : values) {
        const QString encoded = EncodeListValue(v);
        for (const QChar ch : encoded)
            EXPECT_TRUE(ch.isLetterOrNumber() || ch == QLatin1Char('+') || ch == QLatin1Char('/') ||
                        ch == QLatin1Char('='));
        TIniFile(file).WriteString(QStringLiteral("Global"), QStringLiteral("Path"), encoded);
        EXPECT_EQ(DecodeListValue(
                      TIniFile(file).ReadString(QStringLiteral("Global"), QStringLiteral("Path"), QString())),
                  v);
    }
    EXPECT_FALSE(DecodeListValue(QStringLiteral("not base64!")).has_value());
    EXPECT_FALSE(DecodeListValue(QStringLiteral("Zm9v\u00e4")).has_value());
}

TEST(SetupFolderText, PlaceholdersTakeTheirLinuxFolders) {
    const TSetupFolders f{QStringLiteral("/c/"), QStringLiteral("/l/"), QStringLiteral("/o/"),
                          QStringLiteral("/t/")};
    const std::pair<const char*, const char*> cases[] = {
        {"%WINDOWS%app", "/c/app"}, {"%system%lib", "/l/lib"},  {"%Programs%Kestrix", "/o/Kestrix"},
        {"%TEMP%", "/t/"},          {"/abs/path", "/abs/path"}, {"x%TEMP%", "x%TEMP%"},
        {"%PROGRAMS", "%PROGRAMS"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ExpandFolderPlaceholders(QString::fromLatin1(in), f), QString::fromLatin1(out)) << in;

    test::TempEnv env;
    const TSetupFolders real = ComputeSetupFolders();
    EXPECT_EQ(real.Programs, env.path(QStringLiteral("home/.local/opt/")));
    EXPECT_EQ(real.System, env.path(QStringLiteral("home/.local/lib/")));
    EXPECT_EQ(real.Windows, env.path(QStringLiteral("home/.config/")));
    EXPECT_EQ(real.Temp, env.path(QStringLiteral("tmp/")));
}

TEST(SetupFolderText, MyMkDirCreatesEveryLevelAndReportsRefusals) {
    test::TempEnv env;
    const QString deep = env.path(QStringLiteral("a/b/c/"));
    EXPECT_TRUE(MyMkDir(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(MyMkDir(deep)); // already there
    env.writeFile(QStringLiteral("file"), "x");
    EXPECT_THROW(MyMkDir(env.path(QStringLiteral("file/sub"))), ESetupError);
}

TEST_F(SetupInstallTest, StartShowsTheListFileValues) {
    const TMainView view = Create(BuildDefault());
    EXPECT_TRUE(state.HasArchive) << state.ArchiveProblem.toStdString();
    EXPECT_EQ(view.Caption, QStringLiteral("Kestrix Setup"));
    EXPECT_EQ(view.Path, env.path(QStringLiteral("home/.local/opt/Kestrix")));
    EXPECT_EQ(view.AutoStart, QStringLiteral("Kestrix"));
    EXPECT_FALSE(view.Locked);
    EXPECT_FALSE(view.ShowCompressedBadge);
    // The list file lives in a private folder of the temporary folder while setup runs.
    EXPECT_TRUE(state.ListFileName.startsWith(env.path(QStringLiteral("tmp/kx-setup-"))));
    EXPECT_TRUE(QFileInfo::exists(state.ListFileName));
    EXPECT_EQ(QFileInfo(state.PrivateTempFolder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    MainFormClose(state);
    EXPECT_FALSE(QFileInfo::exists(state.ListFileName));
    EXPECT_FALSE(QFileInfo::exists(state.PrivateTempFolder));
}

TEST_F(SetupInstallTest, LockedAndCompressedNeedTheExactWord) {
    const auto path = [](const char* p) { return EncodeListValue(QString::fromLatin1(p)).toLatin1(); };
    struct Case {
        QByteArray global;
        bool locked, badge;
    };
    const Case cases[] = {
        {"Locked=True\r\nCompressed=True\r\nPath=" + path("/opt/x"), true, true},
        {"Locked=true\r\nCompressed=true\r\nPath=" + path("/opt/x"), false, false},
        {"Locked=TRUE\r\nCompressed=1\r\nPath=" + path("/opt/x"), false, false},
        {"Locked=True\r\nPath=" + path(""), false, false}, // nothing to lock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global.toStdString());
        MainFormClose(state);
        const TMainView view = Create(BuildRaw("[Global]\r\n" + c.global + "\r\n", {}));
        EXPECT_EQ(view.Locked, c.locked);
        EXPECT_EQ(view.ShowCompressedBadge, c.badge);
    }
}

TEST_F(SetupInstallTest, MissingPathGivesAFolderInTheTemporaryFolderAndAForeignOneNothing) {
    // Never the temporary folder itself, which every user may write into.
    EXPECT_EQ(Create(BuildRaw("[Global]\r\nInfo=one line\r\n", {})).Path,
              env.path(QStringLiteral("tmp/Kestrix")));
    MainFormClose(state);
    const TMainView view =
        Create(BuildRaw("[Global]\r\nPath=C:\\Programme\\x\r\nAutoStart=../../bin/sh\r\n", {}));
    EXPECT_EQ(view.Path, QString());
    EXPECT_EQ(view.AutoStart, QString()); // only a file of the target folder may be started
}

TEST_F(SetupInstallTest, InstallCreatesNestedFoldersAfterOneQuestionAndCopiesEverything) {
    const QString program = BuildDefault();
    Create(program);
    const QString target = env.path(QStringLiteral("home/apps/deep/Kestrix"));
    ui.Answers = {TModalResult::Yes};
    ASSERT_EQ(Install(program, target, true), TInstallOutcome::Installed)
        << ui.Texts().join(u'|').toStdString();
    ASSERT_EQ(ui.ShownMessages.size(), 2u);
    EXPECT_EQ(ui.ShownMessages[0].Text,
              QStringLiteral("The folder does not exist! Will you create the folder?"));
    EXPECT_EQ(ui.ShownMessages[0].Buttons, TMsgDlgButtons::YesNo);
    EXPECT_EQ(ui.ShownMessages[1].Text, QStringLiteral("3 files copied."));
    EXPECT_EQ(FilesIn(target), (QStringList{QStringLiteral("Kestrix"), QStringLiteral("helper.sh"),
                                            QStringLiteral("notes.txt")}));
    for (const char* name : {"Kestrix", "helper.sh", "notes.txt"})
        EXPECT_EQ(test::ReadBytes(target + QLatin1Char('/') + QString::fromLatin1(name)),
                  test::ReadBytes(In(name)));
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/Kestrix")).permissions() & QFile::ExeOwner,
              QFile::ExeOwner);
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/helper.sh")).permissions() & QFile::ExeOwner,
              QFile::ExeOwner);
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/notes.txt")).permissions() & QFile::ExeOwner, 0);
    ASSERT_EQ(ui.StartedPrograms.size(), 1u);
    EXPECT_EQ(ui.StartedPrograms[0].Program, target + QStringLiteral("/Kestrix"));
    EXPECT_EQ(ui.StartedPrograms[0].WorkingFolder, target + QLatin1Char('/'));

    // Again, into the existing folder and without the start: no question, files replaced.
    ui.ShownMessages.clear();
    ASSERT_EQ(Install(program, target + QLatin1Char('/'), false), TInstallOutcome::Installed);
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("3 files copied.")});
    EXPECT_EQ(ui.StartedPrograms.size(), 1u);
}

TEST_F(SetupInstallTest, DecliningTheFolderDoesNothing) {
    const QString program = BuildDefault();
    Create(program);
    const QString target = env.path(QStringLiteral("home/none"));
    ui.Answers = {TModalResult::No};
    EXPECT_EQ(Install(program, target, true), TInstallOutcome::Declined);
    EXPECT_EQ(ui.ShownMessages.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(ui.StartedPrograms.empty());
}

TEST_F(SetupInstallTest, ReadmeIsOpenedOnceAndNeverInstalled) {
    env.writeFile(QStringLiteral("in/readme.force"), "Read me first.");
    TListFileValues list;
    list.Path = env.path(QStringLiteral("target"));
    const QString program = Build(list, {In("readme.force"), In("notes.txt")});
    Create(program);
    ASSERT_EQ(ui.Opened.size(), 1);
    EXPECT_EQ(ui.Opened[0], state.PrivateTempFolder + QStringLiteral("readme.txt"));
    EXPECT_EQ(test::ReadBytes(ui.Opened[0]), "Read me first.");
    ui.Answers = {TModalResult::Yes};
    ASSERT_EQ(Install(program, list.Path), TInstallOutcome::Installed);
    EXPECT_EQ(FilesIn(list.Path), QStringList{QStringLiteral("notes.txt")});
    EXPECT_EQ(ui.Texts().last(), QStringLiteral("1 files copied."));
    MainFormClose(state);
    EXPECT_TRUE(QFileInfo::exists(ui.Opened[0])); // the viewer may still read it

    MainFormClose(state);
    ui.Opened.clear();
    Create(BuildRaw("[Files]\r\nFile0000=C:\\src\\README.FORCE\r\nFile0001=other\\Readme.Force\r\n",
                    {{1, "readme.force", "upper"}}));
    EXPECT_EQ(ui.Opened.size(), 1);
}

TEST_F(SetupInstallTest, ArchiveWithOnlyTheListFileCopiesNothing) {
    TListFileValues list;
    const QString program = Build(list, {});
    Create(program);
    ASSERT_EQ(Install(program, env.path(QStringLiteral("target/")), false), TInstallOutcome::Declined);
    QDir().mkpath(env.path(QStringLiteral("target")));
    ASSERT_EQ(Install(program, env.path(QStringLiteral("target")), false), TInstallOutcome::Installed);
    EXPECT_EQ(ui.Texts().last(), QStringLiteral("0 files copied."));
}

TEST_F(SetupInstallTest, WithoutArchiveSetupSaysSoAndInstallsNothing) {
    const QString program = In("setup");
    const TMainView view = Create(program);
    EXPECT_FALSE(state.HasArchive);
    ASSERT_EQ(view.InfoLines.size(), 1);
    EXPECT_TRUE(
        view.InfoLines[0].startsWith(QStringLiteral("This setup program holds no installation archive")));
    EXPECT_EQ(view.Caption, QString());
    EXPECT_EQ(view.Path, env.path(QStringLiteral("tmp/Kestrix")));
    const QString target = env.path(QStringLiteral("target"));
    QDir().mkpath(target);
    EXPECT_EQ(Install(program, target), TInstallOutcome::Failed);
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral(
                              "Nothing was installed: this setup program holds no installation archive.")});
    EXPECT_TRUE(FilesIn(target).isEmpty());
}

TEST_F(SetupInstallTest, EntriesThatAreNoPlainFileNamesInstallNothing) {
    const QByteArray outside = QFile::encodeName(env.path(QStringLiteral("outside")));
    const QByteArray names[] = {
        "../outside", "../../outside", outside, "sub/evil",    "..",        ".",
        "a\\b",       "ctl\x01name",   "",      "esc\x1b[31m", "tab\tname", QByteArray(1, '/')};
    const QString target = env.path(QStringLiteral("target"));
    QDir().mkpath(target);
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toStdString());
        MainFormClose(state);
        ui.ShownMessages.clear();
        const QString program = BuildRaw("[Global]\r\n", {{1, "good", "fine"}, {2, name, "evil"}});
        Create(program);
        ASSERT_TRUE(state.HasArchive) << state.ArchiveProblem.toStdString();
        EXPECT_EQ(Install(program, target), TInstallOutcome::Failed);
        ASSERT_EQ(ui.ShownMessages.size(), 1u);
        EXPECT_EQ(ui.ShownMessages[0].Type, TMsgDlgType::Error);
        EXPECT_TRUE(ui.ShownMessages[0].Text.startsWith(
            QStringLiteral("Nothing was installed: the archive holds the entry")));
        for (const QChar ch : ui.ShownMessages[0].Text)
            EXPECT_NE(ch.category(), QChar::Other_Control);
        EXPECT_TRUE(FilesIn(target).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("outside"))));
    }
}

TEST_F(SetupInstallTest, DamagedArchivesFromTheBuilderAreRefused) {
    const QByteArray good = test::ReadBytes(BuildDefault());
    const qint64 setupSize = QFileInfo(In("setup")).size();
    struct Case {
        const char* what;
        QByteArray file;
    };
    std::vector<Case> cases{
        {"cut inside the last entry's data", good.left(good.size() - 60)},
        {"cut inside the block's trailer", good.left(good.size() - 2)},
        {"cut inside the first entry header", good.left(setupSize + 40 + 2 + 4)},
        {"a byte of data changed", QByteArray(good).replace(good.size() - 50, 1, "!")},
    };
    {
        // A well-hashed body whose last entry claims more data than there is.
        QByteArray body = test::MakeBody({{0, ListFileEntryName, "[Global]\r\n"}, {1, "Kestrix", "abc"}});
        const qsizetype sizePos = body.size() - 3 - 7 - 9;
        qToLittleEndian<quint32>(1000, body.data() + sizePos);
        test::WriteBlockFile(env.path(QStringLiteral("past")),
                             "\x7f"
                             "ELF",
                             body);
        cases.push_back({"data size past the end", test::ReadBytes(env.path(QStringLiteral("past")))});
    }
    {
        test::WriteBlockFile(
            env.path(QStringLiteral("dup")),
            "\x7f"
            "ELF",
            test::MakeBody({{0, ListFileEntryName, ""}, {1, "Kestrix", "a"}, {2, "Kestrix", "b"}}));
        cases.push_back({"two entries of one name", test::ReadBytes(env.path(QStringLiteral("dup")))});
    }
    const QString target = env.path(QStringLiteral("target"));
    QDir().mkpath(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormClose(state);
        ui.ShownMessages.clear();
        const QString program = env.writeFile(QStringLiteral("damaged-setup"), c.file);
        const TMainView view = Create(program);
        EXPECT_FALSE(state.HasArchive);
        ASSERT_EQ(view.InfoLines.size(), 1);
        EXPECT_EQ(Install(program, target), TInstallOutcome::Failed);
        EXPECT_EQ(ui.ShownMessages.size(), 1u);
        EXPECT_TRUE(FilesIn(target).isEmpty());
    }
}

TEST_F(SetupInstallTest, ASymlinkInTheTargetIsReplacedNotFollowed) {
    const QString program = BuildDefault();
    Create(program);
    const QString target = env.path(QStringLiteral("target"));
    QDir().mkpath(target);
    const QString outside = env.writeFile(QStringLiteral("outside/victim"), "keep me");
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/Kestrix")));
    ASSERT_EQ(Install(program, target), TInstallOutcome::Installed);
    EXPECT_EQ(test::ReadBytes(outside), "keep me");
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/Kestrix")).isSymLink());
    EXPECT_EQ(test::ReadBytes(target + QStringLiteral("/Kestrix")), test::ReadBytes(In("Kestrix")));
    EXPECT_EQ(FilesIn(env.path(QStringLiteral("outside"))), QStringList{QStringLiteral("victim")});
}

TEST_F(SetupInstallTest, AFailedWriteLeavesWholeFilesOnly) {
    const QString program = Build({}, {In("Kestrix"), In("helper.sh"), In("notes.txt")});
    Create(program);
    const QString target = env.path(QStringLiteral("target"));
    // A folder in the way of the second file, with content, so it cannot be replaced.
    env.writeFile(QStringLiteral("target/helper.sh/inside"), "x");
    EXPECT_EQ(Install(program, target), TInstallOutcome::Failed);
    ASSERT_EQ(ui.ShownMessages.size(), 1u);
    EXPECT_TRUE(ui.ShownMessages[0].Text.startsWith(QStringLiteral("Cannot write ") + target +
                                                    QStringLiteral("/helper.sh: ")))
        << ui.ShownMessages[0].Text.toStdString();
    EXPECT_EQ(FilesIn(target), (QStringList{QStringLiteral("Kestrix"), QStringLiteral("helper.sh")}));
    EXPECT_EQ(test::ReadBytes(target + QStringLiteral("/Kestrix")), test::ReadBytes(In("Kestrix")));
}

TEST_F(SetupInstallTest, AFolderOthersMayChangeIsRefused) {
    const QString program = BuildDefault();
    Create(program);
    const QString open = env.path(QStringLiteral("open"));
    QDir().mkpath(open);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    EXPECT_EQ(Install(program, open, true), TInstallOutcome::Failed);
    ASSERT_EQ(ui.Texts().size(), 1);
    EXPECT_TRUE(
        ui.Texts()[0].contains(QStringLiteral("belongs to another user, or other users may change it")));
    EXPECT_TRUE(FilesIn(open).isEmpty());
    EXPECT_TRUE(ui.StartedPrograms.empty());
}

TEST_F(SetupInstallTest, LeftoversOfAKilledSetupAreRemovedAndNothingElse) {
    const QString program = BuildDefault();
    Create(program);
    const QString target = env.path(QStringLiteral("target"));
    env.writeFile(QStringLiteral("target/.~kx1f3a.tmp"), "half a file");
    env.writeFile(QStringLiteral("target/.~kxnothex.tmp"), "not ours");
    env.writeFile(QStringLiteral("target/keep.tmp"), "the user's");
    const QString outside = env.writeFile(QStringLiteral("outside/victim"), "keep me");
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/.~kx99.tmp")));
    ASSERT_EQ(Install(program, target), TInstallOutcome::Installed);
    EXPECT_EQ(FilesIn(target), (QStringList{QStringLiteral(".~kx99.tmp"), QStringLiteral(".~kxnothex.tmp"),
                                            QStringLiteral("Kestrix"), QStringLiteral("helper.sh"),
                                            QStringLiteral("keep.tmp"), QStringLiteral("notes.txt")}));
    EXPECT_EQ(test::ReadBytes(outside), "keep me");
}

TEST_F(SetupInstallTest, AHugeInfoTextIsCut) {
    const TMainView view = Create(BuildRaw("[Global]\r\nInfo=" + QByteArray(900 * 1024, 'i') + "\r\n", {}));
    ASSERT_FALSE(view.InfoLines.isEmpty());
    EXPECT_EQ(view.InfoLines.back().size(), 64 * 1024);
}

TEST_F(SetupInstallTest, TargetMustBeAFullPath) {
    const QString program = BuildDefault();
    Create(program);
    EXPECT_EQ(Install(program, QStringLiteral("relative/folder")), TInstallOutcome::Failed);
    EXPECT_EQ(ui.Texts(),
              QStringList{QStringLiteral(
                  "The target folder \"relative/folder\" is no full path; it must begin with \"/\".")});
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
}

TEST(ArchiveBuilder, RefusesInputsThatSetupWouldRefuse) {
    test::TempEnv env;
    env.writeFile(QStringLiteral("a/same"), "1");
    env.writeFile(QStringLiteral("b/same"), "2");
    TArchivePlan plan;
    plan.SetupProgram = env.writeFile(QStringLiteral("setup"), "prog");
    plan.Output = env.path(QStringLiteral("out"));
    plan.Inputs = {env.path(QStringLiteral("a/same")), env.path(QStringLiteral("b/same"))};
    EXPECT_THROW(BuildSetupArchive(plan), std::runtime_error);
    plan.Inputs = {env.path(QStringLiteral("missing"))};
    EXPECT_THROW(BuildSetupArchive(plan), std::runtime_error);
    plan.Inputs = {};
    plan.List.AutoStart = QStringLiteral("../x");
    EXPECT_THROW(BuildSetupArchive(plan), std::runtime_error);
    plan.List.AutoStart.clear();
    plan.List.Info = QStringLiteral("two\nlines");
    EXPECT_THROW(BuildSetupArchive(plan), std::exception);
    EXPECT_FALSE(QFileInfo::exists(plan.Output));
    EXPECT_TRUE(QDir(env.root()).entryList({QStringLiteral(".~kx*")}, QDir::Hidden | QDir::Files).isEmpty());
}

} // namespace
} // namespace kx::setup
