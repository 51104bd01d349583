#pragma once
// A request as a value, and the one reader of the request text that profiles and templates hold:
// "http://", "https://", "/telnet:" or "/ftp:" + [user:password@]host[:port]/path, several lines
// joined by "~#~". Credentials in a text are percent-encoded (UrlText writes them so); "%20" stands
// for an empty one. Nothing here touches the network or the monitor's state.

#include "common/Secret.h"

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

// The road a request travels.
enum class TRoad { None, Http, Https, Telnet, Ftp };

// One request as a value: where it goes, with whose credentials, and what it sends. Callers that
// know what they ask build it directly; text from a profile or template becomes one only through
// ReadRequestText.
struct TRequest {
    TRoad Road = TRoad::None;
    QString Host; // a host name or an IP address, nothing else
    int Port = 0; // 0: the road's own (80, 443, 23, 21); telnet always uses 23
    // HTTP: each a path with its query, beginning with "/"; telnet and FTP: the command lines.
    QStringList Lines;
    QString User;
    TSecret Password;
    bool Collect = false; // the answer is a send log of all lines, not the first line's page
    QString Error;        // why this is no request (then it is sent nowhere); never a secret

    bool Valid() const { return Road != TRoad::None && Error.isEmpty(); }
    bool HasCredentials() const { return !User.isEmpty() || !Password.IsEmpty(); }
    // Port, or the road's own when none is given.
    int PortOrDefault() const;
    bool operator==(const TRequest&) const = default;
};

// The one reader of the request text: "http://" or "https://" (any case) + [user:password@]
// host[:port] + "/" + lines, the dial form "http://" + host + "/telnet:" or "/ftp:" + lines, or
// "/telnet:" or "/ftp:" + [user:password@]host[:port] + "/" + lines; lines joined by "~#~". The
// road and host come from the text's start only and the credentials only from before the host;
// what follows the first "/" after the host is lines and never changes either. Text that is none
// of these gives a request whose Error says why.
TRequest ReadRequestText(const QString& requestText);

// Host and port of a request from their own texts (a host text may hold credentials before an
// "@"), with the rules of the reader: Error is set when they are no host name and port.
void ReadAuthority(const QString& authority, TRequest& request);
void ReadHostAndPort(const QString& host, const QString& port, TRequest& request);

// A dial or hang-up page of a router profile: "telnet:" or "ftp:" in front of its commands names
// that road; any other page is an HTTP page. Commands gets what follows the marker.
TRoad DialPageRoad(const QString& page, QString& commands);

// Whether Text begins with "http://" or "https://" (any case): a whole web address.
bool HasWebScheme(const QString& text);
// A web address as a user types it: without a scheme it is http; a fragment is never sent.
TRequest ReadWebAddress(const QString& address);

// The command text's lines (SplitRequestLines of Commands + "~#~") as Road takes them: for HTTP
// each a path from the root.
QStringList RoadLines(TRoad road, const QString& commands);

// A GET of one path (with query) on Host:Port, without credentials.
TRequest HttpGetRequest(const QString& host, int port, const QString& pathAndQuery);

// The request as logs may show it: road, user, host, port and lines, the password masked.
QString RequestShown(const TRequest& request);

// The lines of a command text: split at every "~#~", empty lines kept, the text after the last
// "~#~" dropped.
QStringList SplitRequestLines(const QString& payload);

// Every "[" + decimal number n + "]" becomes the character of code n mod 256, or nothing for 0;
// an empty number counts as 0. Scans left to right, so an inserted "[" or "]" is never read as
// part of a further code. Raises EConvertError for a code that is not a decimal number.
QString ExpandCharCodes(const QString& text);

// One credential of a host text: empty for "%20", else percent-decoded.
QString CredentialText(const QString& text);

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
