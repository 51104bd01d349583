/*
 * Pure text routines that take a request text apart and prepare its pieces for telnet, FTP or
 * HTTP. A request is first cut into protocol, host text and payload; the host text keeps its
 * credentials, which the parser for that protocol separates later. The payload is then split into
 * lines, and for HTTP each line is joined to the address and checked before an encoded URL is
 * built. Login templates take another path: placeholders are filled with percent-encoded values,
 * and a post template's field text is decoded into pairs. Nothing is shared between calls except
 * constants.
 */
#include "monitor/core/request/RequestText.h"

#include <QUrl>

#include <algorithm>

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

// Splits "user:password" (without ":" the whole text is the password).
void SplitCredentials(const QString& credentials, QString& user, QString& password) {
    const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        user.clear();
        password = CredentialText(credentials);
    } else {
        // The cut is made before decoding, so a user name may hold a colon written as "%3A"; a
        // password may hold a plain one, since only the first colon divides.
        user = CredentialText(credentials.left(colon));
        password = CredentialText(credentials.mid(colon + 1));
    }
}

} // namespace

TRequestParts ParseRequestText(const QString& text) {
    TRequestParts parts;
    QString rest;
    static const QString telnet = QStringLiteral("/telnet:");
    static const QString ftp = QStringLiteral("/ftp:");
    static const QString https = QStringLiteral("https://");
    static const QString http = QStringLiteral("http://");
    qsizetype marker = -1;
    if ((marker = text.indexOf(telnet)) >= 0) {
        parts.Protocol = QStringLiteral("telnet");
        rest = text.mid(marker + telnet.size());
    } else if ((marker = text.indexOf(ftp)) >= 0) {
        parts.Protocol = QStringLiteral("ftp");
        rest = text.mid(marker + ftp.size());
    } else if (text.contains(https)) {
        parts.Protocol = https;
        rest = text.mid(8);
    } else if (text.contains(http)) {
        parts.Protocol = http;
        rest = text.mid(7);
    } else {
        return parts;
    }

    // A dial page: the router address stands between "http://" and the marker.
    if ((parts.Protocol == QLatin1String("telnet") || parts.Protocol == QLatin1String("ftp")) &&
        text.startsWith(http)) {
        parts.Host = text.mid(http.size(), marker - http.size());
        parts.Payload = rest + kLineSeparator;
        return parts;
    }

    // An "@" behind the first "/" belongs to the path (a query part), not to credentials.
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    const qsizetype firstSlash = rest.indexOf(QLatin1Char('/'));
    if (at >= 0 && firstSlash >= 0 && at < firstSlash) {
        parts.Host = rest.left(at + 1);
        rest = rest.mid(at + 1);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        parts.Host += rest.left(slash);
        parts.Payload = rest.mid(slash + 1) + kLineSeparator;
    } else {
        // Without a "/" nothing marks the end of a host, so the whole text is payload and Host
        // stays empty.
        parts.Payload = rest + kLineSeparator;
    }
    return parts;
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

TTelnetTarget ParseTelnetHost(const QString& hostText) {
    TTelnetTarget t;
    // Host names hold no "@", so the last one ends the credentials even when a password
    // holds one.
    const qsizetype at = hostText.lastIndexOf(QLatin1Char('@'));
    QString host = hostText;
    if (at >= 0) {
        const QString credentials = hostText.left(at);
        const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            t.Password = CredentialText(credentials.mid(colon + 1));
        host = hostText.mid(at + 1);
    }
    // Telnet always uses its own port; a port here is the router's web port.
    t.Host = host.section(QLatin1Char(':'), 0, 0);
    return t;
}

TFtpTarget ParseFtpHost(const QString& hostText) {
    TFtpTarget t;
    QString hostPart = hostText;
    const qsizetype at = hostText.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString credentials = hostText.left(at);
        hostPart = hostText.mid(at + 1);
        if (!credentials.contains(QLatin1Char('/')) && !credentials.contains(QLatin1Char('\\')))
            SplitCredentials(credentials, t.Username, t.Password);
    }
    const qsizetype slash = hostPart.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        hostPart = hostPart.left(slash);
    const qsizetype colon = hostPart.indexOf(QLatin1Char(':'));
    t.Host = colon >= 0 ? hostPart.left(colon) : hostPart;
    if (colon >= 0) {
        const QString portText = hostPart.mid(colon + 1);
        // Port keeps its default when the text behind the colon is empty or not a number.
        if (IsDigits(portText))
            t.Port = PortNumber(portText); // 0 (no port) for a number out of range
    }
    return t;
}

