#include "setup/frmInfos.h"
#include "setup/frmMain.h"
#include "tools/setup-builder/ArchiveBuilder.h"
#include "ui_frmInfos.h"
#include "ui_frmMain.h"

#include "common/LanguageText.h"
#include "common/SharedRoutines.h"

#include "tests/setup/SetupTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace kx::setup {
namespace {

class SetupFormTest : public ::testing::Test {
protected:
    SetupFormTest() { LanguageTextUnit().CountryCodeOverride = 1; }
    ~SetupFormTest() override { LanguageTextUnit().CountryCodeOverride = 0; }

    QString Build(const TListFileValues& list) {
        TArchivePlan plan;
        plan.SetupProgram = env.writeFile(QStringLiteral("in/setup"), "\x7f"
                                                                      "ELF");
        plan.Output = env.path(QStringLiteral("setup-under-test"));
        plan.List = list;
        plan.Inputs = {env.writeFile(QStringLiteral("in/file.txt"), "data")};
        BuildSetupArchive(plan);
        return plan.Output;
    }

    // Runs Program with a private home on the offscreen platform; true when it ended well or
    // was still running after a while (then it is stopped).
    ::testing::AssertionResult Starts(const QString& program, const QString& folder) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("HOME"), env.path(QStringLiteral("home")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), env.path(QStringLiteral("home/.config")));
        const QString runtime = env.path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(folder);
        p.start(program, {});
        if (!p.waitForStarted(10000))
            return ::testing::AssertionFailure() << "did not start: " << p.errorString().toStdString();
        if (p.waitForFinished(5000)) {
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                return ::testing::AssertionFailure()
                       << "ended with " << p.exitCode() << ": " << p.readAllStandardError().toStdString();
            return ::testing::AssertionSuccess();
        }
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        return ::testing::AssertionSuccess();
    }

    test::TempEnv env;
    test::FakeSetupUi ui;
};

TEST_F(SetupFormTest, RealInstallerInstallsKestrixWhichStarts) {
    const QString installer = QStringLiteral(KX_INSTALLER);
    TExtraResInfo info;
    ASSERT_TRUE(TExtraResManager::IsExtraResFile(installer, &info));
    TMain main(ui, installer);
    Ui::Main& f = *main.Form();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Kestrix " KX_MONITOR_VERSION_TEXT " Setup"));
    EXPECT_EQ(f.Edit1->text(), env.path(QStringLiteral("home/.local/opt/Kestrix")));
    EXPECT_TRUE(f.Memo1->toPlainText().startsWith(QStringLiteral("Installs Kestrix")));
    EXPECT_TRUE(f.CheckBox2->isVisibleTo(&main));
    EXPECT_EQ(f.CheckBox2->text(), QStringLiteral("Autorun Kestrix"));
    EXPECT_FALSE(f.Image1->isVisibleTo(&main));
    EXPECT_TRUE(f.BitBtn1->isEnabled());

    const QString target = env.path(QStringLiteral("home/apps/Kestrix"));
    f.Edit1->setText(target);
    main.show();
    ui.Answers = {TModalResult::Yes};
    f.BitBtn1->click();
    const int files = info.Count - 1;
    ASSERT_EQ(ui.Texts(),
              (QStringList{QStringLiteral("The folder does not exist! Will you create the folder?"),
                           QString::number(files) + QStringLiteral(" files copied.")}));
    EXPECT_FALSE(main.isVisible()); // "Close if finished" is ticked
    ASSERT_EQ(ui.StartedPrograms.size(), 1u);
    const QString kestrix = target + QStringLiteral("/Kestrix");
    EXPECT_EQ(ui.StartedPrograms[0].Program, kestrix);
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), files);
    EXPECT_TRUE(QFileInfo(kestrix).isExecutable());
    EXPECT_TRUE(Starts(kestrix, target + QLatin1Char('/')));
}

