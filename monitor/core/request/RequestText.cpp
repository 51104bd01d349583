#include "monitor/core/request/RequestText.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace kx {

namespace {

const QString kLineSeparator = QStringLiteral("~#~");
const QString kBlankCredential = QStringLiteral("%20");

// ASCII only, so a host text with a leftover "@", "%", bracket, space or control character makes
// SplitHttpLine report an invalid target.
bool IsHostChar(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
           c == QLatin1Char('-') || c == QLatin1Char('_');
}

// False for empty text, and only ASCII digits count, so a sign or blank makes the text no number.
bool IsDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A port text of digits only, as a number in 1..65535; 0 otherwise.
int PortNumber(const QString& text) {
    // The length limit comes before the conversion, so toInt sees 99999 at most and can't
    // overflow. "00080" gives 80, while "000080" has six characters and gives 0.
    if (!IsDigits(text) || text.size() > 5)
        return 0;
    const int port = text.toInt();
    return port <= 65535 ? port : 0;
}

} // namespace

int TRequest::PortOrDefault() const {
    if (Port > 0)
        return Port;
    switch (Road) {
    case TRoad::Https:
        return 443;
    case TRoad::Telnet:
        return 23;
    case TRoad::Ftp:
        return 21;
    default:
        return 80;
    }
}

void ReadHostAndPort(const QString& host, const QString& port, TRequest& request) {
    request.Host = host;
    if (host.isEmpty()) {
        request.Error = QStringLiteral("no host is given");
        return;
    }
    if (!std::all_of(host.begin(), host.end(), IsHostChar)) {
        request.Error = QStringLiteral("\"%1\" is no host name or IP address").arg(MaskSecrets(host));
        return;
    }
    // A port text that is no number leaves the road's own port.
    request.Port = 0;
    if (IsDigits(port)) {
        request.Port = PortNumber(port);
        if (request.Port == 0)
            request.Error = QStringLiteral("%1 is no TCP port").arg(port);
    }
}

void ReadAuthority(const QString& authority, TRequest& request) {
    QString hostPort = authority.trimmed();
    // Host names hold no "@", so the last one ends the credentials even when a password holds one.
    const qsizetype at = hostPort.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString credentials = hostPort.left(at);
        hostPort = hostPort.mid(at + 1);
        const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
        // Without ":" the whole text is the password.
        request.User = colon < 0 ? QString() : CredentialText(credentials.left(colon));
        request.Password = TSecret(CredentialText(colon < 0 ? credentials : credentials.mid(colon + 1)));
        if (credentials.contains(QLatin1Char('\\'))) {
            request.Error = QStringLiteral("the credentials before the host hold a \"\\\"");
            return;
        }
    }
    const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
    ReadHostAndPort(hostPort.left(colon), colon < 0 ? QString() : hostPort.mid(colon + 1), request);
}

TRequest ReadRequestText(const QString& text) {
    struct TScheme {
        QLatin1String Text;
        TRoad Road;
    };
    static const TScheme schemes[] = {{QLatin1String("http://"), TRoad::Http},
                                      {QLatin1String("https://"), TRoad::Https},
                                      {QLatin1String("/telnet:"), TRoad::Telnet},
                                      {QLatin1String("/ftp:"), TRoad::Ftp}};
    TRequest r;
    QString rest;
    for (const TScheme& s : schemes) {
        if (text.startsWith(s.Text, Qt::CaseInsensitive)) {
            r.Road = s.Road;
            rest = text.mid(s.Text.size());
            break;
        }
    }
    const auto refused = [&](const QString& why) {
        r.Error = QStringLiteral("\"%1\": %2").arg(MaskSecrets(text, {r.Password}), why);
        return r;
    };
    if (r.Road == TRoad::None)
        return refused(QStringLiteral("it begins with none of http://, https://, /telnet: and /ftp:"));
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    ReadAuthority(rest.left(slash), r);
    if (!r.Error.isEmpty())
        return refused(r.Error);
    QString commands = slash < 0 ? QString() : rest.mid(slash + 1);
    // The dial form: a road to the router's own address, directly after it.
    if (r.Road == TRoad::Http) {
        const QString page = commands;
        r.Road = DialPageRoad(page, commands);
    }
    if (r.Road == TRoad::Telnet)
        r.Port = 0;
    r.Lines = RoadLines(r.Road, commands);
    return r;
}

