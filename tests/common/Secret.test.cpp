// The one masker: the given secrets in every form they travel in, and the credentials of URLs.

#include "common/Secret.h"

#include <QDebug>

#include <sstream>

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(MaskSecrets, SecretsInEachFormAndUrlCredentials) {
    const QString special = QStringLiteral("p&ss w\u00f6rd\u20ac");
    const QString base64 = QString::fromLatin1(special.toUtf8().toBase64());
    const struct {
        const char* name;
        QString text;
        QStringList secrets;
        QString masked;
    } cases[] = {
        {"as written",
         QStringLiteral("pw=") + special + QStringLiteral(";"),
         {special},
         QStringLiteral("pw=[pw];")},
        {"percent-encoded",
         QStringLiteral("GET /set?pw=p%26ss%20w%C3%B6rd%E2%82%AC HTTP/1.1"),
         {special},
         QStringLiteral("GET /set?pw=[pw] HTTP/1.1")},
        {"base64 as AUTH LOGIN sends it",
         base64 + QStringLiteral("\r\n235 OK"),
         {special},
         QStringLiteral("[pw]\r\n235 OK")},
        {"every occurrence",
         QStringLiteral("ab-ab-ab"),
         {QStringLiteral("ab")},
         QStringLiteral("[pw]-[pw]-[pw]")},
        {"an empty secret masks nothing", QStringLiteral("a b"), {QString()}, QStringLiteral("a b")},
        // A secret inside a longer one must not leave the rest of the longer one visible.
        {"the longer secret first",
         QStringLiteral("admin admin123"),
         {QStringLiteral("admin"), QStringLiteral("admin123")},
         QStringLiteral("[pw] [pw]")},
        // A mask put in is not searched again.
        {"no secret inside a mask",
         QStringLiteral("x-admin"),
         {QStringLiteral("admin"), QStringLiteral("w")},
         QStringLiteral("x-[pw]")},

        {"user and password of a URL",
         QStringLiteral("URL=http://admin:geheim@192.168.0.1:80/status.htm"),
         {},
         QStringLiteral("URL=http://[pw]@192.168.0.1:80/status.htm")},
        {"a user alone",
         QStringLiteral("ftp://anonymous@ftp.example.org/pub"),
         {},
         QStringLiteral("ftp://[pw]@ftp.example.org/pub")},
        {"any scheme, any case",
         QStringLiteral("HTTPS://u:p@h and telnet://x@y"),
         {},
         QStringLiteral("HTTPS://[pw]@h and telnet://[pw]@y")},
        {"up to the last @ of the authority",
         QStringLiteral("http://%20:pa@ss@10.0.0.1/x"),
         {},
         QStringLiteral("http://[pw]@10.0.0.1/x")},
        {"an @ in the path is no credential",
         QStringLiteral("http://host/user@x/y@z"),
         {},
         QStringLiteral("http://host/user@x/y@z")},
        {"nor in the query or fragment",
         QStringLiteral("http://host?to=me@x.org http://h#a@b"),
         {},
         QStringLiteral("http://host?to=me@x.org http://h#a@b")},
        {"a blank or a quote ends the URL",
         QStringLiteral("<a href='http://host'>me@x.org</a> http://h me@x"),
         {},
         QStringLiteral("<a href='http://host'>me@x.org</a> http://h me@x")},
        {"a mail address is no URL",
         QStringLiteral("MAIL FROM:<user@example.org>"),
         {},
         QStringLiteral("MAIL FROM:<user@example.org>")},
        {"an empty user stays", QStringLiteral("http://@host/"), {}, QStringLiteral("http://@host/")},
        {"masked text stays as it is",
         QStringLiteral("http://[pw]@host/"),
         {},
         QStringLiteral("http://[pw]@host/")},
        // The secrets go first: the "/" of this password would end the authority early.
        {"a password with a slash in a URL",
         QStringLiteral("http://admin:p/w@host/s.htm"),
         {QStringLiteral("p/w")},
         QStringLiteral("http://[pw]@host/s.htm")},
    };
    for (const auto& c : cases) {
        QList<TSecret> secrets;
        for (const QString& s : c.secrets)
            secrets << TSecret(s);
        EXPECT_EQ(MaskSecrets(c.text, secrets), c.masked) << c.name;
    }
}

TEST(MaskSecrets, SecretValueNames) {
    for (const char* name :
         {"LanUsername", "lanusername_BACKUP", "LanPassword", "LanPassword_backup", "Password"})
        EXPECT_TRUE(IsSecretValueName(QLatin1String(name))) << name;
    for (const char* name : {"LanIP", "LanIP_backup", "Username", "Account", "LanUsernames", ""})
        EXPECT_FALSE(IsSecretValueName(QLatin1String(name))) << name;
    // The router's user names are stored as they are, passwords scrambled.
    EXPECT_FALSE(IsPasswordValueName(QStringLiteral("LanUsername")));
    EXPECT_TRUE(IsPasswordValueName(QStringLiteral("lanpassword")));
}

TEST(MaskSecrets, ASecretPrintsAsTheMask) {
    const TSecret secret(QStringLiteral("geheim"));
    std::ostringstream printed;
    PrintTo(secret, &printed);
    QString debug;
    QDebug(&debug) << secret;
    for (const QString& shown : {QString::fromStdString(printed.str()), debug}) {
        EXPECT_FALSE(shown.contains(QStringLiteral("geheim"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(kSecretMask)) << shown.toStdString();
    }
    EXPECT_EQ(TSecret().Shown(), QString());
}

} // namespace
} // namespace kx