TEST_F(SetupFormTest, LockedFolderAndBadge) {
    TListFileValues list;
    list.Path = env.path(QStringLiteral("fixed"));
    list.Locked = true;
    list.Compressed = true;
    TMain main(ui, Build(list));
    Ui::Main& f = *main.Form();
    EXPECT_TRUE(f.Edit1->isReadOnly());
    EXPECT_FALSE(f.SpeedButton1->isEnabled());
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    EXPECT_FALSE(f.CheckBox2->isVisibleTo(&main));
    EXPECT_TRUE(f.Image1->isVisibleTo(&main));
    EXPECT_EQ(f.Image1->toolTip(), QStringLiteral("This archive is compressed with UPX."));
    main.Image1Click();
    ASSERT_EQ(ui.Opened.size(), 1);
    EXPECT_TRUE(ui.Opened[0].contains(QStringLiteral("/redir/prog.php?url=https%3A%2F%2F")))
        << ui.Opened[0].toStdString();
}

TEST_F(SetupFormTest, FolderTextAndBrowserDriveTheOkButton) {
    TListFileValues list;
    list.Path = QStringLiteral("%TEMP%x");
    TMain main(ui, Build(list));
    Ui::Main& f = *main.Form();
    EXPECT_EQ(f.Edit1->text(), env.path(QStringLiteral("tmp/x")));
    f.Edit1->setText(QStringLiteral("   "));
    EXPECT_FALSE(f.BitBtn1->isEnabled());
    ui.Folders = {QStringLiteral("/chosen/folder"), QStringLiteral("  ")};
    main.SpeedButton1Click();
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("/chosen/folder"));
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    main.SpeedButton1Click(); // an empty choice keeps the text
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("/chosen/folder"));
    // The chooser's title follows the language like every other text.
    EXPECT_EQ(ui.BrowserCaptions.first(), QStringLiteral("Choose the target folder"));
    LanguageTextUnit().CountryCodeOverride = 49;
    ui.Folders = {QStringLiteral("/chosen/folder")};
    main.SpeedButton1Click();
    EXPECT_EQ(ui.BrowserCaptions.last(), QStringLiteral("Wählen Sie das Zielverzeichnis aus"));
    LanguageTextUnit().CountryCodeOverride = 1;

    // With "Close if finished" unticked the window stays and can install again.
    f.CheckBox1->setChecked(false);
    f.Edit1->setText(env.path(QStringLiteral("target")));
    main.show();
    ui.Answers = {TModalResult::Yes};
    f.BitBtn1->click();
    f.BitBtn1->click();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(ui.Texts().last(), QStringLiteral("1 files copied."));
    EXPECT_EQ(ui.Texts().size(), 3);
    EXPECT_TRUE(ui.StartedPrograms.empty());
}

TEST_F(SetupFormTest, AboutBoxShowsVersionAndLinks) {
    TMain main(ui, Build({}));
    TInfos infos(ui, &main);
    main.SetInfos(&infos);
    QTimer::singleShot(0, &infos, [&infos] { infos.Form()->BitBtn1->click(); });
    main.BitBtn3Click();
    EXPECT_EQ(infos.Form()->Label1->text(), QStringLiteral("Setup ") + GetVersion());
    EXPECT_EQ(infos.Form()->Label2->text(), QStringLiteral("Created with Stowbox Builder"));
    infos.Label5Click();
    infos.Label6Click();
    ASSERT_EQ(ui.Opened.size(), 2);
    EXPECT_TRUE(ui.Opened[0].startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(ui.Opened[1].startsWith(QStringLiteral("mailto:")));
}

TEST_F(SetupFormTest, SetupWithoutArchiveStartsAndShowsWhy) {
    TMain main(ui, env.writeFile(QStringLiteral("plain"), "\x7f"
                                                          "ELF no archive"));
    EXPECT_TRUE(main.Form()->Memo1->toPlainText().startsWith(
        QStringLiteral("This setup program holds no installation archive")));
    EXPECT_TRUE(Starts(QStringLiteral(KX_SETUP_PROGRAM), env.root()));
}

} // namespace
} // namespace kx::setup
