// The IP posting pass: template filling, judging, bookkeeping and the report, against a scripted
// dynamic-DNS server, telnet and FTP peers on 127.0.0.1.

#include "monitor/core/posting/PostingPass.h"
#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/posting/ServiceTemplates.h"
#include "monitor/core/posting/UserPosting.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "tests/core/ExecutorFixture.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScriptedTelnetPeer.h"
#include "tests/support/WriteFault.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <memory>

namespace kx::test {
namespace {

// Comes from a block reserved for documentation, so it belongs to no real host. It is the default
// WAN IP of the fixture and the IP handed to the judging routines.
const QString kIP = QStringLiteral("203.0.113.7");
// Ends with a backslash so that the name of a target's key can be appended directly, as Service,
// Value and Profile do.
const QString kProduct = QStringLiteral("\\Software\\Tolvan\\Quorvex\\");

// ---- Pure routines ----

TEST(TemplateFiller, FillsFirstPlaceholderOnceAndNeverInsideAValue) {
    // The first row covers two rules at once: "[ip]" matches "[IP]" whatever the case, and the
    // second placeholder stays because one Fill replaces one occurrence. A template without the
    // placeholder comes back unchanged.
    struct Case {
        const char* templ;
        const char* ph;
        const char* value;
        // Url percent-encodes what could break a query, so "&" becomes "%26" and a blank "%20",
        // while letters, digits and "-._~" pass as they are. CharCodes turns the brackets of a
        // value into "[91]" and "[93]", so a password "p[13]w" is not later taken for a carriage
        // return. Plain inserts the value untouched.
        TValueForm form;
        const char* want;
    } cases[] = {
        {"a=[IP]&b=[ip]", "[ip]", "1.2.3.4", TValueForm::Url, "a=1.2.3.4&b=[ip]"},
        {"pw=[pw]", "[pw]", "a&b=c#d@e f", TValueForm::Url, "pw=a%26b%3Dc%23d%40e%20f"},
        {"pw=[pw]", "[pw]", "host-1.example_x~", TValueForm::Url, "pw=host-1.example_x~"},
        {"x [pw] y", "[pw]", "p[13]w", TValueForm::CharCodes, "x p[91]13[93]w y"},
        {"x [pw] y", "[pw]", "p w", TValueForm::Plain, "x p w y"},
        {"none", "[pw]", "v", TValueForm::Url, "none"},
    };
    // Each row gets a filler of its own, because a filler keeps track of the text it has already
    // put in.
    for (const Case& c : cases) {
        TTemplateFiller f(QString::fromLatin1(c.templ), c.form);
        f.Fill(QString::fromLatin1(c.ph), QString::fromLatin1(c.value));
        EXPECT_EQ(f.Text(), QString::fromLatin1(c.want)) << c.templ;
    }
    // A user name that holds "[ip]" keeps it: the IP goes only where the template has it.
    TTemplateFiller f(QStringLiteral("u=[un]&ip=[ip]"), TValueForm::Plain);
    // After this the text is "u=me[ip]&ip=[ip]". The next Fill has to pass over the first "[ip]",
    // which came from the value, and take the second, which the template has. A plain search and
    // replace would put the IP into the user name.
    f.Fill(QStringLiteral("[un]"), QStringLiteral("me[ip]"));
    EXPECT_FALSE(f.Contains(QStringLiteral("[un]")));
    f.Fill(QStringLiteral("[ip]"), kIP);
    EXPECT_EQ(f.Text(), QStringLiteral("u=me[ip]&ip=") + kIP);
}

TEST(JudgeAnswer, EachServiceRule) {
    // The three rules differ in what they look for: a phrase in any case, the absence of an error
    // word, or a lower-case "good" or "nochg". An empty answer fails under the first two rows that
    // try it.
    struct Case {
        TJudgeRule rule;
        const char* answer;
        bool success;
    } cases[] = {
        {TJudgeRule::NowPointsTo, "Host x Now Points To 1.2.3.4", true},
        {TJudgeRule::NowPointsTo, "", false},
        {TJudgeRule::NoBadWord, "(203.0.113.7): updated<br>", true},
        {TJudgeRule::NoBadWord, "Invalid password", false},
        {TJudgeRule::NoBadWord, "", false},                          // nothing came back
        {TJudgeRule::NoBadWord, "Error! (203.0.113.7): fine", true}, // cut after the mark
        {TJudgeRule::GoodExactCase, "good 203.0.113.7", true},
        {TJudgeRule::GoodExactCase, "GOOD", false},
        {TJudgeRule::GoodExactCase, "nochg 203.0.113.7", true}, // already set: a success
        {TJudgeRule::GoodExactCase, "badauth", false},
    };
    // The IP matters to NoBadWord, which looks at the text after the mark "(IP):". In the "Error!"
    // row the bad word stands before that mark and so does not count. NowPointsTo accepts its row
    // although the answer names an IP other than kIP.
    for (const Case& c : cases)
        EXPECT_EQ(JudgeAnswer(c.rule, QString::fromLatin1(c.answer), kIP), c.success) << c.answer;
    // Everything up to and including the mark "(IP):" is dropped, but the blank after it stays,
    // hence " okend". Line breaks written as tags go in any mix of case, and so do the run of
    // newlines and the closing PRE tag.
    EXPECT_EQ(CleanDynDnsAnswer(QStringLiteral("x (203.0.113.7): ok<BR><br><bR>\n\n\n\n</PRE>end"), kIP),
              QStringLiteral(" okend"));
}

TEST(ReportBlock, KeepsAtMost4KiBOfAnAnswer) {
    // The limit falls exactly between the last "a" and the first "b". One "b" in the block would
    // show a cut made too late, and the note must count all 10000 dropped characters. Neither the
    // header nor the note has a lower-case "b" that could upset the check.
    const QString answer = QString(kMaxKeptAnswer, u'a') + QString(10000, u'b');
    const QString block = ReportBlock(QStringLiteral("DynDNS.org:"), answer);
    EXPECT_FALSE(block.contains(u'b'));
    EXPECT_TRUE(block.contains(QStringLiteral("[10000 more characters not kept]")));
    // The allowance of 100 covers what is added to the kept text: header and rule with their line
    // ends take 26 characters here and the note 32, plus the closing line ends.
    EXPECT_LT(block.size(), kMaxKeptAnswer + 100);
    // The rule under the header is as long as the header, two signs for "H:". A short answer is
    // kept whole and gets no note. The blank line at the end separates one block from the next in
    // the event log.
    EXPECT_EQ(ReportBlock(QStringLiteral("H:"), QStringLiteral("short")),
              QStringLiteral("H:\r\n==\r\nshort\r\n\r\n"));
}

TEST(UserPostingRoutines, ProgramCallAndTitles) {
    // The call is cut at the first blank here: the program comes before it, and all the rest stays
    // one string, "a b", not yet divided into arguments.
    EXPECT_EQ(SplitProgramCall(QStringLiteral("C:\\x.exe a b")).Program, QStringLiteral("C:\\x.exe"));
    EXPECT_EQ(SplitProgramCall(QStringLiteral("C:\\x.exe a b")).Parameters, QStringLiteral("a b"));
    EXPECT_EQ(SplitProgramCall(QStringLiteral("/bin/sh -c x")).Program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(SplitProgramCall(QStringLiteral("/no/such/doc.txt")).Parameters, QString());
    // A title becomes part of a registry key name, as in "Script-" plus title, and there a
    // backslash separates levels. A blank inside a title does no harm.
    EXPECT_FALSE(UsableTitle(QStringLiteral("a\\b")));
    EXPECT_FALSE(UsableTitle(QStringLiteral("..")));
    EXPECT_TRUE(UsableTitle(QStringLiteral("My service")));
}

// ---- The pass against loopback peers ----

class PostingPassTest : public ExecutorFixture {
protected:
    // Started in the constructor body and, as a member, destroyed before the base class, so the
    // peer is gone while the folder that holds its log and answers still exists.
    std::unique_ptr<PeerProcess> ddns;

    // The reset comes first: everything set below lives in shared units, and a later reset would
    // wipe it and send the pass to the services' own templates.
    PostingPassTest() {
        ResetAllUnits();
        // The peer writes one JSON object per request to the log, which Requests reads back. It
        // takes its answers from a file that Answers may rewrite while the peer runs, so a test
        // can change the answer between two passes.
        ddns = std::make_unique<PeerProcess>(
            QStringLiteral(KX_PYTHON3),
            QStringList{QStringLiteral(KX_DDNS_PEER), QStringLiteral("--log"), LogPath(),
                        QStringLiteral("--answers"), env.path(QStringLiteral("answers.json"))});
        // Short, because the answer "silence" is only over when this timeout has run out.
        RequestExecutorUnit().TimeoutMs = 1500;
        const QString host = ddns->address();
        ServiceTemplates& t = ServiceTemplatesUnit();
        // Both forms are pointed at the loopback peer, so whichever one the pass chooses, nothing
        // leaves the machine and no encryption is needed. The placeholders are filled from the key
        // that Service writes, except "[ip]" and "[client]".
        t.Of(ptDtDNS).Normal = QStringLiteral("http://") + host +
                               QStringLiteral("/api/autodns.cfm?id=[id]&pw=[pw]&ip=[ip]&client=[client]");
        t.Of(ptDtDNS).Secure = t.Of(ptDtDNS).Normal;
        t.Of(ptDynDNS).Normal =
            QStringLiteral("http://") + host +
            QStringLiteral("/cgi/DynDNSWeb.cgi?name=[un]&passwd=[pw]&domain=[id]&IP=[ip]");
        t.Of(ptDynDNS).Secure = t.Of(ptDynDNS).Normal;
        // Shared by two services below. "[wc]", "[mx]" and "[bx]" stand for the Wildcard,
        // MailExchanger and BackMX values of the service's key.
        const QString nic = QStringLiteral(
            "/nic/update?system=dyndns&hostname=[id]&myip=[ip]&wildcard=[wc]&mx=[mx]&backmx=[bx]&offline=NO");
        // User and password stand in front of the host and not in the query, so they must reach
        // the peer as a login. The tests therefore check them through the "user" and "password"
        // fields of the request.
        t.Of(ptDynDNSOrg).Normal = QStringLiteral("http://[un]:[pw]@") + host + nic;
        t.Of(ptORGDNS).Normal = t.Of(ptDynDNSOrg).Normal;
        t.Of(ptCompanity).Normal =
            QStringLiteral("http://[un]:[pw]@") + host +
            QStringLiteral("/nic/update?hostname=[id]&myip=[ip]&wildcard=[wc]&backmx=[bx]");
        {
            // The shared settings are guarded by their own lock, which the inner block gives back
            // before anything else runs. Brand ends up in "[client]" as "Verlane-Monitor".
            // NotOnlineCheck is the text that holds the built-in services back when the status
            // page contains it.
            QMutexLocker lock(&S().Shared.Lock);
            S().Shared.Router.Brand = QStringLiteral("Verlane");
            S().Shared.Router.NotOnlineCheck = QStringLiteral("pppoe:down");
        }
        // This IP and a page without the offline marker make every active service due. Tests
        // change these two fields and hand them to PostingPass as arguments.
        StatusCycleUnit().WanIP = kIP;
        StatusCycleUnit().StatusPage = QStringLiteral("<td>online</td>");
        // Only the event log gets this fixed clock. The pause after a failed post runs on real
        // time, which is why tests move FailedTime back instead of moving a clock on.
        EventLogUnit().Now = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); };
    }
    ~PostingPassTest() override {
        // The event log unit outlives the test, so the clock put in by the constructor has to be
        // taken out again.
        EventLogUnit().Now = nullptr;
        ResetAllUnits();
    }

