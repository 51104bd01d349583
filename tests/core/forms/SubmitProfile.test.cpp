// The profile submission against the scripted HTTP peer: what reaches the maker, which address is
// used and kept, and what the user is shown.

#include "monitor/core/forms/SubmitProfile.h"

#include "common/LanguageText.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/core/ExecutorFixture.h"
#include "tests/support/PeerProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace kx {
namespace {

// The doubled backslashes put the two characters backslash and n into the text, which is why the
// request below shows %5Cn and not an encoded line break.
const QString kText = QStringLiteral("\\n[FreeDNS-My DNS]\\nNormalService=http://x.example/u?ip=[ip]&h=[id]");
const QString kSent = QStringLiteral("DynDNS-Profile send");

class SubmitProfileTest : public test::ExecutorFixture {
protected:
    std::unique_ptr<test::PeerProcess> peer;

    SubmitProfileTest() {
        // The peer has to run before its address can be read and put into MakerWebAddress. LogPath
        // can be called here because env belongs to the base, which is already constructed.
        peer = std::make_unique<test::PeerProcess>(
            QStringLiteral(KX_PYTHON3),
            QStringList{QStringLiteral(KX_DDNS_PEER), QStringLiteral("--log"), LogPath(),
                        QStringLiteral("--answers"), env.path(QStringLiteral("answers.json"))});
        SubmitProfileUnit().MakerWebAddress = QStringLiteral("http://") + peer->address() + QLatin1Char('/');
    }
    QString LogPath() const { return env.path(QStringLiteral("peer.log")); }

    // Reads the log afresh on each call, one JSON object per request, so it reflects the requests
    // logged up to that moment.
    QList<QJsonObject> Requests() const { return test::ReadJsonLines(LogPath()); }

    static void StoreMail(const QString& address) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductKey), true));
        reg.WriteString(StoreName(store::RegMail), address);
    }
    static QString StoredMail() {
        TRegistry reg;
        if (!reg.OpenKey(QString::fromLatin1(ProductKey), false) ||
            !reg.ValueExists(StoreName(store::RegMail)))
            return QStringLiteral("<missing>");
        return reg.ReadString(StoreName(store::RegMail));
    }
};

TEST_F(SubmitProfileTest, SendsEncodedProfileAndShowsTheStatusLine) {
    ui.inputTexts.push_back(QStringLiteral("me+x&y@mail.example.org"));
    SubmitProfile(kText, kSent, SendCaption());

    const QList<QJsonObject> requests = Requests();
    ASSERT_EQ(requests.size(), 1);
    // In the profile a space becomes "+", and signs such as "\", "[", "/" and "&" become percent
    // codes. In the address "+" and "&" are encoded as %2B and %26 but "@" stays, so the "&" in it
    // cannot start a further parameter.
    EXPECT_EQ(requests[0].value(QLatin1String("line")).toString(),
              QStringLiteral(
                  "GET /download/sendini.php?Ini=%5Cn%5BFreeDNS-My+DNS%5D%5CnNormalService%3Dhttp%3A%2F%2F"
                  "x.example%2Fu%3Fip%3D%5Bip%5D%26h%3D%5Bid%5D&Mail=me%2Bx%26y@mail.example.org HTTP/1.1"));
    EXPECT_EQ(requests[0].value(QLatin1String("user_agent")).toString(),
              QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    EXPECT_EQ(requests[0].value(QLatin1String("accept")).toString(), QStringLiteral("text/html, */*"));

    ASSERT_EQ(ui.inputPrompts.size(), 1);
    EXPECT_EQ(ui.inputPrompts[0], QStringLiteral("Send to \"Dasquo\": Please insert your e-mail address:"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].plainBox);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Send to \"Dasquo\""));
    // The box joins the caller's text with the status line of the answer in quotes, so the wording
    // before it is the kSent passed in.
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("DynDNS-Profile send \"HTTP/1.1 200 OK\"."));
    // The first address is kept as the proposal of the next submission.
    EXPECT_EQ(StoredMail(), QStringLiteral("me+x&y@mail.example.org"));
}

TEST_F(SubmitProfileTest, StoredAddressIsProposedAndNeverReplaced) {
    StoreMail(QStringLiteral("old@example.org"));
    // Cancelled: the stored address is used.
    SubmitProfile(kText, kSent, SendCaption());
    // Another address typed: used for this submission only.
    ui.inputTexts.push_back(QStringLiteral("new@example.org"));
    // The first call had no answer queued, which counts as a cancel. This one takes the queued
    // address, and the store must still hold the old one afterwards.
    SubmitProfile(kText, kSent, SendCaption());

    const QList<QJsonObject> requests = Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0]
                    .value(QLatin1String("query"))
                    .toString()
                    .endsWith(QLatin1String("&Mail=old@example.org")));
    EXPECT_TRUE(requests[1]
                    .value(QLatin1String("query"))
                    .toString()
                    .endsWith(QLatin1String("&Mail=new@example.org")));
    EXPECT_EQ(StoredMail(), QStringLiteral("old@example.org"));
}

TEST_F(SubmitProfileTest, RefusedAddressSendsAndShowsNothing) {
    const struct {
        const char* typed;
        bool kept; // a non-empty first answer is kept, even a refused one
    } cases[] = {{"", false}, {"nobody", true}, {"first.last@localhost", true}, {"user@localhost", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.DeleteValue(StoreName(store::RegMail));
        ui.inputTexts.push_back(QString::fromUtf8(c.typed));
        SubmitProfile(kText, kSent, SendCaption());
        EXPECT_TRUE(ui.shown.empty());
        EXPECT_EQ(StoredMail(), c.kept ? QString::fromUtf8(c.typed) : QStringLiteral("<missing>"));
    }
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_FALSE(AcceptedMailAddress(QStringLiteral("a.b@example")));
    EXPECT_TRUE(AcceptedMailAddress(QStringLiteral("a@b.example")));
}

TEST_F(SubmitProfileTest, FailedRequestRaisesWithoutMessage) {
    // The peer was started with this path before the file existed; the answer now makes the
    // request fail with status 500.
    env.writeFile(QStringLiteral("answers.json"), R"({"*": "html-error"})");
    ui.inputTexts.push_back(QStringLiteral("me@example.org"));
    try {
        SubmitProfile(kText, kSent, SendCaption());
        // FAIL returns from the test instead of throwing, so the handler below does not swallow
        // it.
        FAIL() << "no error raised";
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        EXPECT_TRUE(what.contains(QLatin1String("500"))) << what.toStdString();
        // The address and the profile stay out of the error text.
        EXPECT_FALSE(what.contains(QLatin1String("me@example.org"))) << what.toStdString();
    }
    EXPECT_TRUE(ui.shown.empty());
    // The request did reach the peer, and exactly once: a failure is not followed by a second
    // attempt.
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(SubmitProfileTest, CaptionAndTextInBothLanguages) {
    // The marker stands before each line, the first one included, rather than between the lines.
    EXPECT_EQ(SubmissionText({QStringLiteral("[Script-Test]"), QStringLiteral("Port=80")}),
              QStringLiteral("\\n[Script-Test]\\nPort=80"));
    // The override has to be set before LoadLanguage fills the table; with 49 the caption comes
    // out in German.
    LanguageTextUnit().CountryCodeOverride = 49;
    LoadLanguage(Language());
    EXPECT_EQ(SendCaption(), QStringLiteral("An \"Dasquo\" senden"));
}

} // namespace
} // namespace kx
