#include "monitor/core/servers/StatusProxy.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/app/MonitorResources.h"
#include "monitor/core/cycle/RouterAccess.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/servers/JpegImage.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>

#include <array>

namespace kx {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// What one request copies of the monitor's shared state.
struct TSnapshot {
    int IconState = 0;
    RouterProfile Router;
    TRouterAccess Access;
    QString TrayTip;
    QDateTime StartTime;
};

TSnapshot TakeSnapshot() {
    frmSettings::State& s = frmSettings::Unit();
    TSnapshot v;
    QMutexLocker lock(&s.Shared.Lock);
    v.IconState = s.Shared.IconState;
    v.Router = s.Shared.Router;
    v.Access = s.Shared.Access;
    v.TrayTip = s.Shared.TrayTip;
    v.StartTime = s.Startup.StartTime;
    return v;
}

QString ReadExtensionsSetting() {
    TRegistry reg;
    if (!reg.OpenKey(ProductSubKey(QLatin1String(keys::StatusProxy)), true))
        return QStringLiteral(".htm;.html");
    const QString name = QStringLiteral("Extensions");
    if (!reg.ValueExists(name))
        return QStringLiteral(".htm;.html");
    return reg.ReadString(name);
}

bool TimeServerActive() {
    try {
        TRegistry reg;
        return ReadIntegerBool(reg, ProductSubKey(QLatin1String(keys::TimeSync)), QStringLiteral("Server"));
    } catch (const std::exception&) {
        return false;
    }
}

// The status page from the cache, filled with a page that reads as an offline xDSL line when
// nothing was fetched yet; the router is not asked.
QByteArray CachedStatusAnswer() {
    frmSettings::State& s = frmSettings::Unit();
    QMutexLocker lock(&s.Shared.Lock);
    if (s.Shared.IconState == 4)
        return QByteArray(kStatusProxyError);
    if (s.Shared.CachedStatusPage.isEmpty()) {
        const RouterProfile& p = s.Shared.Router;
        s.Shared.CachedStatusPage = p.NotOnlineCheck + p.IsDSLCheck + p.IsStaticCheck + p.IsDynamicCheck;
    }
    const QString page = s.Shared.CachedStatusPage;
    lock.unlock();
    return QByteArray(kStatusProxyMark) + page.toUtf8();
}

QString WithQuery(const TProxyRequest& request, const QString& path) {
    return request.HasQuery ? path + QLatin1Char('?') + ClientRequestText(request.Query) : path;
}

QByteArray Passed(const TRequest& request) {
    QString answer;
    ExecuteUrl(request, answer);
    return answer.toUtf8();
}

// The client's path and query become one line to the router and nothing else: the road, host,
// port and credentials are the router's own. Only a dial request carries the router's login; a
// dial page of the telnet or FTP road goes as the profile has it.
TRequest PassThrough(const TProxyRequest& request, const TSnapshot& v, const QString& dialPage) {
    if (!dialPage.isEmpty()) {
        TRequest dialled = RouterDialRequest(v.Access, dialPage);
        if (dialled.Road != TRoad::Http)
            return dialled;
    }
    TRequest r = RouterPageRequest(v.Access, QString());
    r.Lines = QStringList{WithQuery(request, ClientRequestText(request.RawPath.trimmed()))};
    if (dialPage.isEmpty()) {
        r.User.clear();
        r.Password = TSecret();
    }
    return r;
}

QByteArray Resource(const QString& name) {
    QFile file(QStringLiteral(":/monitor/proxy/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// 1 x 1, transparent.
QByteArray PlaceholderGif() {
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                        0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

// 1 x 1, white.
QByteArray PlaceholderJpeg() {
    static const QByteArray jpeg = [] {
        QImage white(1, 1, QImage::Format_RGB32);
        white.fill(Qt::white);
        return EncodeJpeg(white, 90);
    }();
    return jpeg;
}

// The state pictures, loaded once and only read afterwards.
const std::array<QImage, 9>& StatePictures() {
    static const std::array<QImage, 9> pictures = [] {
        InitMonitorResources();
        static const char* const names[] = {"I_Disabled",  "I_Offline",  "I_Online",
                                            "I_Error",     "I_NetError", "I_Disabled",
                                            "I_Searching", "I_Dialing",  "I_Online2"};
        std::array<QImage, 9> images;
        for (size_t i = 0; i < images.size(); ++i)
            images[i] = QImage(QStringLiteral(":/monitor/icons/state/") + QLatin1String(names[i]) +
                               QStringLiteral(".png"));
        return images;
    }();
    return pictures;
}

const QImage& ProxyPicture() {
    static const QImage picture = [] {
        InitMonitorResources();
        return QImage(QStringLiteral(":/monitor/icons/menu/StatusProxy.png"));
    }();
    return picture;
}

QByteArray IconJpeg(const QImage& icon) {
    QImage bitmap(16, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, icon);
    }
    return EncodeJpeg(bitmap, 90);
}

QString StampFormat() {
    return PickLanguageText(QStringLiteral("MM/dd/yyyy hh:mm"), QStringLiteral("dd.MM.yyyy hh:mm"));
}

QString MonitorName(const QString& brand) {
    return brand + QStringLiteral("-Monitor ") + GetVersion();
}

struct TResourcePath {
    const char* Path;
    const char* Resource;
    const char* ContentType;
};

const TResourcePath kResources[] = {
    {"/dasquo_kestrix/back.gif", "back.gif", "image/gif"},
    {"/dasquo_kestrix/dasquo.gif", "maker.gif", "image/gif"},
    {"/dasquo_kestrix/indy.gif", "server.gif", "image/gif"},
    {"/warp/warp0.gif", "warp/warp0.gif", "image/gif"},
    {"/warp/warp1.gif", "warp/warp1.gif", "image/gif"},
    {"/warp/warp2.gif", "warp/warp2.gif", "image/gif"},
    {"/warp/warp3.gif", "warp/warp3.gif", "image/gif"},
    {"/warp/warp4.gif", "warp/warp4.gif", "image/gif"},
    {"/warp/warp5.gif", "warp/warp5.gif", "image/gif"},
    {"/warp/warp6.gif", "warp/warp6.gif", "image/gif"},
    {"/warp/warp7.gif", "warp/warp7.gif", "image/gif"},
    {"/warp/warp8.gif", "warp/warp8.gif", "image/gif"},
    {"/warp/warp9.gif", "warp/warp9.gif", "image/gif"},
    {"/warp/warpsnd0.au", "warp/warpsnd0.au", "audio/basic"},
    {"/warp/warpsnd1.au", "warp/warpsnd1.au", "audio/basic"},
    {"/warp/warpsnd2.au", "warp/warpsnd2.au", "audio/basic"},
    {"/warp/warp.class", "warp/warp.class", "application/octet-stream"},
};

TProxyAnswer Answer(const char* contentType, QByteArray body) {
    TProxyAnswer a;
    a.ContentType = contentType;
    a.Body = std::move(body);
    return a;
}

TProxyAnswer FileAnswer(const QString& path) {
    TProxyAnswer a;
    a.ContentType = "textfile/txt";
    a.FilePath = path;
    return a;
}

// The program's own answers, first match wins.
TProxyAnswer OwnAnswer(const TProxyRequest& request, const TSnapshot& v) {
    const QString& path = request.Path;
    if (path == QLatin1String("/dasquo_kestrix/statuslog.txt"))
        return FileAnswer(StatusLogPath());
    if (path == QLatin1String("/dasquo_kestrix/eventlog.txt"))
        return FileAnswer(EventLogPath());
    for (const TResourcePath& r : kResources) {
        if (path == QLatin1String(r.Path))
            return Answer(r.ContentType, Resource(QLatin1String(r.Resource)));
    }
    if (path == QLatin1String("/warp/warp.htm"))
        return Answer("text/html", WarpPage());
    if (path == QLatin1String("/dasquo_kestrix/trayicon.jpg"))
        return Answer("image/jpeg", TrayIconJpeg(v.IconState));
    if (path == QLatin1String("/dasquo_kestrix/proxy.jpg"))
        return Answer("image/jpeg", ProxyMenuJpeg());
    if (path == QLatin1String("/dasquo_kestrix/timeserver.txt"))
        return Answer("text/html", TimeServerActive() ? "online" : "offline");
    if (path.isEmpty() || path == QLatin1String("/")) {
        TProxyPageValues page;
        page.Brand = v.Router.Brand;
        page.Address = v.Access.Address;
        if (!v.Access.Port.trimmed().isEmpty())
            page.Address += QLatin1Char(':') + v.Access.Port.trimmed();
        page.TrayTip = v.TrayTip;
        page.StartTime = v.StartTime;
        page.Now = QDateTime::currentDateTime();
        return Answer("text/html", StartPage(page));
    }
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".gif")))
        return Answer("image/gif", PlaceholderGif());
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return Answer("image/jpeg", PlaceholderJpeg());
    return Answer("text/html", AccessDeniedPage(v.Router.Brand));
}

} // namespace

