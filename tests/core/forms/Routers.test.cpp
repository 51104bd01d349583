#include "monitor/core/forms/Routers.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/app/CopyCommands.h"
#include "monitor/core/app/ProfileFiles.h"
#include "monitor/core/forms/SubmitProfile.h"
#include "tests/core/forms/RouterFormsFixture.h"
#include "tests/support/PeerProcess.h"

#include <QFileInfo>
#include <QJsonObject>

namespace kx {
namespace {

const QString kDatabase = QStringLiteral("[Netgear ZyXEL 2]\n"
                                         "Brand=Combo\n"
                                         "Release=c01.02.2024\n"
                                         "Author=\n"
                                         "BeforeIP=ip:\n"
                                         "NewINI=True\n"
                                         "\n"
                                         "[Own Router 2]\n"
                                         "Release=u05.06.2025\n"
                                         "Author=me@example.org\n"
                                         "Brand=Own\n"
                                         "StatusSite=st.htm\n"
                                         "BeforeIP=<td>IP</td><td>\n"
                                         "IsImported=True\n"
                                         "\n"
                                         "[Plain Box]\n"
                                         "Release=2024\n"
                                         "Brand=Plain\n");

class RouterListTest : public test::RouterFormsTest {
protected:
    void SetUp() override { WriteDatabase(kDatabase); }

    QString Program() const { return ProgramIniPath(); }
    QString Database() const { return RoutersIniPath(); }
    // A dropped file of the test folder.
    QUrl Drop(const QString& name, const QByteArray& bytes) const {
        return QUrl::fromLocalFile(env.writeFile(QStringLiteral("drops/") + name, bytes));
    }
};

TEST_F(RouterListTest, BrandIconsComeFromTheFirstMatchingKeyword) {
    const struct {
        const char* name;
        int icon;
    } rows[] = {
        {"Netgear ZyXEL 2", 5}, // netgear is tested before zyxel
        {"Linx 100", 25},        {"quelm BR-7", 0},  {"Quelm-Tarnex", 0},
        {"Quelmfoo", 2},         {"D-Link DSL", 13}, {"US-Robotics 9105", 17},
        {"Dynamite Router", 20}, {"Plain Box", 2},   {"FlatLine - IP", 22},
    };
    for (const auto& r : rows)
        EXPECT_EQ(RouterIcon(QString::fromUtf8(r.name)), r.icon) << r.name;
}

TEST_F(RouterListTest, TheListIsTheBuiltInEntriesAndTheDatabaseWithoutAnOlderFirstEntry) {
    const std::vector<TRouterEntry> expected{
        {QStringLiteral("Quelm-Verlane (default)"), 0},
        {QStringLiteral("Direct Connection without a Router"), 1},
        {QStringLiteral("\"Least Line\" - IP from Internet"), 22},
        {QStringLiteral("Netgear ZyXEL 2"), 5},
        {QStringLiteral("Own Router 2"), 2},
        {QStringLiteral("Plain Box"), 2},
    };
    EXPECT_EQ(ReadRouterList(), expected);

    // The older permanent-connection entry goes away only as the first section.
    WriteDatabase(QStringLiteral("[FlatLine - IP über Internet]\nBrand=x\n[A]\nBrand=a\n"
                                 "[\"Standleitung\" - IP über Internet]\nBrand=y\n"));
    const std::vector<TRouterEntry> list = ReadRouterList();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3].Caption, QStringLiteral("A"));
    EXPECT_EQ(list[4].Caption, QStringLiteral("\"Standleitung\" - IP über Internet"));
    EXPECT_EQ(Sections(Database()),
              (QStringList{QStringLiteral("A"), QStringLiteral("\"Standleitung\" - IP über Internet")}));

    WriteDatabase(QString());
    EXPECT_EQ(ReadRouterList().size(), 3u);
}

