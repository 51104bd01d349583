// The Info window's router lines follow the program ini, its links go through the maker's
// redirect, and "more" is there only with the IP configuration program.

#include "monitor/core/forms/Infos.h"

#include "common/InstallSettings.h"
#include "monitor/core/app/MakerLinks.h"
#include "monitor/core/tray/InfosState.h"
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
    struct Case {
        const char* router; // the [Router] section's lines
        const char* title;
        const char* hint;
        QString routerLink;
        bool makerLinkVisible;
    };
    const Case cases[] = {
        {"Brand=Orvanta\r\nDomain=http://www.orvanta.example\r\nHint=Orvanta is a mark.\r\n",
         "Orvanta - Monitor", "Orvanta is a mark.", QStringLiteral("http://www.orvanta.example"), true},
        // No router maker: the line names the program maker, and the maker's own line goes.
        {"Brand=Quistra\r\nDomain=NIC\r\n", "Quistra - Monitor", "Verlane is a trademark of its owner.",
         maker, false},
        {"Domain=\r\n", "Verlane - Monitor", "Verlane is a trademark of its owner.", maker, false},
        // Missing keys: the default maker and hint, the title as it was.
        {"", "Verlane - Monitor", "Verlane is a trademark of its owner.",
         QStringLiteral("http://www.verlane.com"), true},
    };
    for (const Case& c : cases) {
        env.writeFile(QStringLiteral("program/Kestrix.ini"), QByteArray("[Router]\r\n") + c.router);
        TInfosFields f = InfosFormCreate();
        InfosFormShow(f);
        EXPECT_EQ(f.Title, QString::fromLatin1(c.title)) << c.router;
        EXPECT_EQ(f.Hint, QString::fromLatin1(c.hint)) << c.router;
        EXPECT_EQ(f.RouterLink, c.routerLink) << c.router;
        EXPECT_EQ(f.MakerLinkVisible, c.makerLinkVisible) << c.router;
        EXPECT_EQ(f.MakerLink, maker);
        EXPECT_EQ(frmInfos::Unit().RouterHint, f.Hint);
    }
    // A title once shown stays when the brand goes away.
    TInfosFields f = InfosFormCreate();
    f.Title = QStringLiteral("Orvanta - Monitor");
    InfosFormShow(f);
    EXPECT_EQ(f.Title, QStringLiteral("Orvanta - Monitor"));
}

TEST_F(InfosLogic, MoreOnlyWithTheIpConfigurationProgram) {
    EXPECT_FALSE(InfosFormCreate().MoreVisible);
    const QString program = env.writeFile(QStringLiteral("program/kx-ipconfig"), "#!/bin/sh\n");
    EXPECT_FALSE(InfosFormCreate().MoreVisible); // not executable
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(InfosFormCreate().MoreVisible);
}

TEST_F(InfosLogic, LinksGoThroughTheRedirectAndTheMailHasItsSubject) {
    const QUrl link = MakerRedirectLink(QStringLiteral("http://www.orvanta.example/a?b=1&c=#d"));
    EXPECT_EQ(
        link.toString(QUrl::FullyEncoded),
        QString::fromLatin1(settings::MakerWebSite) +
            QStringLiteral("/redir/prog.php4?url=http%3A%2F%2Fwww.orvanta.example%2Fa%3Fb%3D1%26c%3D%23d"));
    EXPECT_EQ(QUrlQuery(link).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
              QStringLiteral("http://www.orvanta.example/a?b=1&c=#d"));
    const QUrl mail = InfosMailTarget();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QString::fromLatin1(settings::MakerMailAddress));
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject")), QStringLiteral("Quorvex"));
}

} // namespace
} // namespace kx::test
