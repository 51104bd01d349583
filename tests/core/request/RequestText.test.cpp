// The rules by which a request text is taken apart, as tables.

#include "monitor/core/request/RequestText.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>

namespace kx {
namespace {

struct ReadCase {
    const char* text;
    TRoad road;
    const char* host;
    int port;
    QStringList lines;
    const char* user = "";
    const char* password = "";
};

QStringList L(std::initializer_list<const char*> lines) {
    QStringList list;
    for (const char* line : lines)
        list << QString::fromUtf8(line);
    return list;
}

// The one reader: road and host come from the text's start, credentials from before the host,
// and nothing after the first "/" changes either.
TEST(RequestText, ReadRequestText) {
    const ReadCase cases[] = {
        // The status request as the cycle wrote it, with and without credentials.
        {"http://192.168.1.1:80/status.htm", TRoad::Http, "192.168.1.1", 80, L({"/status.htm"})},
        {"http://%20:se.cret@192.168.1.1:80/status.htm", TRoad::Http, "192.168.1.1", 80, L({"/status.htm"}),
         "", "se.cret"},
        {"https://me%40mail.example:p%26w@members.example/nic/update?hostname=a&myip=1.2.3.4", TRoad::Https,
         "members.example", 0, L({"/nic/update?hostname=a&myip=1.2.3.4"}), "me@mail.example", "p&w"},
        // The scheme in any case; a port that is no number leaves the road's own.
        {"HTTP://Members.Example/u", TRoad::Http, "Members.Example", 0, L({"/u"})},
        {"hTTpS://members.example:x/u", TRoad::Https, "members.example", 0, L({"/u"})},
        {"http://router", TRoad::Http, "router", 0, L({"/"})},
        // An "@" in the query part is no credentials separator.
        {"http://192.168.1.1:80/cgi-bin/dial?user@isp", TRoad::Http, "192.168.1.1", 80,
         L({"/cgi-bin/dial?user@isp"})},
        // Dial pages: the road directly after the router's address; telnet always uses its own port.
        {"http://%20:secret@10.0.0.1:80/telnet:[pw][13]7[13]d[13]", TRoad::Telnet, "10.0.0.1", 0,
         L({"[pw][13]7[13]d[13]"}), "", "secret"},
        {"http://10.0.0.1:80/ftp:CWD /~#~NOOP", TRoad::Ftp, "10.0.0.1", 80, L({"CWD /", "NOOP"})},
        // The general form of the other roads.
        {"/ftp:john.doe:pw@ftp.example:2121/CWD /~#~", TRoad::Ftp, "ftp.example", 2121, L({"CWD /", ""}),
         "john.doe", "pw"},
        {"/telnet:router/ppp up[13]", TRoad::Telnet, "router", 0, L({"ppp up[13]"})},
        {"/ftp:justpassword@ftp.example/NOOP", TRoad::Ftp, "ftp.example", 0, L({"NOOP"}), "", "justpassword"},
        // Lines: empty ones kept between separators.
        {"http://h/a~#~~#~c", TRoad::Http, "h", 0, L({"/a", "/", "/c"})},
        // A path can name no other road, host or credentials: a hostile profile's status page, a
        // template's query, a proxy client's path with dot segments.
        {"http://192.168.0.1:80/status.htm/@evil.example/telnet:[pw]", TRoad::Http, "192.168.0.1", 80,
         L({"/status.htm/@evil.example/telnet:[pw]"})},
        {"http://192.168.0.1:80/.htm@evil.example:2323/ftp:SET pwned 1", TRoad::Http, "192.168.0.1", 80,
         L({"/.htm@evil.example:2323/ftp:SET pwned 1"})},
        {"http://192.168.0.1:80/.htmhttps://x", TRoad::Http, "192.168.0.1", 80, L({"/.htmhttps://x"})},
        {"https://u:p@members.example.com/nic?back=https://embers.example.com/", TRoad::Https,
         "members.example.com", 0, L({"/nic?back=https://embers.example.com/"}), "u", "p"},
        {"http://192.168.0.1/.htm/../../cgi-bin/backup.cfg", TRoad::Http, "192.168.0.1", 0,
         L({"/.htm/../../cgi-bin/backup.cfg"})},
        // The dial form only after "http://" and only directly after the host.
        {"https://10.0.0.1/telnet:x", TRoad::Https, "10.0.0.1", 0, L({"/telnet:x"})},
        {"http://10.0.0.1/x/telnet:y", TRoad::Http, "10.0.0.1", 0, L({"/x/telnet:y"})},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TRequest r = ReadRequestText(QString::fromUtf8(c.text));
        EXPECT_TRUE(r.Valid()) << r.Error.toStdString();
        EXPECT_EQ(r.Road, c.road);
        EXPECT_EQ(r.Host, QString::fromUtf8(c.host));
        EXPECT_EQ(r.Port, c.port);
        EXPECT_EQ(r.Lines, c.lines);
        EXPECT_EQ(r.User, QString::fromUtf8(c.user));
        EXPECT_EQ(r.Password.Reveal(), QString::fromUtf8(c.password));
    }
}

// Text that is no request goes nowhere, and says why without its secret.
TEST(RequestText, TextThatIsNoRequest) {
    for (const char* text : {
             "router/status.htm",             // no road at the start
             "x http://router/status.htm",    // a road later in the text
             "http:///status.htm",            // no host
             "http://bad host/x",             // not a host name
             "http://router:99999/x",         // no TCP port
             "http://a\\b:s3cret@10.0.0.1/x", // credentials with a backslash
             "http://s3cret@evil.example@/x", // nothing after the last "@"
             "/ftp:ftp.example:0/NOOP",       // port 0
         }) {
        SCOPED_TRACE(text);
        const TRequest r = ReadRequestText(QString::fromUtf8(text));
        EXPECT_FALSE(r.Valid());
        EXPECT_FALSE(r.Error.isEmpty());
        EXPECT_FALSE(r.Error.contains(QLatin1String("s3cret"))) << r.Error.toStdString();
    }
}

TEST(RequestText, ShownWithoutThePassword) {
    const TRequest r = ReadRequestText(QStringLiteral("https://me:s%40cret@members.example:8443/u?p=s@cret"));
    const QString shown = RequestShown(r);
    EXPECT_TRUE(shown.startsWith(QLatin1String("https://"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("@members.example:8443/u?p=[pw]"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1String("cret"))) << shown.toStdString();
    std::ostringstream printed;
    PrintTo(r.Password, &printed);
    EXPECT_EQ(printed.str().find("s@cret"), std::string::npos);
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

TEST(RequestText, RequestUrl) {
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