TEST_F(RouterListTest, TheInfoLineTellsWhenAndByWhomADefinitionWasMade) {
    const struct {
        int index;
        const char* caption;
        TRouterInfo info;
    } rows[] = {
        {0,
         "Quelm-Verlane (default)",
         {QStringLiteral("Restores the default settings for QuelmTarnex Routers."),
          true,
          {},
          QStringLiteral("Quelm-Verlane (default)"),
          false}},
        {2,
         "\"Least Line\" - IP from Internet",
         {QStringLiteral("Settings for a 24/7 online connection. (all routers/no proxy)"),
          true,
          {},
          QStringLiteral("\"Least Line\" - IP from Internet"),
          false}},
        {3,
         "Netgear ZyXEL 2",
         {QStringLiteral("Created on 01.02.2024"),
          true,
          {},
          QStringLiteral("Netgear ZyXEL 2: Created on 01.02.2024"),
          true}},
        {4,
         "Own Router 2",
         {QStringLiteral("Updated on 05.06.2025 by "), true, QStringLiteral("me@example.org"),
          QStringLiteral("Own Router 2: Updated on 05.06.2025 by "), true}},
        {5, "Plain Box", {QStringLiteral("2024"), true, {}, QStringLiteral("Plain Box: 2024"), false}},
        {6, "Gone meanwhile", {}},
        {-1, "", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MyInfo(r.index, QString::fromUtf8(r.caption)), r.info) << r.caption;
}

TEST_F(RouterListTest, AuthorMailIsAnEncodedLink) {
    EXPECT_EQ(AuthorMailUrl(QStringLiteral("me@example.org"), QStringLiteral("Own Router 2")).toEncoded(),
              QByteArray("mailto:me@example.org?Subject=Own%20Router%202"));
    // Nothing in an imported author or name can add recipients or headers.
    EXPECT_EQ(AuthorMailUrl(QStringLiteral("a@b.c?cc=x@y.z"), QStringLiteral("R&D #1")).toEncoded(),
              QByteArray("mailto:a@b.c%3Fcc%3Dx@y.z?Subject=R%26D%20%231"));
}

TEST_F(RouterListTest, ActivationWritesTheChosenDefinitionIntoTheProgramIni) {
    const QString webIp =
        QStringLiteral("Author=") + QString::fromLatin1(settings::MakerMailAddress) +
        QStringLiteral("|ForceIP=") + QString::fromLatin1(settings::WebIpServiceHost) +
        QStringLiteral(
            "|Release=c11.01.2002|Brand=Web-IP|Domain=|Hint=|xDSLConnect=none|xDSLDisconnect=none|"
            "ModemConnect=none|ModemDisconnect=none|StatusSite=|BeforeIP=Address:|AfterIP=<|"
            "NotOnlineCheck=xxx|IsOnlineCheck=current|IsDSLCheck=current|IsStaticCheck=~~|"
            "IsDynamicCheck=~~|IsDynamicOffline=gn=center>-</td><td>ipaddress</td><tdalign=center>"
            "0.0.0.0|IsDynamicReconf=reconfiguring...|IsUnreachCheck=unreachable|IsDialing=dialing|"
            "IsError=dialupfail|DHCPFixed=1");
    const struct {
        int index;
        const char* caption;
        QString router; // the keys of [Router], "|"-joined; "<none>": no section
        QString direct;
    } rows[] = {
        {0, "Quelm-Verlane (default)", QStringLiteral("<none>"), QStringLiteral("<none>")},
        {1, "Direct Connection without a Router",
         QStringLiteral("Brand=NIC|Domain=|Hint=(Network Interface Card)"),
         QStringLiteral("NoRouter=1|Exclude=192")},
        {2, "\"Least Line\" - IP from Internet", webIp, QStringLiteral("<none>")},
        {4, "Own Router 2",
         QStringLiteral("Release=u05.06.2025|Author=me@example.org|Brand=Own|StatusSite=st.htm|"
                        "BeforeIP=<td>IP</td><td>|IsImported=True"),
         QStringLiteral("<none>")},
    };
    const auto section = [](const TMemIniFile& ini, const QString& name) {
        return ini.SectionExists(name) ? ini.ReadSectionValues(name).join(u'|') : QStringLiteral("<none>");
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caption);
        env.writeFile(
            QStringLiteral("program/Kestrix.ini"),
            "[Router]\r\nBrand=Old\r\nForceIP=\r\n[Direct]\r\nNoRouter=1\r\n[Special]\r\nKeep=1\r\n");
        ResetAllUnits();
        ui.shown.clear();
        ui.answers = {TModalResult::Yes};
        const QString caption = QString::fromUtf8(r.caption);
        ASSERT_TRUE(ActivateRouter(r.index, caption));
        EXPECT_EQ(Shown(), QStringList{QStringLiteral("Do you really want to activate \"") + caption +
                                       QStringLiteral("\" ?")});
        const TMemIniFile ini(Program());
        EXPECT_EQ(section(ini, QStringLiteral("Router")), r.router);
        EXPECT_EQ(section(ini, QStringLiteral("Direct")), r.direct);
        EXPECT_EQ(section(ini, QStringLiteral("Special")), QStringLiteral("Keep=1"));
        EXPECT_EQ(ProductValue(QStringLiteral("Version")), QStringLiteral("NewSelection"));
        EXPECT_EQ(frmRouters::Unit().RouterActivated, 1);
    }
}

