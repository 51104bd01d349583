#pragma once
// The status proxy's request handler (IdHTTPServer1CommandGet): other PCs and other copies read
// this copy's cached router status page, logs and state through it, and send their dial requests
// to the router through it. It runs on the server's connection threads; it copies what it needs
// of the monitor's shared state under the state lock and does all its work outside it.

#include "monitor/core/settings/RouterProfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kx {

// The first line of a status page served from the cache; clients look at its first 16 characters.
inline constexpr char kStatusProxyMark[] = "<!-- StatusProxy -->\r\n";
// The whole answer while this copy's router does not respond.
inline constexpr char kStatusProxyError[] = "<!-- StatusProxy-ERROR -->";

// What the handler uses of one request.
struct TProxyRequest {
    QString Path;    // percent-decoded, without the query
    QString RawPath; // as the client sent it
    QString Query;   // as the client sent it, without the "?"
    bool HasQuery = false;
};

// One answer: status, content type and either Body or the file at FilePath (sent by the server;
// empty when it cannot be opened).
struct TProxyAnswer {
    int Status = 200;
    QByteArray ContentType = "text/html";
    QByteArray Body;
    QString FilePath;
};

// The extensions of the Extensions setting, in order; empty pieces dropped.
QStringList AllowedExtensions(const QString& setting);
// Any extension, lower-cased, occurs anywhere in the lower-cased path.
bool ExtensionAllowed(const QString& path, const QStringList& extensions);
// The path equals, without regard to case, the page of one of the four dial requests (its text
// before "?"); empty and "none" requests take no part.
bool IsDialRequest(const QString& path, const RouterProfile& profile);
// The dial request of the profile that the path asks for (trimmed); empty when none.
QString DialRequestOf(const QString& path, const RouterProfile& profile);
// The client's path or query made safe for the request executor: "[", "]" and "#" are
// percent-encoded, so that no placeholder, character code or line break of a request text can be
// formed from it; everything else stays as the client sent it.
QString ClientRequestText(const QString& text);

// Values put into a served page: text for HTML (also inside attribute values) and for a
// JavaScript string literal inside a script element.
QString HtmlText(const QString& text);
QString JavaScriptText(const QString& text);

// What the pages show of the monitor.
struct TProxyPageValues {
    QString Brand;
    QString Address; // router address, with ":" + port when a port is given
    QString TrayTip;
    QDateTime StartTime;
    QDateTime Now;
};
QByteArray StartPage(const TProxyPageValues& values);
QByteArray AccessDeniedPage(const QString& brand);
QByteArray WarpPage();

// The picture of one icon state (1..8; any other value: disabled) and the status proxy's menu
// picture, each drawn on a 16 x 16 white bitmap and encoded as a JPEG.
QByteArray TrayIconJpeg(int iconState);
QByteArray ProxyMenuJpeg();

// The handler of every GET, POST and HEAD request.
TProxyAnswer IdHTTPServer1CommandGet(const TProxyRequest& request);

} // namespace kx