    // Already used in the constructor while the peer is being started, so it may rest on env alone
    // and not on ddns.
    QString LogPath() const { return env.path(QStringLiteral("ddns.log")); }

    // The JSON maps a host name to the kind of answer it gets, with "*" for any host. "text:"
    // sends the words after it as they are, "silence" lets the request time out and "html-error"
    // gives an error status.
    void Answers(const QByteArray& json) const { env.writeFile(QStringLiteral("answers.json"), json); }

    // Sets up a built-in service as a saved dialog would leave it. LastUpdated and the Failed
    // values are not touched, so calling this again for the same key does not lift a hold or make
    // a posted IP due. The default password holds "&" and a blank to exercise the encoding.
    static void Service(const QString& subKey, const QString& host,
                        const QString& user = QStringLiteral("john"),
                        const QString& password = QStringLiteral("se&cr et"), bool active = true) {
        TRegistry reg;
        // Creates the key if need be. A failed ASSERT leaves just this helper, not the calling
        // test, so the test would run on and fail at its own checks.
        ASSERT_TRUE(reg.OpenKey(kProduct + subKey, true));
        reg.WriteBool(QStringLiteral("Active"), active);
        reg.WriteString(QStringLiteral("Hostname"), host);
        reg.WriteString(QStringLiteral("Username"), user);
        // Stored scrambled with ServiceKey, because the pass expects it so. Profile uses another
        // key for scripts, and the two must not be mixed up.
        reg.WriteString(QStringLiteral("Password"),
                        ScrambleText(password, 1, QString::fromLatin1(settings::ServiceKey)));
        reg.WriteBool(QStringLiteral("Wildcard"), true);
        reg.WriteBool(QStringLiteral("BackMX"), false);
        reg.WriteString(QStringLiteral("MailExchanger"), QStringLiteral("mx.example.org"));
    }
    // The two bracketed texts keep a missing key and a missing value apart from an empty one, and
    // show up readably in a failed comparison. Tests use "<missing>" to prove that the pass wrote
    // nothing.
    static QString Value(const QString& subKey, const QString& name) {
        TRegistry reg;
        if (!reg.OpenKey(kProduct + subKey, false))
            return QStringLiteral("<no key>");
        return reg.ValueExists(name) ? reg.ReadString(name) : QStringLiteral("<missing>");
    }

    // Reads the whole log afresh, so the sizes that tests compare are running totals since the
    // start of the test, not counts for one pass. Without a log file the list is empty.
    QList<QJsonObject> Requests() const {
        QList<QJsonObject> list;
        QFile f(LogPath());
        if (!f.open(QIODevice::ReadOnly))
            return list;
        // Splitting after the last newline leaves an empty piece, which is skipped so that it does
        // not count as a request.
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.isEmpty())
                list << QJsonDocument::fromJson(line).object();
        }
        return list;
    }
    // A field that is missing or is no string gives an empty string, so a comparison with an
    // expected text fails instead of crashing.
    static QString Get(const QJsonObject& o, const char* key) {
        return o.value(QLatin1String(key)).toString();
    }

    static QString EventLog() { return QString::fromUtf8(TempEnv::readFile(EventLogPath())); }
};