QStringList AllowedExtensions(const QString& setting) {
    QStringList result;
    QString rest = setting.trimmed();
    while (rest.contains(QLatin1Char(';')) && !rest.isEmpty()) {
        const qsizetype at = rest.indexOf(QLatin1Char(';'));
        const QString one = rest.left(at).trimmed();
        if (!one.isEmpty())
            result.append(one);
        rest = rest.mid(at + 1).trimmed();
    }
    if (!rest.isEmpty())
        result.append(rest);
    return result;
}

bool ExtensionAllowed(const QString& path, const QStringList& extensions) {
    const QString lower = path.toLower();
    for (const QString& e : extensions) {
        if (lower.contains(e.toLower()))
            return true;
    }
    return false;
}

QString DialRequestOf(const QString& path, const RouterProfile& profile) {
    for (const QString* request :
         {&profile.xDSLConnect, &profile.xDSLDisconnect, &profile.ModemConnect, &profile.ModemDisconnect}) {
        QString page = request->section(QLatin1Char('?'), 0, 0).trimmed();
        if (page.isEmpty() || page.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            continue;
        while (page.startsWith(QLatin1Char('/')))
            page.remove(0, 1);
        if (path.compare(QLatin1Char('/') + page, Qt::CaseInsensitive) == 0)
            return request->trimmed();
    }
    return {};
}

bool IsDialRequest(const QString& path, const RouterProfile& profile) {
    return !DialRequestOf(path, profile).isEmpty();
}

QString ClientRequestText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '[':
            out += QLatin1String("%5B");
            break;
        case ']':
            out += QLatin1String("%5D");
            break;
        case '#':
            out += QLatin1String("%23");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString HtmlText(const QString& text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString JavaScriptText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '"' || u == '\'') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x20 || u == '<' || u == '>' || u == '&' || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray StartPage(const TProxyPageValues& values) {
    const LanguageTable& t = Language();
    const QString font = QStringLiteral("font-family: Verdana, Helvetica, Arial;");
    const QString name = HtmlText(MonitorName(values.Brand));
    const QString address = HtmlText(values.Address);
    const QString format = StampFormat();
    QString p;
    p += QStringLiteral("<html>") + kCrLf;
    p += QStringLiteral("<head>") + kCrLf;
    p += QStringLiteral("<meta http-equiv=\"refresh\" content=\"6; URL=http://") + address +
         QStringLiteral("/\">") + kCrLf;
    p += QStringLiteral("<title>") + name + QStringLiteral("</title>") + kCrLf;
    p += QStringLiteral("<style type=\"text/css\">") + kCrLf;
    p += QStringLiteral("h1 { color: #000000; font-style: normal; font-weight: bold; font-size: 15px; ") +
         font + QStringLiteral(" }") + kCrLf;
    p += QStringLiteral("a { color: #000000; font-style: normal; text-decoration: none; font-size: 11px; ") +
         font + QStringLiteral(" }") + kCrLf;
    p +=
        QStringLiteral("a:hover { color: #000000; font-style: normal; text-decoration: underline; font-size: "
                       "11px; ") +
        font + QStringLiteral(" }") + kCrLf;
    p += QStringLiteral("b { color: #000000; font-style: normal; font-weight: bold; font-size: 11px; ") +
         font + QStringLiteral(" }") + kCrLf;
    p += QStringLiteral("td { color: #000000; font-style: normal; font-size: 11px; ") + font +
         QStringLiteral(" }") + kCrLf;
    p += QStringLiteral("</style>") + kCrLf;
    p += QStringLiteral("<script type=\"text/javascript\">") + kCrLf;
    p += QStringLiteral("var WARP;") + kCrLf;
    p += QStringLiteral("function OpenWarp() {") + kCrLf;
    p += QStringLiteral(
             "  if (WARP && !WARP.closed) { WARP.focus(); } else { WARP = window.open(\"/warp/warp.htm\", "
             "\"Warp\", \"scrollbars=no,resizable=no,dependent=yes,width=320,height=400\"); "
             "if (WARP) WARP.focus(); }") +
         kCrLf;
    p += QStringLiteral("}") + kCrLf;
    p += QStringLiteral("</script>") + kCrLf;
    p += QStringLiteral("</head>") + kCrLf;
    p += QStringLiteral("<body marginwidth=\"0\" marginheight=\"0\" topmargin=\"0\" leftmargin=\"0\" "
                        "bgcolor=\"#A0A0A0\" background=\"/dasquo_kestrix/back.gif\">") +
         kCrLf;
    p += QStringLiteral("<table width=\"100%\" height=\"40\"><tr><td></td></tr></table>") + kCrLf;
    p += QStringLiteral("<center>") + kCrLf;
    p +=
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"5\" width=\"625\" height=\"300\">"
                       "<tr><td bgcolor=\"#FFFFFF\" align=\"center\" valign=\"top\">") +
        kCrLf;
    p += QStringLiteral("<table bgcolor=\"#FFFFFF\" width=\"100%\" height=\"100%\">") + kCrLf;
    p += QStringLiteral("<tr><td align=\"center\" valign=\"top\">") + kCrLf;
    p += QStringLiteral("<h1><img src=\"/dasquo_kestrix/proxy.jpg\" width=\"16\" height=\"16\"> ") +
         HtmlText(t.Title_PROXY) + QStringLiteral(" - ") + HtmlText(t.HTTP_Redirection) +
         QStringLiteral("</h1>") + kCrLf;
    p += QStringLiteral("&nbsp;<br>") + kCrLf;
    p += QStringLiteral(
             "<img src=\"/dasquo_kestrix/trayicon.jpg\" width=\"16\" height=\"16\" border=\"0\" alt=\"") +
         HtmlText(values.TrayTip) + QStringLiteral("\"> ") + name + QStringLiteral("<br>") + kCrLf;
    p += QStringLiteral("&nbsp;<br>") + kCrLf;
    p += HtmlText(t.HTTP_Started) + HtmlText(values.StartTime.toString(format)) + QStringLiteral(" - ") +
         HtmlText(t.HTTP_CurrentTime) + HtmlText(values.Now.toString(format)) + kCrLf;
    p += QStringLiteral("<p><hr size=\"1\" width=\"80%\"></p>") + kCrLf;
    p += HtmlText(t.HTTP_RedirectBeforeURL) + QStringLiteral(" <a href=\"http://") + address +
         QStringLiteral("/\">") + address + QStringLiteral("</a>. ") + HtmlText(t.HTTP_RedirectAfterURL) +
         QStringLiteral("<br>") + kCrLf;
    p += QStringLiteral("&nbsp;<br>") + kCrLf;
    p += QStringLiteral("</td></tr>") + kCrLf;
    p += QStringLiteral("<tr><td align=\"center\" valign=\"bottom\">") + kCrLf;
    p += QStringLiteral("Kestrix by Tolvan, served with GNU libmicrohttpd<br>") + kCrLf;
    p += QStringLiteral("<a href=\"") + QLatin1String(settings::MakerWebSite) +
         QStringLiteral(
             "\"><img src=\"/dasquo_kestrix/dasquo.gif\" width=\"92\" height=\"45\" border=\"0\"></a>") +
         kCrLf;
    p += QStringLiteral("<a href=\"") + QLatin1String(settings::HttpServerProjectPage) +
         QStringLiteral(
             "\"><img src=\"/dasquo_kestrix/indy.gif\" width=\"145\" height=\"37\" border=\"0\"></a>") +
         kCrLf;
    p += QStringLiteral("<br><a href=\"JavaScript:OpenWarp();\">-- Game --</a>") + kCrLf;
    p += QStringLiteral("</td></tr>") + kCrLf;
    p += QStringLiteral("</table>") + kCrLf;
    p += QStringLiteral("</td></tr></table>") + kCrLf;
    p += QStringLiteral("</center>") + kCrLf;
    p += QStringLiteral("</body>") + kCrLf;
    p += QStringLiteral("</html>") + kCrLf;
    return p.toUtf8();
}

