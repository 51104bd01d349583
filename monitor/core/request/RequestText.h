#pragma once
// The request executor's one input form, the RequestText, and the rules by which it is taken
// apart: "http://", "https://", "/telnet:" or "/ftp:" + [user:password@]host[:port]/path, several
// lines joined by "~#~". Credentials in a host text are percent-encoded (UrlText writes them so);
// "%20" stands for an empty one. Nothing here touches the network or the monitor's state.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kx {

// A character code that is no decimal number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Protocol: "telnet", "ftp", "https://", "http://" or empty; Host: credentials and host;
// Payload: the command text, ending in "~#~".
struct TRequestParts {
    QString Protocol;
    QString Host;
    QString Payload;
};
TRequestParts ParseRequestText(const QString& requestText);

// The lines of a command text: split at every "~#~", empty lines kept, the text after the last
// "~#~" dropped.
QStringList SplitRequestLines(const QString& payload);

// Every "[" + decimal number n + "]" becomes the character of code n mod 256, or nothing for 0;
// an empty number counts as 0. Scans left to right, so an inserted "[" or "]" is never read as
// part of a further code. Raises EConvertError for a code that is not a decimal number.
QString ExpandCharCodes(const QString& text);

// One credential of a host text: empty for "%20", else percent-decoded.
QString CredentialText(const QString& text);

// The telnet host text: the password between the first ":" and the "@" of the credentials (the
// user name is not used); the host after the "@", without ":" and port.
struct TTelnetTarget {
    QString Host;
    QString Password;
};
TTelnetTarget ParseTelnetHost(const QString& hostText);

// The FTP host text: [user:password@]host[:port][/...]; the port when it is digits only, else 21.
// Credentials holding "/" or "\" are not used.
struct TFtpTarget {
    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
};
TFtpTarget ParseFtpHost(const QString& hostText);

// The HTTP road's URL: protocol + host text with the credentials taken off into Username and
// Password. Credentials holding "\" are not recognised and leave an "@" in the URL, so that no
// request goes to a host formed from them.
struct THttpTarget {
    QString Url;
    bool HasCredentials = false;
    QString Username;
    QString Password;
};
THttpTarget SplitHttpCredentials(const QString& protocol, const QString& hostText);

// One HTTP line: Url + "/" + line, split into scheme, host, port (80, or 443 for "https://",
// unless one is given; 80 when the given one is not a number) and path ("/" + the rest). Valid
// when the host is a plain host name or address and the port lies in 1..65535.
struct THttpLineTarget {
    bool Valid = false;
    bool Tls = false;
    QString Host;
    int Port = 80;
    QString Path;
};
THttpLineTarget SplitHttpLine(const QString& url, const QString& line);

// The URL that goes to the HTTP library: characters that may not stand in a URL (blanks,
// controls, non-ASCII and the like) percent-encoded, everything else, "%" included, as given.
QString RequestUrl(bool tls, const QString& host, int port, const QString& path);

// Every "[un]" and "[pw]" of Template, found without regard to case, replaced by User and
// Password, percent-encoded so that they cannot change the request; inserted text is not searched
// again.
QString FillPlaceholders(const QString& templ, const QString& user, const QString& password);

// A login or logout template that ends with "[post]" (any case) goes as a POST to the text before
// "[post]" up to its first "?"; the fields are the text after that "?" (none without one).
bool IsPostTemplate(const QString& templ);
struct TPostTemplate {
    QString Path;
    QString Fields;
};
TPostTemplate SplitPostTemplate(const QString& templ);

// The fields of a form post: each "&"-separated piece that holds "=" is one field, named by the
// text before its first "="; names and values percent-decoded.
QList<QPair<QString, QString>> FormFields(const QString& fields);

} // namespace kx