TEST_F(PostingPassTest, EachBuiltinServiceSendsItsRequestAndReports) {
    // Each service is given a success in the wording its own rule accepts. The host name decides
    // which answer is sent.
    Answers(R"({"dt.example.org":"points","com.example.org":"dyndnscom","org.example.org":"good",
               "orgdns.example.org":"good","comp.example.org":"good"})");
    Service(QStringLiteral("DtDNS.com"), QStringLiteral("dt.example.org"));
    Service(QStringLiteral("DynDNS.com"), QStringLiteral("com.example.org"));
    Service(QStringLiteral("dyndns.org"), QStringLiteral("org.example.org"));
    Service(QStringLiteral("orgdns.org"), QStringLiteral("orgdns.example.org"));
    Service(QStringLiteral("companity"), QStringLiteral("comp.example.org"));

    // The first argument is 0 for an ordinary pass. FailingServiceBetweenTwoGoodOnesAndTheGate
    // passes 2 for the batch check, which sends nothing.
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());

    const QList<QJsonObject> r = Requests();
    // An ASSERT, because the checks below index the list up to 4. The requests arrive in the
    // pass's fixed order of services.
    ASSERT_EQ(r.size(), 5);
    // The "&" of the password must arrive as "%26"; sent bare it would end the "pw" parameter and
    // begin a new one.
    EXPECT_EQ(Get(r[0], "line"),
              QStringLiteral("GET /api/autodns.cfm?id=dt.example.org&pw=se%26cr%20et&ip=") + kIP +
                  QStringLiteral("&client=Verlane-Monitor HTTP/1.1"));
    EXPECT_EQ(Get(r[1], "query"),
              QStringLiteral("name=john&passwd=se%26cr%20et&domain=com.example.org&IP=") + kIP);
    // Here the password is expected in its original form: it travels in the login, so the encoding
    // used for a query must not show in it.
    for (int i : {2, 3}) {
        EXPECT_EQ(Get(r[i], "path"), QStringLiteral("/nic/update"));
        EXPECT_EQ(Get(r[i], "user"), QStringLiteral("john"));
        EXPECT_EQ(Get(r[i], "password"), QStringLiteral("se&cr et"));
    }
    // Booleans are sent as words: Wildcard is true in the key and becomes "Yes", BackMX is false
    // and becomes "No".
    EXPECT_EQ(Get(r[2], "query"), QStringLiteral("system=dyndns&hostname=org.example.org&myip=") + kIP +
                                      QStringLiteral("&wildcard=Yes&mx=mx.example.org&backmx=No&offline=NO"));
    EXPECT_EQ(Get(r[4], "query"), QStringLiteral("hostname=comp.example.org&myip=") + kIP +
                                      QStringLiteral("&wildcard=Yes&backmx=No"));
    // After a success the posted IP itself is stored, and a later start compares it with the
    // current one to see whether a post is due.
    for (const char* key : {"DtDNS.com", "DynDNS.com", "dyndns.org", "orgdns.org", "companity"})
        EXPECT_EQ(Value(QString::fromLatin1(key), QStringLiteral("LastUpdated")), kIP) << key;

    const QString log = EventLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Actions from:"))) << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("DtDNS:\r\n======\r\n<html><body>Host dt.example.org now points to ") +
                     kIP + QStringLiteral("</body></html>\r\n\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("companity:\r\n==========\r\ngood ") + kIP)) << log.toStdString();
    // The login fills the same templates whose results are reported, so this checks that the
    // password does not reach the log in clear.
    EXPECT_FALSE(log.contains(QStringLiteral("se&cr et"))) << log.toStdString();
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(PostingPassTest, SameRequestsAsDdclientForTheDyndnsProtocol) {
    // Compares the pass with an independent client of the same protocol. Where ddclient is not
    // installed the test is skipped, not failed.
    const QString ddclient = QStandardPaths::findExecutable(QStringLiteral("ddclient"));
    if (ddclient.isEmpty())
        GTEST_SKIP() << "ddclient is not installed";
    Service(QStringLiteral("dyndns.org"), QStringLiteral("org.example.org"));
    // Cut down to the parameters ddclient sends too, in the same order, because the queries are
    // compared as whole strings. The fixture's template also has wildcard, mx, backmx and offline.
    ServiceTemplatesUnit().Of(ptDynDNSOrg).Normal =
        QStringLiteral("http://[un]:[pw]@") + ddns->address() +
        QStringLiteral("/nic/update?system=dyndns&hostname=[id]&myip=[ip]");
    // Posts before ddclient runs, so that request 0 is the pass's and request 1 is ddclient's.
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());

    // The password is quoted because it holds a blank, which would otherwise end the value. The
    // last line names the host to update.
    const QString conf =
        env.writeFile(QStringLiteral("ddclient.conf"),
                      (QStringLiteral("protocol=dyndns2\nserver=") + ddns->address() +
                       QStringLiteral("\nssl=no\nuse=ip, ip=") + kIP +
                       QStringLiteral("\nlogin=john\npassword='se&cr et'\norg.example.org\n"))
                          .toUtf8());
    // The file holds a password, and ddclient wants such a file to be accessible to its owner
    // only.
    QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess p;
    // "-daemon=0" makes one run and ends, "-force" sends the update even if ddclient thinks it
    // needless, and the cache goes to the test's folder so that no earlier run on this machine has
    // a say.
    p.start(ddclient,
            {QStringLiteral("-daemon=0"), QStringLiteral("-foreground"), QStringLiteral("-force"),
             QStringLiteral("-file"), conf, QStringLiteral("-cache"), env.path(QStringLiteral("dd.cache"))});
    // The log is complete only when ddclient has ended, hence the wait before it is read.
    ASSERT_TRUE(p.waitForFinished(30000));

    const QList<QJsonObject> r = Requests();
    ASSERT_EQ(r.size(), 2) << p.readAll().toStdString();
    // The raw authorization header is compared as well as the user and password taken from it, so
    // a difference in encoding shows too.
    for (const char* key : {"path", "query", "authorization", "user", "password"})
        EXPECT_EQ(Get(r[0], key), Get(r[1], key)) << key;
}

TEST_F(PostingPassTest, AnswersAreJudgedAndOnlySuccessIsRecorded) {
    // "nochg" means the IP was already set and counts as a success. "text:GOOD" fails since the
    // rule is exact about case. "html-error" and "silence" cover an error status and no answer at
    // all.
    struct Case {
        const char* answer;
        bool success;
    } cases[] = {{"good", true},        {"nochg", true},    {"badauth", false},
                 {"nohost", false},     {"abuse", false},   {"911", false},
                 {"html-error", false}, {"silence", false}, {"text:GOOD", false}};
    for (const Case& c : cases) {
        Answers(QByteArray(R"({"*":")") + c.answer + "\"}");
        Service(QStringLiteral("dyndns.org"), QStringLiteral("org.example.org"));
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("dyndns.org"), false));
        // An IP other than the current one makes the post due, and it must still be there after a
        // failure. That tells "not recorded" from "recorded with the wrong value".
        reg.WriteString(QStringLiteral("LastUpdated"), QStringLiteral("192.0.2.1"));
        // All cases post the same IP. Without this the hold left by "badauth" would stop the cases
        // after it from being sent.
        ForgetFailedPost(reg);
        // The pass also remembers in memory which IP it last posted to each target; without the
        // reset the second case would send nothing.
        TUnitState<PostingPassState>::Reset();
        frmSettings::Unit().Settings.PauseOnErrors = true;
        ui.shown.clear();

        PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());

        EXPECT_EQ(Value(QStringLiteral("dyndns.org"), QStringLiteral("LastUpdated")),
                  c.success ? kIP : QStringLiteral("192.0.2.1"))
            << c.answer;
        // With PauseOnErrors a failure shows exactly one box and a success none. It is an ASSERT
        // because the box is read by index just below.
        ASSERT_EQ(ui.shown.size(), c.success ? 0U : 1U) << c.answer;
        if (!c.success) {
            EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Message from DynDNS.org:\r\n\r\n")))
                << c.answer;
        }
    }
}