TRoad DialPageRoad(const QString& page, QString& commands) {
    for (const auto& [marker, road] :
         {std::pair{QLatin1String("telnet:"), TRoad::Telnet}, std::pair{QLatin1String("ftp:"), TRoad::Ftp}}) {
        if (page.startsWith(marker)) {
            commands = page.mid(marker.size());
            return road;
        }
    }
    commands = page;
    return TRoad::Http;
}

bool HasWebScheme(const QString& text) {
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

TRequest ReadWebAddress(const QString& address) {
    // A fragment never goes to the server (and so no "~#~" forms a second line).
    QString text = address.trimmed();
    text = text.left(text.indexOf(QLatin1Char('#')));
    return ReadRequestText(HasWebScheme(text) ? text : QStringLiteral("http://") + text);
}

QStringList RoadLines(TRoad road, const QString& commands) {
    QStringList lines = SplitRequestLines(commands + kLineSeparator);
    if (road == TRoad::Http || road == TRoad::Https)
        for (QString& line : lines)
            line.prepend(QLatin1Char('/'));
    return lines;
}

TRequest HttpGetRequest(const QString& host, int port, const QString& pathAndQuery) {
    TRequest r;
    r.Road = TRoad::Http;
    ReadHostAndPort(host.trimmed(), QString::number(port), r);
    r.Lines = QStringList{pathAndQuery.startsWith(QLatin1Char('/')) ? pathAndQuery
                                                                    : QLatin1Char('/') + pathAndQuery};
    return r;
}

QString RequestShown(const TRequest& r) {
    static const char* const scheme[] = {"", "http://", "https://", "/telnet:", "/ftp:"};
    QString shown = QLatin1String(scheme[static_cast<int>(r.Road)]);
    if (r.HasCredentials())
        shown += QString::fromLatin1(QUrl::toPercentEncoding(r.User)) + QLatin1Char(':') +
                 r.Password.Shown() + QLatin1Char('@');
    shown += r.Host;
    if (r.Port > 0)
        shown += QLatin1Char(':') + QString::number(r.Port);
    const bool http = r.Road == TRoad::Http || r.Road == TRoad::Https;
    QStringList lines = r.Lines;
    if (http)
        for (QString& line : lines)
            if (line.startsWith(QLatin1Char('/')))
                line.remove(0, 1);
    shown += QLatin1Char('/') + lines.join(kLineSeparator);
    return MaskSecrets(shown, {r.Password});
}

// "a~#~b~#~" splits into "a", "b" and an empty rest, which is dropped. Unterminated text yields no
// line at all, which is why ParseRequestText ends each payload with the separator. Empty lines
// between separators are kept.
QStringList SplitRequestLines(const QString& payload) {
    QStringList lines = payload.split(kLineSeparator);
    lines.removeLast(); // what follows the last separator (all of it when there is none)
    return lines;
}

// Replaces each "[n]" by the character with that code, so "[13]" becomes a carriage return. A "["
// without a later "]" stays as plain text, but anything except digits between the two raises
// EConvertError.
QString ExpandCharCodes(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        const QString digits = text.mid(open + 1, close - open - 1);
        int code = 0;
        for (const QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                throw EConvertError("\"[" + digits.toStdString() +
                                    "]\" is no character code (a decimal number)");
            // Reducing at each digit gives the same result as reducing the whole number and keeps
            // long digit runs from overflowing: "[269]" goes 2, 26, 13.
            code = (code * 10 + (c.unicode() - '0')) % 256;
        }
        out += text.mid(pos, open - pos);
        // Code 0 adds nothing, so "[0]", "[256]" and "[]" just vanish from the text.
        if (code != 0)
            out += QChar(code);
        pos = close + 1;
    }
    out += text.mid(pos);
    return out;
}