TEST_F(RouterListTest, NoSelectionADeclineOrAVanishedDefinitionActivatesNothing) {
    const QByteArray before = "[Router]\r\nBrand=Old\r\n";
    const QString program = env.writeFile(QStringLiteral("program/Kestrix.ini"), before);
    EXPECT_FALSE(ActivateRouter(-1, QString()));
    EXPECT_TRUE(ui.shown.empty());
    ui.answers = {TModalResult::No};
    EXPECT_FALSE(ActivateRouter(4, QStringLiteral("Own Router 2")));
    // A definition gone meanwhile: the failure is told, nothing is written.
    ui.answers = {TModalResult::Yes};
    ui.shown.clear();
    EXPECT_FALSE(ActivateRouter(6, QStringLiteral("Gone meanwhile")));
    ASSERT_EQ(ui.shown.size(), 2u); // the question, then the failure
    EXPECT_EQ(ui.shown[1].type, TMsgDlgType::Error);
    EXPECT_TRUE(ui.shown[1].text.contains(QLatin1String("Gone meanwhile"))) << ui.shown[1].text.toStdString();
    EXPECT_EQ(test::TempEnv::readFile(program), before);
    EXPECT_EQ(ProductValue(QStringLiteral("Version")), QString());
    EXPECT_EQ(frmRouters::Unit().RouterActivated, 0);
}

TEST_F(RouterListTest, TheReplacementQuestionComesOncePerVersionAndKeepsTheUsersSections) {
    const auto setRutanvo = [](const QString& v) {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(QStringLiteral("Rutanvo"), v);
    };
    // The current version: no question.
    setRutanvo(GetVersion());
    CheckRouterDatabase();
    EXPECT_TRUE(ui.shown.empty());

    // Another version, No: the database stays, and the question does not come again.
    setRutanvo(QStringLiteral("1.0.0.0"));
    ui.answers = {TModalResult::No};
    CheckRouterDatabase();
    EXPECT_EQ(Shown(), QStringList{Language().Msg_RoutersReplace});
    EXPECT_EQ(Sections(Database()).size(), 3);
    EXPECT_EQ(ProductValue(QStringLiteral("Rutanvo")), GetVersion());
    CheckRouterDatabase();
    EXPECT_EQ(ui.shown.size(), 1u);

    // Yes: the built-in database comes back, the user's own sections stay; an earlier previous
    // database that was never merged keeps its own section too.
    env.writeFile(QStringLiteral("program/Routers.~ini"), "[Unmerged One]\r\nBrand=U\r\n");
    setRutanvo(QStringLiteral("#"));
    ui.answers = {TModalResult::Yes};
    CheckRouterDatabase();
    EXPECT_EQ(ui.shown.size(), 2u);
    const QStringList sections = Sections(Database());
    const QStringList builtIn =
        TMemIniFile(env.writeFile(QStringLiteral("b.ini"), BuiltInRouterDatabase())).ReadSections();
    EXPECT_EQ(sections.mid(0, builtIn.size()), builtIn);
    for (const char* own : {"Netgear ZyXEL 2", "Own Router 2", "Plain Box", "Unmerged One"})
        EXPECT_TRUE(sections.contains(QString::fromUtf8(own))) << own;
    EXPECT_EQ(Read(Database(), QStringLiteral("Own Router 2"), QStringLiteral("StatusSite")),
              QStringLiteral("st.htm"));
    EXPECT_FALSE(QFileInfo::exists(PreviousRoutersPath()));

    // Without a database: no question, and the built-in one is written.
    QFile::remove(Database());
    setRutanvo(QStringLiteral("#"));
    CheckRouterDatabase();
    EXPECT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(test::TempEnv::readFile(Database()), BuiltInRouterDatabase());
}