THttpTarget SplitHttpCredentials(const QString& protocol, const QString& hostText) {
    THttpTarget t;
    t.Url = protocol + hostText;
    const qsizetype slashes = t.Url.indexOf(QStringLiteral("//"));
    const qsizetype start = slashes < 0 ? 0 : slashes + 2;
    qsizetype end = t.Url.indexOf(QLatin1Char('/'), start);
    if (end < 0)
        end = t.Url.size();
    // Searching backwards from the end of the host part ignores an "@" in the path and lets a
    // password hold one. The test below covers both no match and a match before the host.
    const qsizetype at = t.Url.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return t;
    const QString credentials = t.Url.mid(start, at - start);
    if (credentials.contains(QLatin1Char('\\')))
        return t;
    t.HasCredentials = true;
    SplitCredentials(credentials, t.Username, t.Password);
    t.Url.remove(start, at + 1 - start);
    return t;
}

THttpLineTarget SplitHttpLine(const QString& url, const QString& line) {
    THttpLineTarget t;
    QString rest = url + QLatin1Char('/') + line;
    if (rest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        t.Tls = true;
        t.Port = 443;
        rest = rest.mid(8);
    } else if (rest.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        rest = rest.mid(7);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString hostPart = rest.left(slash);
    t.Path = QLatin1Char('/') + rest.mid(slash + 1);
    const qsizetype colon = hostPart.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString portText = hostPart.mid(colon + 1);
        t.Port = IsDigits(portText) ? PortNumber(portText) : 80;
        hostPart = hostPart.left(colon);
    }
    t.Host = hostPart;
    // Port is 0 here for a number outside 1..65535, so such a target is refused just like one with
    // an empty host.
    t.Valid = !t.Host.isEmpty() && t.Port > 0 && std::all_of(t.Host.begin(), t.Host.end(), IsHostChar);
    return t;
}

// The path is encoded byte by byte as UTF-8, so "ä" becomes "%C3%A4". "%" itself passes unchanged,
// which keeps escapes already in the path from being encoded twice.
QString RequestUrl(bool tls, const QString& host, int port, const QString& path) {
    static const char hex[] = "0123456789ABCDEF";
    QString url = (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host + QLatin1Char(':') +
                  QString::number(port);
    const QByteArray bytes = path.toUtf8();
    url.reserve(url.size() + bytes.size());
    for (const char ch : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and break both the range test
        // and the index into hex.
        const auto c = static_cast<unsigned char>(ch);
        // A fragment is never sent, so "#" would cut the path short.
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}') {
            url += QLatin1Char('%');
            url += QLatin1Char(hex[c >> 4]);
            url += QLatin1Char(hex[c & 0x0F]);
        } else {
            url += QLatin1Char(static_cast<char>(c));
        }
    }
    return url;
}

// Encoding keeps a "&" or "=" in a credential from splitting the query: "p&q" goes in as "p%26q".
// The text is scanned once and inserted values are never scanned again.
QString FillPlaceholders(const QString& templ, const QString& user, const QString& password) {
    const QString un = QString::fromLatin1(QUrl::toPercentEncoding(user));
    const QString pw = QString::fromLatin1(QUrl::toPercentEncoding(password));
    QString out;
    out.reserve(templ.size());
    qsizetype pos = 0;
    while (pos < templ.size()) {
        if (templ.mid(pos, 4).compare(QLatin1String("[un]"), Qt::CaseInsensitive) == 0) {
            out += un;
            pos += 4;
        } else if (templ.mid(pos, 4).compare(QLatin1String("[pw]"), Qt::CaseInsensitive) == 0) {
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
