#pragma once
// The status proxy's request handler (IdHTTPServer1CommandGet): other PCs and other copies read
// this copy's cached router status page, logs and state through it, and send their dial requests
// to the router through it. It runs on the server's threads, several at once. What it needs of the
// settings store comes with the menu refresh that (re)starts the server, never per request; what
// it needs of the monitor's shared state it checks under the state lock on each request, and the
// answers made of that state (status page, start page, pictures) are made again only when the
// state they come from changed.

#include "monitor/core/settings/RouterAccess.h"
#include "monitor/core/settings/RouterProfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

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
    const char* ContentType = "text/html";
    QByteArray Body;
    QString FilePath;
    // Body is one the handler keeps unchanged until the state it shows changes, so the server
    // may keep what it made of it for as long as it holds that same body.
    bool Lasting = false;
};

// What the handler takes from the settings store.
struct TProxySettings {
    QString Extensions = QStringLiteral(".htm;.html"); // StatusProxy Extensions, as stored
    bool TimeServer = false;                           // timesync Server reads True
};
// The stored values; a missing one as the default above.
TProxySettings ReadProxySettings();

// What one request comes to: Answer at once, or, for a request to the router, Blocking, which
// waits for the router and gives the answer; the server runs it away from the threads that serve
// the other clients.
struct TProxyRoute {
    TProxyAnswer Answer;
    std::function<TProxyAnswer()> Blocking;
};

// A dial page of the router profile: the path a client asks for and the request it stands for.
struct TDialPage {
    QString Path;    // "/" + the request's text before "?", trimmed
    QString Request; // the whole request, trimmed
};
// The pages of the four dial requests; empty and "none" requests take no part.
std::vector<TDialPage> DialPages(const RouterProfile& profile);
// The request of the dial page that Path equals without regard to case; empty when none.
QString DialRequestOf(const QString& path, const std::vector<TDialPage>& pages);

// The extensions of the Extensions setting, in order; empty pieces dropped.
QStringList AllowedExtensions(const QString& setting);
// Any extension, lower-cased, occurs anywhere in the lower-cased path.
bool ExtensionAllowed(const QString& path, const QStringList& extensions);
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
// picture, each drawn on a 16 x 16 white bitmap and encoded as a JPEG; made once each.
QByteArray TrayIconJpeg(int iconState);
QByteArray ProxyMenuJpeg();

// The handler, with the settings of the last refresh and the answers it keeps. Route may be
// called from several threads at once.
class TStatusProxy {
public:
    explicit TStatusProxy(const TProxySettings& settings);
    ~TStatusProxy();
    TStatusProxy(const TStatusProxy&) = delete;
    TStatusProxy& operator=(const TStatusProxy&) = delete;

    TProxyRoute Route(const TProxyRequest& request);

private:
    struct View;
    std::shared_ptr<const View> CurrentView();

    QStringList extensions_; // lower-cased
    TProxyAnswer timeServer_;
    std::shared_ptr<const View> view_; // read and replaced under the state lock
};

// The whole answer to one request, the router's included (it blocks then).
TProxyAnswer IdHTTPServer1CommandGet(TStatusProxy& proxy, const TProxyRequest& request);

} // namespace kx