TEST_F(RouterListTest, DroppedFilesImportRouterProfilesAndRefuseEverythingElse) {
    int refills = 0;
    frmRouters::Unit().RefillRouterList = [&] { ++refills; };
    const QString noDef = Language().Msg_RoutersNoDef + QStringLiteral("\r\n\r\n");
    const QUrl wrongExtension = Drop(QStringLiteral("profile.txt"), "[A]\r\nBrand=a\r\n");
    const QUrl corrupted = Drop(QStringLiteral("broken.kxr_def"), "Brand=a\r\nno section\r\n");
    const QUrl huge = Drop(QStringLiteral("huge.kxr_def"), "[Huge]\r\n" + QByteArray(kMaxProfileBytes, 'x'));
    const QUrl fresh = Drop(QStringLiteral("fresh.KXR_DEF"),
                            "[Fresh One]\r\nBrand=F\r\nIsImported=False\r\n[Second]\r\nBrand=S\r\n");
    ImportDroppedProfiles({QUrl::fromLocalFile(env.path(QStringLiteral("missing.kxr_def"))), wrongExtension,
                           corrupted, huge, QUrl(QStringLiteral("https://example.org/x.kxr_def")), fresh});
    EXPECT_EQ(
        Shown(),
        (QStringList{noDef + wrongExtension.toLocalFile(),
                     Language().Msg_RouterCorrupted + QStringLiteral("\r\n\r\n") + corrupted.toLocalFile(),
                     noDef + huge.toLocalFile(), noDef + QStringLiteral("https://example.org/x.kxr_def"),
                     QStringLiteral("Router-Profile \"Fresh One\" successfull imported.")}));
    EXPECT_EQ(sounds.BuiltinNumbers(), (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(Read(Database(), QStringLiteral("Fresh One"), QStringLiteral("IsImported")),
              QStringLiteral("True"));
    EXPECT_FALSE(Sections(Database()).contains(QStringLiteral("Second")));
    EXPECT_EQ(refills, 1);

    // A name that is there already (in any case) is replaced only after Yes.
    const QUrl same = Drop(QStringLiteral("same.kxr_def"), "[own router 2]\r\nBrand=Replaced\r\n");
    ui.shown.clear();
    ui.answers = {TModalResult::No};
    ImportDroppedProfiles({same});
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("The Router-Profile for \"own router 2\" already exists!\r"
                                                  "Do you want to overwrite it?")});
    EXPECT_EQ(Read(Database(), QStringLiteral("Own Router 2"), QStringLiteral("Brand")),
              QStringLiteral("Own"));
    ui.answers = {TModalResult::Yes};
    ImportDroppedProfiles({same});
    EXPECT_EQ(Read(Database(), QStringLiteral("Own Router 2"), QStringLiteral("Brand")),
              QStringLiteral("Replaced"));
    EXPECT_EQ(Read(Database(), QStringLiteral("Own Router 2"), QStringLiteral("StatusSite")),
              QStringLiteral("<missing>"));
    EXPECT_EQ(Sections(Database()).filter(QStringLiteral("own router 2"), Qt::CaseInsensitive).size(), 1);
    EXPECT_EQ(refills, 2);
}