// A failed post is remembered in the target's key: the same IP goes to it again only after 30
// minutes, and never after a fatal answer, until the IP changes or the dialog is saved.
TEST_F(PostingPassTest, AFailedPostIsNotRepeatedAtEveryStart) {
    const QString key = QStringLiteral("dyndns.org");
    // Only the state in memory is dropped; the registry stays, as it does over a real restart.
    // Whatever holds a post back after this must come from the target's key.
    const auto start = [this] { // a new run of the monitor
        TUnitState<PostingPassState>::Reset();
        PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    };
    // Moves the time of the failure into the past instead of waiting. The text is UTC in ISO form,
    // the form in which the pass keeps it.
    const auto failedAgo = [&key](int secs) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProduct + key, false));
        reg.WriteString(QStringLiteral("FailedTime"),
                        QDateTime::currentDateTimeUtc().addSecs(-secs).toString(Qt::ISODate));
    };
    Service(key, QStringLiteral("org.example.org"));
    Answers(R"({"*":"911"})");
    start();
    ASSERT_EQ(Requests().size(), 1);
    EXPECT_EQ(Value(key, QStringLiteral("FailedIP")), kIP);
    EXPECT_EQ(Value(key, QStringLiteral("FailedAnswer")), QStringLiteral("911"));
    // A key that had no LastUpdated gets "new" when the pass takes it up, and a failed post leaves
    // that in place.
    EXPECT_EQ(Value(key, QStringLiteral("LastUpdated")), QStringLiteral("new"));
    start();
    // One minute inside the pause of 30 minutes, so the total stays at 1 after three starts.
    failedAgo(29 * 60);
    start();
    EXPECT_EQ(Requests().size(), 1); // held back
    // One minute past the pause, so the next start sends. The answer is changed first, and this
    // second post brings back a fatal one.
    failedAgo(31 * 60);
    Answers(R"({"*":"badauth"})");
    start();
    EXPECT_EQ(Requests().size(), 2);
    // A whole day is far beyond the pause, so if the hold rested on time alone a third request
    // would go out here.
    failedAgo(24 * 3600);
    start();
    EXPECT_EQ(Requests().size(), 2); // a fatal answer: never again for this IP

    // The dialog saved: its force flag lifts the hold.
    PostingPassUnit().ForceUpdate[ptDynDNSOrg] = 1;
    // Removes the failure record from the key of the forced target and marks its last posted IP as
    // void. That is why the pass below sends without a reset.
    MarkForcedPostingTargets();
    EXPECT_EQ(Value(key, QStringLiteral("FailedIP")), QStringLiteral("<missing>"));
    Answers(R"({"*":"nochg"})");
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    EXPECT_EQ(Requests().size(), 3);
    // A success leaves no failure record behind, so the next failure starts from nothing.
    EXPECT_EQ(Value(key, QStringLiteral("LastUpdated")), kIP);
    EXPECT_EQ(Value(key, QStringLiteral("FailedIP")), QStringLiteral("<missing>"));

    // A fatal answer for one IP does not stop the next.
    Answers(R"({"*":"nohost"})");
    // The total goes from 3 to 5: the first start with this IP sends and gets a fatal answer, the
    // second is held back, and the start with the next IP sends again.
    StatusCycleUnit().WanIP = QStringLiteral("198.51.100.20");
    start();
    start();
    StatusCycleUnit().WanIP = QStringLiteral("198.51.100.21");
    start();
    EXPECT_EQ(Requests().size(), 5);
}

// The hold on a failed IP is told once when it starts and once by each start that finds it.
TEST_F(PostingPassTest, AHoldIsToldWhenItStartsAndByEachStartThatFindsIt) {
    const QString key = QStringLiteral("dyndns.org");
    // Two texts for two kinds of hold: a pause names a next try, a fatal answer has none to name.
    // Counting them in the log shows how often each was told.
    const QString pause = QStringLiteral("The IP is held back after a failed post; next try: ");
    const QString forGood = QStringLiteral("The IP is held back after an answer that no repeat can mend");
    const auto start = [this] {
        TUnitState<PostingPassState>::Reset();
        PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    };
    Service(key, QStringLiteral("org.example.org"));
    Answers(R"({"*":"911"})");
    start();
    EXPECT_EQ(EventLog().count(pause), 1);
    // The notice stands in the same block as the answer that caused it, right after the answer's
    // blank line.
    EXPECT_TRUE(EventLog().contains(QStringLiteral("DynDNS.org:\r\n===========\r\n911\r\n\r\n") + pause))
        << EventLog().toStdString();

    // Met again in the same run (a forced pass): not told again.
    PostingPassUnit().LastPostedIP[ptDynDNSOrg] = QStringLiteral("#");
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    EXPECT_EQ(EventLog().count(pause), 1);

    start();
    start();
    EXPECT_EQ(Requests().size(), 1);
    const QString log = EventLog();
    // One notice from the failed post and one from each of the two restarts make three, while the
    // number of requests stays at 1.
    EXPECT_EQ(log.count(pause), 3);
    // When nothing was sent there is no answer to show, so the block gives the IP that is held
    // back and then the notice.
    EXPECT_TRUE(
        log.contains(QStringLiteral("DynDNS.org:\r\n===========\r\n") + kIP + QStringLiteral(": ") + pause))
        << log.toStdString();

    // A fatal answer holds for good, and says so.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProduct + key, false));
        // Exactly the length of the pause ago, so by the time the pass reads it the pause is over
        // and the post goes out.
        reg.WriteString(QStringLiteral("FailedTime"),
                        QDateTime::currentDateTimeUtc().addSecs(-kFailedPostPauseSecs).toString(Qt::ISODate));
    }
    Answers(R"({"*":"badauth"})");
    start();
    start();
    EXPECT_EQ(Requests().size(), 2);
    // The first start posts and gets the fatal answer, the second finds the hold: two notices of
    // this kind. The other count must stay at 3.
    EXPECT_EQ(EventLog().count(forGood), 2);
    EXPECT_EQ(EventLog().count(pause), 3);
}

