#include "monitor/core/cycle/CompactText.h"

#include <QStringList>

namespace kx {

QString CompactText(const QString& text) {
    // Every status page passes here a few times per cycle: written straight into the buffer.
    QString out(text.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = to;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == u' ' || u == u'"' || u == u'\'')
            continue;
        *to++ = (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
    }
    out.truncate(to - begin);
    return out;
}

bool MarkerOccurs(const QString& page, const QString& marker) {
    return !marker.isEmpty() && marker != u"~~" && page.contains(marker);
}

bool IsValidIPv4(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool CutWanIP(QString& statusPage, const QString& beforeIP, const QString& afterIP, QString& wanIP) {
    if (!MarkerOccurs(statusPage, beforeIP))
        return false;
    const qsizetype start = statusPage.indexOf(beforeIP) + beforeIP.size();
    const qsizetype end = afterIP.isEmpty() ? -1 : statusPage.indexOf(afterIP, start);
    const qsizetype length = end < 0 ? 0 : end - start;
    wanIP = statusPage.mid(start, length).trimmed();
    if (!IsValidIPv4(wanIP)) {
        statusPage.replace(start, length, QStringLiteral("0.0.0.0"));
        wanIP = QStringLiteral("0.0.0.0");
    }
    return true;
}

} // namespace kx
