#include "monitor/core/servers/StatusProxy.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/MonitorResources.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/request/RouterRequest.h"
#include "monitor/core/servers/JpegImage.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

#include <QFile>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

namespace kx {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

TProxyAnswer Answer(const char* contentType, QByteArray body, bool lasting = false) {
    TProxyAnswer a;
    a.ContentType = contentType;
    a.Body = std::move(body);
    a.Lasting = lasting;
    return a;
}

// Kept for the life of the process; the body never changes.
TProxyAnswer Kept(const char* contentType, QByteArray body) {
    return Answer(contentType, std::move(body), true);
}

TProxyAnswer FileAnswer(const QString& path) {
    TProxyAnswer a;
    a.ContentType = "textfile/txt";
    a.FilePath = path;
    return a;
}

// An unchanged buffer is unchanged text: while the view holds a copy of a string, any change to
// the original detaches it into a new buffer. A new buffer may hold the same text; the view is
// then only made once more.
bool SameText(const QString& a, const QString& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

// What the handler uses of the router profile and the router access.
constexpr QString RouterProfile::*kProfileValues[] = {
    &RouterProfile::Brand,          &RouterProfile::StatusSite,     &RouterProfile::NotOnlineCheck,
    &RouterProfile::IsDSLCheck,     &RouterProfile::IsStaticCheck,  &RouterProfile::IsDynamicCheck,
    &RouterProfile::xDSLConnect,    &RouterProfile::xDSLDisconnect, &RouterProfile::ModemConnect,
    &RouterProfile::ModemDisconnect};
constexpr QString TRouterAccess::*kAccessValues[] = {&TRouterAccess::Address, &TRouterAccess::Port,
                                                     &TRouterAccess::User, &TRouterAccess::Password};

QByteArray ResourceFile(const QString& name) {
    QFile file(QStringLiteral(":/monitor/proxy/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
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

// The program's resources, each read once, in the order of kResources.
const std::vector<TProxyAnswer>& Resources() {
    static const std::vector<TProxyAnswer> answers = [] {
        InitMonitorResources();
        std::vector<TProxyAnswer> v;
        for (const TResourcePath& r : kResources)
            v.push_back(Kept(r.ContentType, ResourceFile(QLatin1String(r.Resource))));
        return v;
    }();
    return answers;
}

// 1 x 1, transparent.
const TProxyAnswer& PlaceholderGif() {
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                        0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    static const TProxyAnswer answer =
        Kept("image/gif", QByteArray(reinterpret_cast<const char*>(gif), sizeof gif));
    return answer;
}

// 1 x 1, white.
const TProxyAnswer& PlaceholderJpeg() {
    static const TProxyAnswer answer = [] {
        QImage white(1, 1, QImage::Format_RGB32);
        white.fill(Qt::white);
        return Kept("image/jpeg", EncodeJpeg(white, 90));
    }();
    return answer;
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

// The state pictures as JPEGs, index = icon state (0: disabled), made once.
const std::array<TProxyAnswer, 9>& StateJpegs() {
    static const std::array<TProxyAnswer, 9> pictures = [] {
        InitMonitorResources();
        static const char* const names[] = {"I_Disabled",  "I_Offline",  "I_Online",
                                            "I_Error",     "I_NetError", "I_Disabled",
                                            "I_Searching", "I_Dialing",  "I_Online2"};
        std::array<TProxyAnswer, 9> jpegs;
        for (size_t i = 0; i < jpegs.size(); ++i)
            jpegs[i] = Kept("image/jpeg", IconJpeg(QImage(QStringLiteral(":/monitor/icons/state/") +
                                                          QLatin1String(names[i]) + QStringLiteral(".png"))));
        return jpegs;
    }();
    return pictures;
}

const TProxyAnswer& StateJpeg(int iconState) {
    return StateJpegs()[iconState >= 1 && iconState <= 8 ? static_cast<size_t>(iconState) : 0];
}

const TProxyAnswer& ProxyJpeg() {
    static const TProxyAnswer answer = [] {
        InitMonitorResources();
        return Kept("image/jpeg", IconJpeg(QImage(QStringLiteral(":/monitor/icons/menu/StatusProxy.png"))));
    }();
    return answer;
}

const TProxyAnswer& Warp() {
    static const TProxyAnswer answer =
        Kept("text/html",
             QByteArray(
                 "<html><head><title>Warp</title><body marginwidth=\"0\" marginheight=\"0\" topmargin=\"0\" "
                 "leftmargin=\"0\" bgcolor=\"#A0A0A0\" background=\"/dasquo_kestrix/back.gif\"><center>") +
                 (InitMonitorResources(), ResourceFile(QStringLiteral("warp/warp.html"))) +
                 QByteArray("</center></body></html>"));
    return answer;
}

QString StampFormat() {
    return PickLanguageText(QStringLiteral("MM/dd/yyyy hh:mm"), QStringLiteral("dd.MM.yyyy hh:mm"));
}

QString MonitorName(const QString& brand) {
    return brand + QStringLiteral("-Monitor ") + GetVersion();
}

QString WithQuery(const TProxyRequest& request, const QString& path) {
    return request.HasQuery ? path + QLatin1Char('?') + ClientRequestText(request.Query) : path;
}

// The client's path and query become one line to the router and nothing else: the road, host,
// port and credentials are the router's own. Only a dial request carries the router's login; a
// dial page of the telnet or FTP road goes as the profile has it.
TRequest PassThrough(const TProxyRequest& request, const TRouterAccess& access, const QString& dialPage) {
    if (!dialPage.isEmpty()) {
        TRequest dialled = RouterDialRequest(access, dialPage);
        if (dialled.Road != TRoad::Http)
            return dialled;
    }
    TRequest r = RouterPageRequest(access, QString());
    r.Lines = QStringList{WithQuery(request, ClientRequestText(request.RawPath.trimmed()))};
    if (dialPage.isEmpty()) {
        r.User.clear();
        r.Password = TSecret();
    }
    return r;
}

bool TimeServerActive() {
    try {
        TRegistry reg;
        return ReadStoredFlag(reg, store::TimeSyncServer);
    } catch (const std::exception&) {
        return false;
    }
}

// An empty cache gets a page that a copy with the same profile reads as an offline xDSL line; it
// stays until the next status fetch replaces it.
void FillEmptyCache() {
    frmSettings::SharedValues& s = frmSettings::Unit().Shared;
    TShownStatus& shown = ShownStatus();
    // Always the router's lock first, then the shown status's.
    QMutexLocker routerLock(&s.Lock);
    QMutexLocker shownLock(&shown.Lock);
    if (shown.IconState != 4 && shown.CachedStatusPage.isEmpty()) {
        const RouterProfile& p = s.Router;
        shown.CachedStatusPage = p.NotOnlineCheck + p.IsDSLCheck + p.IsStaticCheck + p.IsDynamicCheck;
    }
}

} // namespace

// The answers made of one state of the monitor, and what they were made of.
struct TStatusProxy::View {
    int IconState = 0;
    QString Page; // CachedStatusPage
    QString TrayTip;
    RouterProfile Router;
    TRouterAccess Access;
    QDateTime StartTime;

    QString StatusPath; // "/" + StatusSite, lower-cased
    std::vector<TDialPage> Dials;
    TProxyAnswer Status;
    TProxyAnswer Denied;
    // The start page shows the time to the minute: made once a minute.
    mutable QMutex StartLock;
    mutable qint64 StartMinute = -1;
    mutable TProxyAnswer Start;

    View(const frmSettings::SharedValues& s, const TShownStatus& shown)
        : IconState(shown.IconState), Page(shown.CachedStatusPage), TrayTip(shown.TrayTip), Router(s.Router),
          Access(s.Access), StartTime(StartupUnit().StartTime) {}

    // Made of the state S and Shown hold now.
    bool Of(const frmSettings::SharedValues& s, const TShownStatus& shown) const {
        if (shown.IconState != IconState || !SameText(shown.CachedStatusPage, Page) ||
            !SameText(shown.TrayTip, TrayTip))
            return false;
        for (const auto member : kProfileValues) {
            if (!SameText(s.Router.*member, Router.*member))
                return false;
        }
        for (const auto member : kAccessValues) {
            if (!SameText(s.Access.*member, Access.*member))
                return false;
        }
        return true;
    }

    void Make() {
        StatusPath = QLatin1Char('/') + Router.StatusSite.toLower();
        Dials = DialPages(Router);
        Status = Answer("text/html",
                        IconState == 4 ? QByteArray(kStatusProxyError)
                                       : QByteArray(kStatusProxyMark) + Page.toUtf8(),
                        true);
        Denied = Answer("text/html", AccessDeniedPage(Router.Brand), true);
    }

    TProxyAnswer StartAnswer() const {
        const qint64 minute = QDateTime::currentSecsSinceEpoch() / 60;
        QMutexLocker lock(&StartLock);
        if (minute != StartMinute) {
            TProxyPageValues page;
            page.Brand = Router.Brand;
            page.Address = Access.Address;
            if (!Access.Port.trimmed().isEmpty())
                page.Address += QLatin1Char(':') + Access.Port.trimmed();
            page.TrayTip = TrayTip;
            page.StartTime = StartTime;
            page.Now = QDateTime::currentDateTime();
            Start = Answer("text/html", StartPage(page), true);
            StartMinute = minute;
        }
        return Start;
    }
};

TProxySettings ReadProxySettings() {
    TProxySettings settings;
    TRegistry reg;
    if (reg.OpenKey(StoreKeyPath(store::StatusProxyExtensions), true))
        settings.Extensions = StoredText(reg, store::StatusProxyExtensions, settings.Extensions);
    settings.TimeServer = TimeServerActive();
    return settings;
}

std::vector<TDialPage> DialPages(const RouterProfile& profile) {
    std::vector<TDialPage> pages;
    for (const QString* request :
         {&profile.xDSLConnect, &profile.xDSLDisconnect, &profile.ModemConnect, &profile.ModemDisconnect}) {
        QString page = request->section(QLatin1Char('?'), 0, 0).trimmed();
        if (page.isEmpty() || page.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            continue;
        while (page.startsWith(QLatin1Char('/')))
            page.remove(0, 1);
        pages.push_back({QLatin1Char('/') + page, request->trimmed()});
    }
    return pages;
}

QString DialRequestOf(const QString& path, const std::vector<TDialPage>& pages) {
    for (const TDialPage& page : pages) {
        if (path.compare(page.Path, Qt::CaseInsensitive) == 0)
            return page.Request;
    }
    return {};
}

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
    // toLower gives back the same string when nothing changes, so lower-cased input costs nothing.
    const QString lower = path.toLower();
    for (const QString& e : extensions) {
        if (lower.contains(e.toLower()))
            return true;
    }
    return false;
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
    return Warp().Body;
}

QByteArray TrayIconJpeg(int iconState) {
    return StateJpeg(iconState).Body;
}

QByteArray ProxyMenuJpeg() {
    return ProxyJpeg().Body;
}

TStatusProxy::TStatusProxy(const TProxySettings& settings) {
    for (const QString& e : AllowedExtensions(settings.Extensions))
        extensions_.append(e.toLower());
    timeServer_ = Kept("text/html", settings.TimeServer ? "online" : "offline");
}

TStatusProxy::~TStatusProxy() = default;

// The view is checked against the state it was made of and replaced under the same lock.
std::shared_ptr<const TStatusProxy::View> TStatusProxy::CurrentView() {
    frmSettings::SharedValues& s = frmSettings::Unit().Shared;
    TShownStatus& shown = ShownStatus();
    QMutexLocker routerLock(&s.Lock);
    QMutexLocker shownLock(&shown.Lock);
    if (view_ && view_->Of(s, shown))
        return view_;
    auto fresh = std::make_shared<View>(s, shown);
    shownLock.unlock();
    routerLock.unlock();
    fresh->Make();
    routerLock.relock();
    view_ = fresh;
    return fresh;
}

TProxyRoute TStatusProxy::Route(const TProxyRequest& request) {
    std::shared_ptr<const View> v = CurrentView();
    const QString& path = request.Path;
    const QString lower = path.toLower();
    const QString dialPage = DialRequestOf(path, v->Dials);
    // Only a path of this server's own form reaches the router; anything else could name
    // another host in the request text.
    const bool allowed = (!dialPage.isEmpty() || ExtensionAllowed(lower, extensions_)) &&
                         !path.startsWith(QLatin1String("/warp/")) &&
                         request.RawPath.startsWith(QLatin1Char('/'));
    TProxyRoute route;
    if (allowed) {
        if (lower == v->StatusPath) {
            if (v->IconState != 4 && v->Page.isEmpty()) {
                FillEmptyCache();
                v = CurrentView();
            }
            route.Answer = v->Status;
            return route;
        }
        route.Blocking = [r = PassThrough(request, v->Access, dialPage)] {
            QString answer;
            ExecuteUrl(r, answer);
            return Answer("text/html", answer.toUtf8());
        };
        return route;
    }

    // The program's own answers, first match wins.
    if (path == QLatin1String("/dasquo_kestrix/statuslog.txt"))
        route.Answer = FileAnswer(StatusLogPath());
    else if (path == QLatin1String("/dasquo_kestrix/eventlog.txt"))
        route.Answer = FileAnswer(EventLogPath());
    else if (const auto r =
                 std::find_if(std::begin(kResources), std::end(kResources),
                              [&path](const TResourcePath& p) { return path == QLatin1String(p.Path); });
             r != std::end(kResources))
        route.Answer = Resources()[static_cast<size_t>(r - std::begin(kResources))];
    else if (path == QLatin1String("/warp/warp.htm"))
        route.Answer = Warp();
    else if (path == QLatin1String("/dasquo_kestrix/trayicon.jpg"))
        route.Answer = StateJpeg(v->IconState);
    else if (path == QLatin1String("/dasquo_kestrix/proxy.jpg"))
        route.Answer = ProxyJpeg();
    else if (path == QLatin1String("/dasquo_kestrix/timeserver.txt"))
        route.Answer = timeServer_;
    else if (path.isEmpty() || path == QLatin1String("/"))
        route.Answer = v->StartAnswer();
    else if (lower.endsWith(QLatin1String(".gif")))
        route.Answer = PlaceholderGif();
    else if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        route.Answer = PlaceholderJpeg();
    else
        route.Answer = v->Denied;
    return route;
}

TProxyAnswer IdHTTPServer1CommandGet(TStatusProxy& proxy, const TProxyRequest& request) {
    TProxyRoute route = proxy.Route(request);
    return route.Blocking ? route.Blocking() : route.Answer;
}

} // namespace kx