TEST_F(PostingPassTest, FailingServiceBetweenTwoGoodOnesAndTheGate) {
    // The middle service fails, and the one after it in the pass's order must still be sent. An
    // answer of "Error: invalid" is a failure under NoBadWord.
    Answers(
        R"({"dt.example.org":"points","com.example.org":"text:Error: invalid","org.example.org":"good"})");
    Service(QStringLiteral("DtDNS.com"), QStringLiteral("dt.example.org"));
    Service(QStringLiteral("DynDNS.com"), QStringLiteral("com.example.org"));
    Service(QStringLiteral("dyndns.org"), QStringLiteral("org.example.org"));
    // Inactive: it must get no request, and its key must not even receive a "new".
    Service(QStringLiteral("companity"), QStringLiteral("comp.example.org"), QStringLiteral("x"),
            QStringLiteral("y"), false);

    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    EXPECT_EQ(Requests().size(), 3);
    EXPECT_EQ(Value(QStringLiteral("DtDNS.com"), QStringLiteral("LastUpdated")), kIP);
    EXPECT_EQ(Value(QStringLiteral("DynDNS.com"), QStringLiteral("LastUpdated")), QStringLiteral("new"));
    EXPECT_EQ(Value(QStringLiteral("dyndns.org"), QStringLiteral("LastUpdated")), kIP);
    EXPECT_EQ(Value(QStringLiteral("companity"), QStringLiteral("LastUpdated")), QStringLiteral("<missing>"));

    // The same IP again, the batch check, no IP: nothing more is sent.
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    // The IP is changed so that the services would be due. It is then the 2 of the batch check
    // that keeps the pass from sending, not an IP already posted.
    StatusCycleUnit().WanIP = QStringLiteral("198.51.100.9");
    PostingPass(2, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    // An address of all zeros and an empty one both count as having no IP. The total of 3 below
    // covers these passes together.
    StatusCycleUnit().WanIP = QStringLiteral("0.0.0.0");
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    StatusCycleUnit().WanIP.clear();
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    EXPECT_EQ(Requests().size(), 3);

    // A restart with the same IP posts only the one that failed, once its pause has passed.
    TUnitState<PostingPassState>::Reset();
    // Back to the IP that two services have on record. They are skipped for that reason and
    // DynDNS.com for its pause, so the total stays at 3 at first.
    StatusCycleUnit().WanIP = kIP;
    Answers(R"({"*":"dyndnscom"})");
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    EXPECT_EQ(Requests().size(), 3);
    {
        TRegistry failed;
        ASSERT_TRUE(failed.OpenKey(kProduct + QStringLiteral("DynDNS.com"), false));
        failed.WriteString(
            QStringLiteral("FailedTime"),
            QDateTime::currentDateTimeUtc().addSecs(-kFailedPostPauseSecs).toString(Qt::ISODate));
    }
    TUnitState<PostingPassState>::Reset();
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    const QList<QJsonObject> r = Requests();
    ASSERT_EQ(r.size(), 4);
    // The path shows which service sent the fourth request: the one that had failed, and no other.
    EXPECT_EQ(Get(r[3], "path"), QStringLiteral("/cgi/DynDNSWeb.cgi"));
    EXPECT_EQ(Value(QStringLiteral("DynDNS.com"), QStringLiteral("LastUpdated")), kIP);

    // A saved dialog forces its target again; the offline marker holds the built-in ones back.
    PostingPassUnit().ForceUpdate[ptDynDNS] = 1;
    // Turns the flag of the dialog into the mark "#", so that the next pass sees the target as not
    // yet posted.
    MarkForcedPostingTargets();
    EXPECT_EQ(PostingPassUnit().LastPostedIP[ptDynDNS], QStringLiteral("#"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("DynDNS.com"), false));
    // "forced" matches no IP either, so the offline marker is the one thing left that can stop the
    // post.
    reg.WriteString(QStringLiteral("LastUpdated"), QStringLiteral("forced"));
    StatusCycleUnit().StatusPage = QStringLiteral("<b>pppoe:down</b>");
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    EXPECT_EQ(Requests().size(), 4);
    // The flag is back at 0 even though nothing was sent, so one saved dialog does not force the
    // target over and over.
    EXPECT_EQ(PostingPassUnit().ForceUpdate[ptDynDNS], 0);
}

TEST_F(PostingPassTest, DamagedServiceSettingIsToldAndTheNextServiceStillPosts) {
    Answers(R"({"*":"good"})");
    Service(QStringLiteral("companity"), QStringLiteral("comp.example.org"));
    Service(QStringLiteral("dyndns.org"), QStringLiteral("org.example.org"));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("dyndns.org"), false));
        // The pass needs this value to fill "[wc]"; a key without it counts as damaged, and the
        // service is not posted.
        reg.DeleteValue(QStringLiteral("Wildcard"));
    }
    // Without Pause on Errors the event log says why the service was not posted.
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    EXPECT_TRUE(ui.shown.empty());
    // The one request is companity's, which comes after dyndns.org in the pass's order whatever
    // the order of the set-up here.
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_EQ(Value(QStringLiteral("companity"), QStringLiteral("LastUpdated")), kIP);
    EXPECT_NE(Value(QStringLiteral("dyndns.org"), QStringLiteral("LastUpdated")), kIP);
    EXPECT_TRUE(EventLog().contains(Language().Msg_DnyDNS_orgCorrupted)) << EventLog().toStdString();

    // With it, a box says so instead.
    frmSettings::Unit().Settings.PauseOnErrors = true;
    // A new IP makes both services due again. companity posts without a box, so the single box
    // belongs to the damaged service.
    StatusCycleUnit().WanIP = QStringLiteral("198.51.100.7");
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    ASSERT_EQ(ui.shown.size(), 1U);
    EXPECT_EQ(ui.shown[0].text, Language().Msg_DnyDNS_orgCorrupted);
}

// A LastUpdated that cannot be written (a full disk) is told as that write, not as a damaged
// setting.
TEST_F(PostingPassTest, ALastUpdatedThatCannotBeWrittenIsToldAsSuch) {
    Answers(R"({"*":"good"})");
    Service(QStringLiteral("dyndns.org"), QStringLiteral("org.example.org"));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("dyndns.org"), false));
        // Put there while the disk still takes data, so that the check after the fault has a value
        // to find unchanged.
        reg.WriteString(QStringLiteral("LastUpdated"), QStringLiteral("new"));
    }
    frmSettings::Unit().Settings.PauseOnErrors = true;
    {
        // Nothing may print meanwhile: every file stops growing, the event log's too, whose
        // failure the pass may pass on.
        FaultGuard full(Fault::FileSizeLimit, env.root());
        // The fault lasts until the end of this block. The checks come after it because a failing
        // one prints, and that could not be written here.
        ASSERT_TRUE(full.ok());
        // Whether the pass throws depends on the event log, which cannot grow either. The test is
        // about the box and the stored value, so both outcomes are accepted.
        try {
            PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
        } catch (const std::exception&) {
        }
    }
    // The post itself went out and was answered "good"; it is the record of it that is lost, so
    // LastUpdated keeps its old text.
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_EQ(Value(QStringLiteral("dyndns.org"), QStringLiteral("LastUpdated")), QStringLiteral("new"));
    ASSERT_EQ(ui.shown.size(), 1U);
    const QString& text = ui.shown[0].text;
    // The message has to name the service, the store's file and the value, so that the user looks
    // at the disk and not at the service's settings.
    EXPECT_TRUE(text.startsWith(QStringLiteral("DynDNS.org:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(TRegistry::StorePath())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"LastUpdated\""))) << text.toStdString();
}

TEST_F(PostingPassTest, DtDnsRunOfFailuresShowsOneMessage) {
    Answers(R"({"*":"text:Error: bad host"})");
    Service(QStringLiteral("DtDNS.com"), QStringLiteral("dt.example.org"));
    frmSettings::Unit().Settings.PauseOnErrors = true;
    // Three different IPs, because a repeated one would be held back after its failure and never
    // reach the service.
    for (const char* ip : {"198.51.100.1", "198.51.100.2", "198.51.100.3"}) {
        StatusCycleUnit().WanIP = QString::fromLatin1(ip);
        PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    }
    EXPECT_EQ(Requests().size(), 3);
    ASSERT_EQ(ui.shown.size(), 1U);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Message from DtDNS:\r\n\r\nError: bad host"));
    // Each failure is counted although one box was shown for the three of them. A success below
    // sets the count to 0, which ends the run.
    EXPECT_EQ(PostingPassUnit().FailureCount[ptDtDNS], 3);
    Answers(R"({"*":"points"})");
    StatusCycleUnit().WanIP = QStringLiteral("198.51.100.4");
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    EXPECT_EQ(PostingPassUnit().FailureCount[ptDtDNS], 0);
}