QByteArray AccessDeniedPage(const QString& brand) {
    const QString text = JavaScriptText(MonitorName(brand)) + QStringLiteral("\\n\\n") +
                         JavaScriptText(Language().HTTP_AccessDenied);
    QString p = QStringLiteral("<HTML><HEAD><TITLE>") + HtmlText(brand) + QStringLiteral("</TITLE>");
    p += QStringLiteral("<SCRIPT LANGUAGE=\"JavaScript\">alert(\"") + text +
         QStringLiteral("\"); history.back();</SCRIPT>");
    p += QStringLiteral("</HEAD><BODY BGCOLOR=\"FFFFFF\"></BODY></HTML>");
    return p.toUtf8();
}

QByteArray WarpPage() {
    return QByteArray(
               "<html><head><title>Warp</title><body marginwidth=\"0\" marginheight=\"0\" topmargin=\"0\" "
               "leftmargin=\"0\" bgcolor=\"#A0A0A0\" background=\"/dasquo_kestrix/back.gif\"><center>") +
           Resource(QStringLiteral("warp/warp.html")) + QByteArray("</center></body></html>");
}

QByteArray TrayIconJpeg(int iconState) {
    const auto& pictures = StatePictures();
    const size_t index = iconState >= 1 && iconState <= 8 ? static_cast<size_t>(iconState) : 5;
    return IconJpeg(pictures[index]);
}

QByteArray ProxyMenuJpeg() {
    return IconJpeg(ProxyPicture());
}

TProxyAnswer IdHTTPServer1CommandGet(const TProxyRequest& request) {
    const TSnapshot v = TakeSnapshot();
    const QString lower = request.Path.toLower();
    const QString dialPage = DialRequestOf(request.Path, v.Router);
    const bool dial = !dialPage.isEmpty();
    bool allowed = dial || ExtensionAllowed(request.Path, AllowedExtensions(ReadExtensionsSetting()));
    if (request.Path.startsWith(QLatin1String("/warp/")))
        allowed = false;
    // Only a path of this server's own form reaches the router; anything else could name
    // another host in the request text.
    if (!request.RawPath.startsWith(QLatin1Char('/')))
        allowed = false;
    if (!allowed)
        return OwnAnswer(request, v);

    if (lower == QLatin1Char('/') + v.Router.StatusSite.toLower())
        return Answer("text/html", CachedStatusAnswer());
    return Answer("text/html", Passed(PassThrough(request, v, dialPage)));
}

} // namespace kx