// A lone "%20" stands for an empty credential and must be caught before decoding, which would turn
// it into a space.
QString CredentialText(const QString& text) {
    if (text == kBlankCredential)
        return {};
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString RequestUrl(bool tls, const QString& host, int port, const QString& path) {
    static const char hex[] = "0123456789ABCDEF";
    // A fragment is never sent, so "#" would cut the path short.
    const auto escaped = [](char16_t c) {
        return c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' || c == '>' || c == '\\' ||
               c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
    };
    // Every status request passes here; its path seldom needs escaping.
    const bool plain =
        std::none_of(path.cbegin(), path.cend(), [&](QChar c) { return escaped(c.unicode()); });
    const QByteArray bytes = plain ? QByteArray() : path.toUtf8();
    QString url;
    url.reserve(16 + host.size() + (plain ? path.size() : 3 * bytes.size()));
    url += tls ? QLatin1String("https://") : QLatin1String("http://");
    url += host;
    url += QLatin1Char(':');
    url += QString::number(port);
    if (plain)
        return url += path;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (escaped(c)) {
            url += QLatin1Char('%');
            url += QLatin1Char(hex[c >> 4]);
            url += QLatin1Char(hex[c & 0x0F]);
        } else {
            url += QLatin1Char(static_cast<char>(c));
        }
    }
    return url;
}

QString FillPlaceholders(const QString& templ, const QString& user, const QString& password) {
    // Every status request passes here; most paths hold no placeholder.
    if (!templ.contains(QLatin1Char('[')))
        return templ;
    const QString un = QString::fromLatin1(QUrl::toPercentEncoding(user));
    const QString pw = QString::fromLatin1(QUrl::toPercentEncoding(password));
    QString out;
    out.reserve(templ.size());
    qsizetype pos = 0;
    while (pos < templ.size()) {
        const QStringView next = QStringView(templ).sliced(pos).left(4);
        if (next.compare(QLatin1String("[un]"), Qt::CaseInsensitive) == 0) {
            out += un;
            pos += 4;
        } else if (next.compare(QLatin1String("[pw]"), Qt::CaseInsensitive) == 0) {
            out += pw;
            pos += 4;
        } else {
            out += templ[pos++];
        }
    }
    return out;
}

bool IsPostTemplate(const QString& templ) {
    return templ.endsWith(QLatin1String("[post]"), Qt::CaseInsensitive);
}

// "login.cgi?u=[un]&p=[pw][post]" gives the path "login.cgi" and the fields "u=[un]&p=[pw]"; the 6
// is the length of "[post]". Without a "?" Fields stays empty.
TPostTemplate SplitPostTemplate(const QString& templ) {
    TPostTemplate t;
    t.Path = IsPostTemplate(templ) ? templ.left(templ.size() - 6) : templ;
    const qsizetype query = t.Path.indexOf(QLatin1Char('?'));
    if (query >= 0) {
        t.Fields = t.Path.mid(query + 1);
        t.Path = t.Path.left(query);
    }
    return t;
}

// Pieces are cut before decoding, so a "%26" inside a value survives as "&". "a=1&b&c=x%3Dy" gives
// (a, 1) and (c, x=y): a piece without "=" is skipped. Order and repeated names are kept, and "+"
// is not turned into a space.
QList<QPair<QString, QString>> FormFields(const QString& fields) {
    QList<QPair<QString, QString>> list;
    for (const QString& piece : fields.split(QLatin1Char('&'))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        list.append({QUrl::fromPercentEncoding(piece.left(eq).toUtf8()),
                     QUrl::fromPercentEncoding(piece.mid(eq + 1).toUtf8())});
    }
    return list;
}

} // namespace kx