TEST_F(PostingPassTest, MailAndUploadReportAndFailuresLeaveThePass) {
    TRegistry reg;
    for (const char* key : {"FTP", "SMTP"}) {
        // One TRegistry serves both keys in turn; each OpenKey moves it to the next key, and the
        // write goes there.
        ASSERT_TRUE(reg.OpenKey(kProduct + QString::fromLatin1(key), true));
        reg.WriteBool(QStringLiteral("Active"), true);
    }
    Service(QStringLiteral("dyndns.org"), QStringLiteral("org.example.org"));
    // Active, but set up no further: the upload fails, the mail fails and ends the pass.
    EXPECT_THROW(PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow()),
                 std::runtime_error);
    // Both targets were taken up, hence "new", and neither was recorded as done.
    EXPECT_EQ(Value(QStringLiteral("FTP"), QStringLiteral("LastUpdated")), QStringLiteral("new"));
    EXPECT_EQ(Value(QStringLiteral("SMTP"), QStringLiteral("LastUpdated")), QStringLiteral("new"));
    // The failed upload is logged and the pass goes on to the mail. The failed mail is logged too,
    // but its exception then leaves PostingPass.
    EXPECT_TRUE(
        EventLog().contains(QStringLiteral("FTP-Log:\r\n--------\r\n\r\nFTP: \"\" is no server name")))
        << EventLog().toStdString();
    EXPECT_TRUE(EventLog().contains(
        QStringLiteral("SMTP-Service\r\n============\r\nMail: no recipient address is given\r\n")))
        << EventLog().toStdString();
    // The DNS services have their turn after the mail, so the exception reaches the caller before
    // dyndns.org is sent.
    EXPECT_TRUE(Requests().isEmpty());

    // Has to come before the two replacements below, since they are part of the state it resets.
    TUnitState<PostingPassState>::Reset();
    StatusCycleUnit().WanIP = QStringLiteral("198.51.100.5");
    // Stands in for the upload: it fills the log text and reports success, so FTP gets the new IP
    // on record even though the mail fails later in the same pass.
    PostingPassUnit().UploadIpPage = [](const QString& ip, QString& log) {
        log = QStringLiteral("FTP-Upload:\r\n===========\r\n") + ip + QStringLiteral(" up\r\n\r\n");
        return true;
    };
    // Leaves one status line before it throws. That line must still reach the event log, so the
    // block is written on the way out of a failed mail as well.
    PostingPassUnit().SendIt = [](const QString&, QStringList& status) -> bool {
        status << QStringLiteral("Connecting");
        throw std::runtime_error("mail server unreachable");
    };
    EXPECT_THROW(PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow()),
                 std::runtime_error);
    EXPECT_EQ(Value(QStringLiteral("FTP"), QStringLiteral("LastUpdated")), QStringLiteral("198.51.100.5"));
    EXPECT_EQ(Value(QStringLiteral("SMTP"), QStringLiteral("LastUpdated")), QStringLiteral("new"));
    const QString log = EventLog();
    EXPECT_TRUE(
        log.contains(QStringLiteral("198.51.100.5 up\r\n\r\nSMTP-Service\r\n============\r\nConnecting\r\n")))
        << log.toStdString();
    EXPECT_TRUE(Requests().isEmpty()); // dyndns.org waits for the next pass
}

// ---- User DNS services and scripts ----

class UserPostingTest : public PostingPassTest {
protected:
    // What a user service or script does stands in a section of this file, while whether it is
    // active, its login and its LastUpdated stand in a registry key of the same name. A test needs
    // both halves for an entry to run.
    TIniFile ini{ProgramPathWithExt(QStringLiteral(".ini"))};

    static void Profile(const QString& section, bool active, const QString& user = {},
                        const QString& password = {}, const char* keyName = "ProfileKey") {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProduct + section, true));
        reg.WriteBool(QStringLiteral("Active"), active);
        reg.WriteString(QStringLiteral("Hostname"), QStringLiteral("me.example.org"));
        reg.WriteString(QStringLiteral("Username"), user);
        // The comparison goes by content, through QByteArray, because two equal literals need not
        // share one address. User DNS services have their password scrambled with ServiceKey,
        // scripts with ProfileKey.
        const char* key = QByteArray(keyName) == "ServiceKey" ? settings::ServiceKey : settings::ProfileKey;
        reg.WriteString(QStringLiteral("Password"), ScrambleText(password, 1, QString::fromLatin1(key)));
    }
};

TEST_F(UserPostingTest, UserDnsServicesInFileOrder) {
    const QString base = QStringLiteral("http://") + ddns->address();
    // "Second" is written before "First", so the order of requests below can come only from the
    // file and not from sorting the names.
    ini.WriteString(QStringLiteral("FreeDNS-Second"), QStringLiteral("NormalService"),
                    base + QStringLiteral("/two?u=[un]&p=[pw]&hostname=[id]&ip=[ip]"));
    // Placeholders match in any case, and the IP is put in once: "[IP]" is filled and the later
    // "[ip]" is sent as it stands.
    ini.WriteString(QStringLiteral("FreeDNS-First"), QStringLiteral("NormalService"),
                    base + QStringLiteral("/one?hostname=[ID]&ip=[IP]&again=[ip]"));
    // Not a web address, so this service cannot be posted. It must cause a box of its own without
    // spoiling the other two.
    ini.WriteString(QStringLiteral("FreeDNS-Gopher"), QStringLiteral("NormalService"),
                    QStringLiteral("gopher://x/[ip]"));
    Profile(QStringLiteral("FreeDNS-Second"), true, QStringLiteral("u"), QStringLiteral("p w"), "ServiceKey");
    Profile(QStringLiteral("FreeDNS-First"), true);
    Profile(QStringLiteral("FreeDNS-Gopher"), true);
    frmSettings::Unit().Settings.PauseOnErrors = true;

    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());

    const QList<QJsonObject> r = Requests();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(Get(r[0], "line"), QStringLiteral("GET /two?u=u&p=p%20w&hostname=me.example.org&ip=") + kIP +
                                     QStringLiteral(" HTTP/1.1"));
    EXPECT_EQ(Get(r[1], "query"),
              QStringLiteral("hostname=me.example.org&ip=") + kIP + QStringLiteral("&again=[ip]"));
    EXPECT_EQ(Value(QStringLiteral("FreeDNS-First"), QStringLiteral("LastUpdated")), kIP);
    // Not even "new" is written for a service whose address is refused.
    EXPECT_EQ(Value(QStringLiteral("FreeDNS-Gopher"), QStringLiteral("LastUpdated")),
              QStringLiteral("<missing>"));
    ASSERT_EQ(ui.shown.size(), 1U);
    // The title is the section name without "FreeDNS-".
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("\"Gopher\" - DNS-Service error!"));
    EXPECT_TRUE(
        EventLog().contains(QStringLiteral("Second (DNS-Service):\r\n=====================\r\ngood ") + kIP));
}

