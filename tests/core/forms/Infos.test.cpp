// The Info window's router lines follow the program ini and hide what is no real address, its
// links go through the maker's redirect when there is one, and "more" is there only with the IP
// configuration program.

#include "monitor/core/forms/Infos.h"

#include "common/InstallSettings.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/forms/MakerLinks.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class InfosLogic : public ::testing::Test {
protected:
    FreshUnits fresh;
    TempEnv env;
};

TEST_F(InfosLogic, RouterLinesFromTheProgramIni) {
    const QString maker = QString::fromLatin1(settings::MakerWebSite);
    const bool makerReal = IsRealContact(maker);
    struct Case {
        const char* router; // the [Router] section's lines
        const char* title;
        const char* hint;
        QString routerLink;
        bool routerLinkVisible;
        bool logoVisible;
    };
    const Case cases[] = {
        {"Brand=Orvanta\r\nDomain=http://www.orvanta.de\r\nHint=Orvanta is a mark.\r\n", "Orvanta - Monitor",
         "Orvanta is a mark.", QStringLiteral("http://www.orvanta.de"), true, true},
        // A router maker's placeholder is not shown.
        {"Domain=http://www.orvanta.example\r\n", "Verlane - Monitor", "Verlane is a trademark of its owner.",
         QStringLiteral("http://www.orvanta.example"), false, true},
        // No router maker: the line names the program maker, and the maker's own line goes.
        {"Brand=Quistra\r\nDomain=NIC\r\n", "Quistra - Monitor", "Verlane is a trademark of its owner.",
         maker, makerReal, false},
        {"Domain=\r\n", "Verlane - Monitor", "Verlane is a trademark of its owner.", maker, makerReal, false},
        // Missing keys: the default maker and hint, the title as it was.
        {"", "Verlane - Monitor", "Verlane is a trademark of its owner.",
         QStringLiteral("http://www.verlane.com"), true, true},
    };
    for (const Case& c : cases) {
        env.writeFile(QStringLiteral("program/Kestrix.ini"), QByteArray("[Router]\r\n") + c.router);
        TInfosFields f = OpenInfos();
        RefreshInfos(f);
        EXPECT_EQ(f.Title, QString::fromLatin1(c.title)) << c.router;
        EXPECT_EQ(f.Hint, QString::fromLatin1(c.hint)) << c.router;
        EXPECT_EQ(f.RouterLink, c.routerLink) << c.router;
        EXPECT_EQ(f.RouterLinkVisible, c.routerLinkVisible) << c.router;
        EXPECT_EQ(f.LogoVisible, c.logoVisible) << c.router;
        EXPECT_EQ(f.MakerLinkVisible, c.logoVisible && makerReal) << c.router;
        EXPECT_EQ(f.MakerLink, maker);
        EXPECT_EQ(frmInfos::Unit().RouterHint, f.Hint);
    }
    // A title once shown stays when the brand goes away.
    TInfosFields f = OpenInfos();
    f.Title = QStringLiteral("Orvanta - Monitor");
    RefreshInfos(f);
    EXPECT_EQ(f.Title, QStringLiteral("Orvanta - Monitor"));
}

TEST_F(InfosLogic, MoreOnlyWithTheIpConfigurationProgram) {
    EXPECT_FALSE(OpenInfos().MoreVisible);
    const QString program = env.writeFile(QStringLiteral("program/kx-ipconfig"), "#!/bin/sh\n");
    EXPECT_FALSE(OpenInfos().MoreVisible); // not executable
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(OpenInfos().MoreVisible);
}

TEST(MakerLinks, RealContacts) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"  ", false},
        {"info@kestrix.example", false},
        {"https://forum.kestrix.example", false},
        {"www.KESTRIX.Example.", false},
        {"https://www.kestrix.example/redir/prog.php4?url=x", false},
        {"someone@mail.invalid", false},
        {"http://www.example.com/", false},
        {"+49 900 000000", false},
        {"+49900000000", false},
        {"https://www.dtdns.com/", true},
        {"info@verlane.com", true},
        {"+49 30 1234567", true},
        // Only the reserved names themselves, not names that merely end like them.
        {"https://www.notexample.com/", true},
        {"https://example.community/", true},
        {"http://192.168.0.1", true},
    };
    for (const auto& [contact, real] : cases)
        EXPECT_EQ(IsRealContact(QString::fromLatin1(contact)), real) << contact;
}

TEST_F(InfosLogic, LinksGoThroughARealRedirectElseStraightOrToTheHelpPage) {
    const QString target = QStringLiteral("http://www.orvanta.de/a?b=1&c=#d");
    const QUrl redirected = LinkThrough(QStringLiteral("https://www.verlane.com"), target);
    EXPECT_EQ(redirected.toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.verlane.com/redir/prog.php4?url=") +
                  QStringLiteral("http%3A%2F%2Fwww.orvanta.de%2Fa%3Fb%3D1%26c%3D%23d"));
    EXPECT_EQ(QUrlQuery(redirected).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), target);

    const QUrl help = QUrl::fromLocalFile(env.programFolder() + QStringLiteral("hlp_index_e.html"));
    for (const char* redirect : {"https://www.kestrix.example", ""}) {
        EXPECT_EQ(LinkThrough(QString::fromLatin1(redirect), QStringLiteral("www.dtdns.com")),
                  QUrl(QStringLiteral("http://www.dtdns.com")))
            << redirect;
        EXPECT_EQ(LinkThrough(QString::fromLatin1(redirect), QStringLiteral("https://www.kestrix.example")),
                  help)
            << redirect;
    }
    EXPECT_EQ(LinkThrough(QStringLiteral("https://www.verlane.com"), QString()), help);
    // The shipped maker site is a placeholder: its own links open the help page.
    EXPECT_EQ(MakerRedirectLink(QString::fromLatin1(settings::MakerWebSite)), help);
}

TEST_F(InfosLogic, TheMailHasItsSubjectAndNoPlaceholderAddress) {
    const QUrl mail = InfosMailTarget();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), RealContact(settings::MakerMailAddress));
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject")), QStringLiteral("Quorvex"));
    const TInfosFields f = OpenInfos();
    EXPECT_FALSE(f.MailLinkVisible);
}

} // namespace
} // namespace kx::test
