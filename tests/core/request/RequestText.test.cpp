// The rules by which a request text is taken apart, as tables.

#include "monitor/core/request/RequestText.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

struct ParseCase {
    const char* text;
    const char* protocol;
    const char* host;
    const char* payload;
};

TEST(RequestText, ParseRequestText) {
    const ParseCase cases[] = {
        // The status request as the cycle sends it, with and without credentials.
        {"http://192.168.1.1:80/status.htm", "http://", "192.168.1.1:80", "status.htm~#~"},
        {"http://%20:se.cret@192.168.1.1:80/status.htm", "http://", "%20:se.cret@192.168.1.1:80",
         "status.htm~#~"},
        // An "@" in the query part is no credentials separator.
        {"http://192.168.1.1:80/cgi-bin/dial?user@isp", "http://", "192.168.1.1:80",
         "cgi-bin/dial?user@isp~#~"},
        {"https://members.example/nic/update?hostname=a&myip=1.2.3.4", "https://", "members.example",
         "nic/update?hostname=a&myip=1.2.3.4~#~"},
        // Dial pages: the router address stands before the marker.
        {"http://%20:secret@10.0.0.1:80/telnet:[pw][13]7[13]d[13]", "telnet", "%20:secret@10.0.0.1:80",
         "[pw][13]7[13]d[13]~#~"},
        {"http://10.0.0.1:80/ftp:CWD /~#~NOOP", "ftp", "10.0.0.1:80", "CWD /~#~NOOP~#~"},
        // The general form behind a marker.
        {"/ftp:john.doe:pw@ftp.example:2121/CWD /~#~", "ftp", "john.doe:pw@ftp.example:2121", "CWD /~#~~#~"},
        {"/telnet:router/ppp up[13]~#~", "telnet", "router", "ppp up[13]~#~~#~"},
        // Without a "/" there is no host.
        {"http://router", "http://", "", "router~#~"},
        {"router/status.htm", "", "", ""},
    };
    for (const ParseCase& c : cases) {
        const TRequestParts p = ParseRequestText(QString::fromUtf8(c.text));
        EXPECT_EQ(p.Protocol, QString::fromUtf8(c.protocol)) << c.text;
        EXPECT_EQ(p.Host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(p.Payload, QString::fromUtf8(c.payload)) << c.text;
    }
}

TEST(RequestText, SplitRequestLines) {
    EXPECT_EQ(SplitRequestLines(QStringLiteral("a~#~~#~c~#~")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")}));
    EXPECT_EQ(SplitRequestLines(QStringLiteral("a~#~lost")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(SplitRequestLines(QStringLiteral("~#~")), QStringList{QString()});
    EXPECT_TRUE(SplitRequestLines(QString()).isEmpty());
}

TEST(RequestText, ExpandCharCodes) {
    const QPair<const char*, QString> cases[] = {
        {"secret[13]7[13]d[13]", QStringLiteral("secret\r7\rd\r")},
        {"[]x[256]y[0]", QStringLiteral("xy")},                 // code 0 (also 256 mod 256) is removed
        {"[065][0066]", QStringLiteral("AB")},                  // leading zeros: decimal
        {"[91]13]", QStringLiteral("[13]")},                    // an inserted "[" starts no code
        {"a]b[13", QStringLiteral("a]b[13")},                   // "]" before "[", "[" without "]"
        {"[99999999999999999999999999]", QString(QChar(0xFF))}, // taken mod 256 digit by digit
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ExpandCharCodes(QString::fromUtf8(text)), expected) << text;
    for (const char* bad : {"[1a]", "[pw]", "x[ 5]", "[-1]"})
        EXPECT_THROW(ExpandCharCodes(QString::fromUtf8(bad)), EConvertError) << bad;
}

TEST(RequestText, TelnetHost) {
    const struct {
        const char* hostText;
        const char* host;
        const char* password;
    } cases[] = {
        {"%20:secret@10.0.0.1:80", "10.0.0.1", "secret"},
        {"admin:%20@10.0.0.1:80", "10.0.0.1", ""},
        {"10.0.0.1:8080", "10.0.0.1", ""},
        {"user:p%40ss@router", "router", "p@ss"}, // as UrlText encodes it
        {"user:p@ss@router", "router", "p@ss"},   // as a script writes it
    };
    for (const auto& c : cases) {
        const TTelnetTarget t = ParseTelnetHost(QString::fromUtf8(c.hostText));
        EXPECT_EQ(t.Host, QString::fromUtf8(c.host)) << c.hostText;
        EXPECT_EQ(t.Password, QString::fromUtf8(c.password)) << c.hostText;
    }
}

TEST(RequestText, FtpHost) {
    const struct {
        const char* hostText;
        const char* host;
        int port;
        const char* user;
        const char* password;
    } cases[] = {
        {"ftp.example:2121", "ftp.example", 2121, "", ""},
        {"ftp.example:21a", "ftp.example", 21, "", ""},
        {"ftp.example:", "ftp.example", 21, "", ""},
        {"ftp.example:99999", "ftp.example", 0, "", ""}, // digits, but no port: nothing to connect to
        {"ftp.example/dir:2121", "ftp.example", 21, "", ""},
        {"john.doe:se%3Acret@ftp.example:2121", "ftp.example", 2121, "john.doe", "se:cret"},
        {"justpassword@ftp.example", "ftp.example", 21, "", "justpassword"},
        {"%20:%20@ftp.example", "ftp.example", 21, "", ""},
        {"a\\b:pw@ftp.example", "ftp.example", 21, "", ""}, // such credentials are not used
    };
    for (const auto& c : cases) {
        const TFtpTarget t = ParseFtpHost(QString::fromUtf8(c.hostText));
        EXPECT_EQ(t.Host, QString::fromUtf8(c.host)) << c.hostText;
        EXPECT_EQ(t.Port, c.port) << c.hostText;
        EXPECT_EQ(t.Username, QString::fromUtf8(c.user)) << c.hostText;
        EXPECT_EQ(t.Password, QString::fromUtf8(c.password)) << c.hostText;
    }
}

TEST(RequestText, HttpCredentialsAndLines) {
    THttpTarget t =
        SplitHttpCredentials(QStringLiteral("http://"), QStringLiteral("me%40mail.example:pw@10.0.0.1:80"));
    EXPECT_TRUE(t.HasCredentials);
    EXPECT_EQ(t.Url, QStringLiteral("http://10.0.0.1:80"));
    EXPECT_EQ(t.Username, QStringLiteral("me@mail.example"));
    EXPECT_EQ(t.Password, QStringLiteral("pw"));

    t = SplitHttpCredentials(QStringLiteral("http://"), QStringLiteral("a\\b:pw@10.0.0.1"));
    EXPECT_FALSE(t.HasCredentials);
    EXPECT_FALSE(SplitHttpLine(t.Url, QStringLiteral("x")).Valid); // sent to no host formed from them

    const struct {
        const char* url;
        const char* line;
        bool valid;
        bool tls;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://10.0.0.1:8080", "status.htm?a=1", true, false, "10.0.0.1", 8080, "/status.htm?a=1"},
        {"HTTP://router", "", true, false, "router", 80, "/"},
        {"https://members.example", "nic/update", true, true, "members.example", 443, "/nic/update"},
        {"https://members.example:x", "u", true, true, "members.example", 80, "/u"}, // not a number
        {"http://", "status.htm", false, false, "", 80, "/status.htm"},
        {"http://bad host", "x", false, false, "bad host", 80, "/x"},
    };
    for (const auto& c : cases) {
        const THttpLineTarget l = SplitHttpLine(QString::fromUtf8(c.url), QString::fromUtf8(c.line));
        EXPECT_EQ(l.Valid, c.valid) << c.url;
        EXPECT_EQ(l.Tls, c.tls) << c.url;
        EXPECT_EQ(l.Host, QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(l.Port, c.port) << c.url;
        EXPECT_EQ(l.Path, QString::fromUtf8(c.path)) << c.url;
    }
    EXPECT_EQ(RequestUrl(false, QStringLiteral("h"), 80, QString::fromUtf8("/a b?x=%41#y\xC3\xA4")),
              QStringLiteral("http://h:80/a%20b?x=%41%23y%C3%A4"));
}

TEST(RequestText, PlaceholdersAndPosts) {
    // Found in any case, filled once each place, encoded, and not searched again.
    EXPECT_EQ(FillPlaceholders(QStringLiteral("login.cgi?u=[UN]&p=[pw]&q=[Pw]"), QStringLiteral("a b"),
                               QStringLiteral("p&[un]")),
              QStringLiteral("login.cgi?u=a%20b&p=p%26%5Bun%5D&q=p%26%5Bun%5D"));

    EXPECT_TRUE(IsPostTemplate(QStringLiteral("login.cgi?a=1[POST]")));
    EXPECT_FALSE(IsPostTemplate(QStringLiteral("login.cgi?a=1[post]x")));
    TPostTemplate p = SplitPostTemplate(QStringLiteral("login.cgi?username=admin&password=p%26ss[post]"));
    EXPECT_EQ(p.Path, QStringLiteral("login.cgi"));
    EXPECT_EQ(p.Fields, QStringLiteral("username=admin&password=p%26ss"));
    p = SplitPostTemplate(QStringLiteral("logout.cgi[Post]"));
    EXPECT_EQ(p.Path, QStringLiteral("logout.cgi"));
    EXPECT_TRUE(p.Fields.isEmpty());

    const auto fields = FormFields(QStringLiteral("username=admin&flag&password=p%26ss=x&=v"));
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0], qMakePair(QStringLiteral("username"), QStringLiteral("admin")));
    EXPECT_EQ(fields[1], qMakePair(QStringLiteral("password"), QStringLiteral("p&ss=x")));
    EXPECT_EQ(fields[2], qMakePair(QString(), QStringLiteral("v")));
}

} // namespace
} // namespace kx