// A failed post's block says what failed, built-in or user service, without the password.
TEST_F(UserPostingTest, AFailedPostsBlockSaysWhatFailed) {
    quint16 closed = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // Listening gives a port that was free, and the server closes at the end of the block. A
        // connection to that port is then refused at once.
        closed = server.serverPort();
    }
    const QString refused = QStringLiteral("http://127.0.0.1:") + QString::number(closed);
    // Puts the password into the query as well as the login, so that the search of the log further
    // down covers its encoded form too.
    const QString nic = QStringLiteral("/nic/update?hostname=[id]&myip=[ip]&pw=[pw]");
    struct Case {
        bool userService;
        bool reachable;
        const char* answer;
        const char* header;
        const char* told; // in the block, after the rule
    } cases[] = {
        {false, false, "good", "DynDNS.org:", "Failed to connect"},
        {false, true, "silence", "DynDNS.org:", "timed out"},
        {false, true, "911", "DynDNS.org:", "911"},
        {true, false, "good", "Mine (DNS-Service):", "Failed to connect"},
        {true, true, "silence", "Mine (DNS-Service):", "timed out"},
    };
    RequestExecutorUnit().TimeoutMs = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " " + c.answer + (c.reachable ? "" : " refused"));
        // Each row starts from nothing. A failure record left in the key would hold back the same
        // IP in the next row, and a log left over could satisfy its search.
        TUnitState<PostingPassState>::Reset();
        QFile::remove(EventLogPath());
        TRegistry().DeleteKey(kProduct + QStringLiteral("dyndns.org"));
        TRegistry().DeleteKey(kProduct + QStringLiteral("FreeDNS-Mine"));
        ini.EraseSection(QStringLiteral("FreeDNS-Mine"));
        Answers(QByteArray(R"({"*":")") + c.answer + "\"}");
        const QString base = c.reachable ? QStringLiteral("http://") + ddns->address() : refused;
        if (c.userService) {
            ini.WriteString(QStringLiteral("FreeDNS-Mine"), QStringLiteral("NormalService"),
                            base + QStringLiteral("/u?ip=[ip]&p=[pw]"));
            Profile(QStringLiteral("FreeDNS-Mine"), true, QStringLiteral("john"), QStringLiteral("se&cr et"),
                    "ServiceKey");
        } else {
            ServiceTemplatesUnit().Of(ptDynDNSOrg).Normal =
                base.left(7) + QStringLiteral("[un]:[pw]@") + base.mid(7) + nic;
            Service(QStringLiteral("dyndns.org"), QStringLiteral("org.example.org"));
        }

        PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());

        const QString log = EventLog();
        const QString header = QString::fromLatin1(c.header);
        // Searching for header and rule together finds the start of a block and not a mention of
        // the name elsewhere.
        const qsizetype at = log.indexOf(header + QStringLiteral("\r\n") + QString(header.size(), u'=') +
                                         QStringLiteral("\r\n"));
        ASSERT_GE(at, 0) << log.toStdString();
        // Skips header, line end, rule and line end. For "DynDNS.org:" with its 11 characters that
        // is 2 * 11 + 4 = 26.
        const QString block = log.mid(at + 2 * header.size() + 4);
        // Only the part up to the first blank line is searched, so the reason has to stand in the
        // answer's place and not somewhere later in the log.
        EXPECT_TRUE(block.section(QStringLiteral("\r\n\r\n"), 0, 0).contains(QLatin1String(c.told)))
            << log.toStdString();
        // A refused connection and a timeout start the pause just as an answer of "911" does.
        EXPECT_TRUE(block.contains(QStringLiteral("The IP is held back after a failed post")))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("se&cr et")) || log.contains(QStringLiteral("se%26cr%20et")))
            << log.toStdString();
    }
}

TEST_F(UserPostingTest, ScriptsReachTheirPeers) {
    ScriptedTelnetPeer telnet(0, {});
    ASSERT_TRUE(telnet.listening());
    // The pass is sent to the peer by this setting; the port "80" that the telnet script has in
    // its section plays no part.
    RequestExecutorUnit().TelnetPort = telnet.port();
    const QString ftpLog = env.path(QStringLiteral("ftp.log"));
    // The folder is made before the peer that serves it starts.
    QDir().mkpath(env.path(QStringLiteral("ftp-root")));
    // The password holds the text of a placeholder on purpose: it must be used as it is, neither
    // filled again nor shown in the log.
    PeerProcess ftp(QStringLiteral(KX_PYTHON3),
                    {QStringLiteral(KX_FTP_PEER), QStringLiteral("--root"),
                     env.path(QStringLiteral("ftp-root")), QStringLiteral("--user"),
                     QStringLiteral("ftpuser"), QStringLiteral("--password"), QStringLiteral("ftp[pw]"),
                     QStringLiteral("--log"), ftpLog});
    const QString textFile = env.path(QStringLiteral("ip.txt"));
    const QString argsFile = env.path(QStringLiteral("args.txt"));
    // Writes each argument followed by "|", so the file shows where one argument ends and the next
    // begins.
    const QString program = env.writeFile(
        QStringLiteral("bin/record"),
        (QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '") + argsFile + QStringLiteral("'\n")).toUtf8());
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The protocol number picks the way a script runs: 0 sends web requests, 1 telnet, 2 FTP
    // commands, 3 writes a text file and 4 starts a program. Host is the target for the first
    // three, the file's path for 3 and the whole call for 4.
    const auto script = [&](const QString& title, int protocol, const QString& host, const QString& port,
                            const QStringList& lines) {
        const QString section = QStringLiteral("Script-") + title;
        ini.WriteInteger(section, QStringLiteral("Protocol"), protocol);
        ini.WriteString(section, QStringLiteral("Host"), host);
        ini.WriteString(section, QStringLiteral("Port"), port);
        // Lines are numbered from 0 without a gap.
        for (int i = 0; i < lines.size(); ++i)
            ini.WriteString(section, QStringLiteral("Line-") + QString::number(i), lines[i]);
    };
    script(QStringLiteral("Web"), 0, QStringLiteral("127.0.0.1"), QString::number(ddns->port()),
           {QStringLiteral("set?hostname=a&ip=[ip]"), QStringLiteral("set?hostname=b&u=[un]")});
    // Comes after a gap in the numbers, so it must not be sent; the count of two requests below
    // proves it.
    ini.WriteString(QStringLiteral("Script-Web"), QStringLiteral("line-9"), QStringLiteral("never"));
    // "[13]" in the line means a carriage return, but "[1]" in the password "t[1]p" must stay
    // text. This is what the CharCodes form is for.
    script(QStringLiteral("Tel"), 1, QStringLiteral("127.0.0.1"), QStringLiteral("80"),
           {QStringLiteral("[pw][13]ip [ip]")});
    script(QStringLiteral("Ftp"), 2, QStringLiteral("127.0.0.1"), QString::number(ftp.port()),
           {QStringLiteral("SITE HELP [ip]")});
    script(QStringLiteral("File"), 3, textFile, QString(),
           {QStringLiteral("ip=[ip]"), QStringLiteral("end")});
    // Only the first IP placeholder is filled here as well, so the program must see "[IP]" as its
    // third argument.
    script(QStringLiteral("Run"), 4, program + QStringLiteral(" --ip [ip] [IP]"), QString(), {});
    Profile(QStringLiteral("Script-Web"), true, QStringLiteral("web user"), {});
    Profile(QStringLiteral("Script-Tel"), true, {}, QStringLiteral("t[1]p"));
    Profile(QStringLiteral("Script-Ftp"), true, QStringLiteral("ftpuser"), QStringLiteral("ftp[pw]"));
    Profile(QStringLiteral("Script-File"), true);
    Profile(QStringLiteral("Script-Run"), false); // inactive, but forced from the menu
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProduct + QStringLiteral("Script-Run"), false));
    // This mark makes the pass run the script although its Active value is false.
    reg.WriteString(QStringLiteral("LastUpdated"), QStringLiteral("forced"));
    StatusCycleUnit().StatusPage = QStringLiteral("pppoe:down"); // scripts do not look at the offline marker

    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());

    const QList<QJsonObject> r = Requests();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(Get(r[0], "line"),
              QStringLiteral("GET /set?hostname=a&ip=") + kIP + QStringLiteral(" HTTP/1.1"));
    EXPECT_EQ(Get(r[1], "query"), QStringLiteral("hostname=b&u=web%20user"));
    // The user name also goes out as the login, in its original form, while the query has it
    // encoded.
    EXPECT_EQ(Get(r[1], "user"), QStringLiteral("web user"));

    // The pass may be back before the peer has read everything, so the test waits for the end of
    // the line, for 5 seconds at most.
    ASSERT_TRUE(ScriptedTelnetPeer::waitFor([&] { return telnet.received(0).contains('\n'); }, 5000));
    EXPECT_EQ(ScriptedTelnetPeer::Data(telnet.received(0)),
              QByteArray("t[1]p\rip ") + kIP.toLatin1() + "\r\n");
    QFile ftpCommands(ftpLog);
    ASSERT_TRUE(ftpCommands.open(QIODevice::ReadOnly));
    const QByteArray commands = ftpCommands.readAll();
    EXPECT_TRUE(commands.contains("USER ftpuser")) << commands.toStdString();
    EXPECT_TRUE(commands.contains("SITE HELP " + kIP.toLatin1())) << commands.toStdString();

    EXPECT_EQ(TempEnv::readFile(textFile), QByteArray("ip=") + kIP.toLatin1() + "\nend\n");
    // The program runs on its own after the pass. The size is checked too, because the shell
    // creates the file empty before printf fills it.
    ASSERT_TRUE(ScriptedTelnetPeer::waitFor(
        [&] { return QFile::exists(argsFile) && QFileInfo(argsFile).size() > 0; }, 5000));
    EXPECT_EQ(TempEnv::readFile(argsFile), QByteArray("--ip|") + kIP.toLatin1() + "|[IP]|");

    for (const char* s : {"Script-Web", "Script-Tel", "Script-Ftp", "Script-File", "Script-Run"})
        EXPECT_EQ(Value(QString::fromLatin1(s), QStringLiteral("LastUpdated")), kIP) << s;
    const QString log = EventLog();
    EXPECT_TRUE(log.contains(QStringLiteral("File (Script):\r\n==============\r\n\r\nFile: ") + textFile +
                             QStringLiteral(" (ready)\r\n\r\n\r\n")))
        << log.toStdString();
    // The command is logged as it was run, with the IP filled in.
    EXPECT_TRUE(log.contains(QStringLiteral("Command: ") + program + QStringLiteral(" --ip ") + kIP))
        << log.toStdString();
    // Both scripts sent these passwords, so their lines must be reported without them.
    EXPECT_FALSE(log.contains(QStringLiteral("t[1]p"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("ftp[pw]"))) << log.toStdString();

    // The inactive script ran once; the next IP leaves it idle.
    StatusCycleUnit().WanIP = QStringLiteral("198.51.100.8");
    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());
    // The first run replaced "forced" by the IP, which used up the order. It still shows that
    // older IP, so the script did not run for the new one.
    EXPECT_EQ(Value(QStringLiteral("Script-Run"), QStringLiteral("LastUpdated")), kIP);
}