TEST_F(RouterListTest, ExportWritesTheRouterProfileFile) {
    QFile fixture(QStringLiteral(KX_FIXTURES "/router-profiles/own-router-2.kxr_def"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray expected = fixture.readAll();
    EXPECT_EQ(RouterProfileFileText(QStringLiteral("Own Router 2")), expected);

    const QString plain = env.path(QStringLiteral("out/own"));
    const QString upper = env.path(QStringLiteral("out/own.KXR_DEF"));
    QDir().mkpath(env.path(QStringLiteral("out")));
    ui.chosenPaths = {plain, upper};
    ExportRouterProfile(QStringLiteral("Own Router 2"));
    ExportRouterProfile(QStringLiteral("Own Router 2"));
    EXPECT_EQ(test::TempEnv::readFile(plain + QStringLiteral(".kxr_def")), expected);
    EXPECT_EQ(test::TempEnv::readFile(upper), expected);
    EXPECT_TRUE(ui.shown.empty());

    // An existing file is replaced only after Yes; a cancelled chooser writes nothing.
    env.writeFile(QStringLiteral("out/own.kxr_def"), "old");
    ui.chosenPaths = {plain, plain};
    ui.answers = {TModalResult::No, TModalResult::Yes};
    ExportRouterProfile(QStringLiteral("Own Router 2"));
    EXPECT_EQ(test::TempEnv::readFile(plain + QStringLiteral(".kxr_def")), QByteArray("old"));
    ExportRouterProfile(QStringLiteral("Own Router 2"));
    EXPECT_EQ(test::TempEnv::readFile(plain + QStringLiteral(".kxr_def")), expected);
    EXPECT_EQ(Shown(), QStringList(2, Language().Msg_ReplaceFile));
    ExportRouterProfile(QStringLiteral("Own Router 2"));
    EXPECT_EQ(ui.shown.size(), 2u);
}

TEST_F(RouterListTest, TheSubmissionTextIsOneLineWithoutTheEditorsFlag) {
    EXPECT_EQ(
        RouterSubmissionText(QStringLiteral("Netgear ZyXEL 2")),
        QStringLiteral("[Netgear ZyXEL 2]\\nBrand=Combo\\nRelease=c01.02.2024\\nAuthor=\\nBeforeIP=ip:"));
    EXPECT_THROW(RouterSubmissionText(QStringLiteral("Gone meanwhile")), std::runtime_error);
}

TEST_F(RouterListTest, SendSubmitsTheDefinitionToTheMaker) {
    const QString log = env.path(QStringLiteral("peer.log"));
    test::PeerProcess peer(QStringLiteral(KX_PYTHON3),
                           {QStringLiteral(KX_DDNS_PEER), QStringLiteral("--log"), log,
                            QStringLiteral("--answers"), env.path(QStringLiteral("answers.json"))});
    SubmitProfileUnit().MakerWebAddress = QStringLiteral("http://") + peer.address() + QLatin1Char('/');
    ui.inputTexts.push_back(QStringLiteral("me@example.org"));
    SendRouterProfile(QStringLiteral("Netgear ZyXEL 2"));
    const QList<QJsonObject> requests = test::ReadJsonLines(log);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(
        requests[0].value(QLatin1String("line")).toString(),
        QStringLiteral("GET /download/sendini.php?Ini=%5BNetgear+ZyXEL+%32%5D%5CnBrand%3DCombo%5CnRelease%3D"
                       "c%30%31.%30%32.%32%30%32%34%5CnAuthor%3D%5CnBeforeIP%3Dip%3A&Mail=me@example.org "
                       "HTTP/1.1"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Send to \"Dasquo\""));
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Router-Profile send \"HTTP/1.1 200 OK\"."));
}

TEST_F(RouterListTest, FillRouterListRefillsTheOpenListOnly) {
    FillRouterList(); // closed: nothing to refill
    int refills = 0;
    frmRouters::Unit().RefillRouterList = [&] { ++refills; };
    FillRouterList();
    EXPECT_EQ(refills, 1);
}

} // namespace
} // namespace kx