// An HTTP script whose line got an error status has not run; a text file that may be written in
// a folder that may not is written in place.
TEST_F(UserPostingTest, AnErrorStatusFailsAScriptAndAFileInALockedFolderIsWrittenInPlace) {
    Answers(R"({"broken":"html-error","fine":"good"})");
    const auto script = [this](const QString& title, int protocol, const QString& host, const QString& line) {
        const QString section = QStringLiteral("Script-") + title;
        ini.WriteInteger(section, QStringLiteral("Protocol"), protocol);
        ini.WriteString(section, QStringLiteral("Host"), host);
        ini.WriteString(section, QStringLiteral("Port"), QString::number(ddns->port()));
        ini.WriteString(section, QStringLiteral("Line-0"), line);
        Profile(section, true);
    };
    script(QStringLiteral("Fine"), 0, QStringLiteral("127.0.0.1"), QStringLiteral("set?hostname=fine"));
    script(QStringLiteral("Broken"), 0, QStringLiteral("127.0.0.1"), QStringLiteral("set?hostname=broken"));
    // The first line succeeds and the second gets the error status. One failed line is enough for
    // the script not to be recorded.
    script(QStringLiteral("Half"), 0, QStringLiteral("127.0.0.1"), QStringLiteral("set?hostname=fine"));
    ini.WriteString(QStringLiteral("Script-Half"), QStringLiteral("Line-1"),
                    QStringLiteral("set?hostname=broken"));
    // Nobody, root included, may make a file in /proc/self; the thread name there may be written.
    const QByteArray name = TempEnv::readFile(QStringLiteral("/proc/self/comm"));
    // The text is "kx-" plus kIP, 14 characters, which fits the 15 that Linux keeps of a thread
    // name; a longer one would be cut and fail the comparison.
    script(QStringLiteral("Comm"), 3, QStringLiteral("/proc/self/comm"), QStringLiteral("kx-[ip]"));

    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());

    // Read before the old name is restored, and compared later.
    const QByteArray written = TempEnv::readFile(QStringLiteral("/proc/self/comm"));
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (comm.open(QIODevice::WriteOnly))
        comm.write(name);
    // One request each from Fine and Broken and two from Half.
    EXPECT_EQ(Requests().size(), 4);
    EXPECT_EQ(Value(QStringLiteral("Script-Fine"), QStringLiteral("LastUpdated")), kIP);
    EXPECT_EQ(Value(QStringLiteral("Script-Broken"), QStringLiteral("LastUpdated")),
              QStringLiteral("<missing>"));
    EXPECT_EQ(Value(QStringLiteral("Script-Half"), QStringLiteral("LastUpdated")),
              QStringLiteral("<missing>"));
    // Reading the name back gives a newline at its end, hence the trimming.
    EXPECT_EQ(written.trimmed(), QByteArray("kx-") + kIP.toLatin1());
    EXPECT_EQ(Value(QStringLiteral("Script-Comm"), QStringLiteral("LastUpdated")), kIP);
}

TEST_F(UserPostingTest, FailingScriptRequestEndsTheScriptStep) {
    // The refused connection makes the telnet script fail with an error, not just with a bad
    // answer.
    RequestExecutorUnit().TelnetPort = 1; // nothing listens there
    RequestExecutorUnit().ConnectTimeoutMs = 1000;
    ini.WriteInteger(QStringLiteral("Script-Dead"), QStringLiteral("Protocol"), 1);
    ini.WriteString(QStringLiteral("Script-Dead"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    ini.WriteString(QStringLiteral("Script-Dead"), QStringLiteral("Line-0"), QStringLiteral("x"));
    // Stands after the failing script in the file and would write a text file. That file must not
    // appear, since the error ends the step for all scripts that follow.
    ini.WriteInteger(QStringLiteral("Script-Later"), QStringLiteral("Protocol"), 3);
    ini.WriteString(QStringLiteral("Script-Later"), QStringLiteral("Host"),
                    env.path(QStringLiteral("later.txt")));
    Profile(QStringLiteral("Script-Dead"), true);
    Profile(QStringLiteral("Script-Later"), true);
    frmSettings::Unit().Settings.PauseOnErrors = true;

    PostingPass(0, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage, PostingSettingsNow());

    // One box for the whole step: its text names no script, and the second script adds none.
    ASSERT_EQ(ui.shown.size(), 1U);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Error in Script-Service!"));
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("later.txt"))));
    EXPECT_EQ(Value(QStringLiteral("Script-Dead"), QStringLiteral("LastUpdated")),
              QStringLiteral("<missing>"));
}

} // namespace
} // namespace kx::test
