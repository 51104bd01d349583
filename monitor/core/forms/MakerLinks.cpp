#include "monitor/core/forms/MakerLinks.h"

#include "common/InstallSettings.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/WebPage.h"

#include <QStringList>

#include <algorithm>

namespace kx {

namespace {

// The number that stands in for a hotline nobody has set up, compared by its digits.
constexpr char kPlaceholderNumber[] = "+49 900 000000";

QString Digits(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// Names kept for examples and tests (RFC 2606), and every name under them.
bool IsReservedHost(const QString& host) {
    static const QStringList reserved = {QStringLiteral("example"),     QStringLiteral("invalid"),
                                         QStringLiteral("test"),        QStringLiteral("example.com"),
                                         QStringLiteral("example.net"), QStringLiteral("example.org")};
    QString h = host.toLower();
    if (h.endsWith(u'.'))
        h.chop(1);
    return std::any_of(reserved.begin(), reserved.end(),
                       [&h](const QString& domain) { return h == domain || h.endsWith(u'.' + domain); });
}

} // namespace

bool IsRealContact(const QString& contact) {
    const QString c = contact.trimmed();
    if (c.isEmpty())
        return false;
    const QString digits = Digits(c);
    if (!digits.isEmpty() && digits == Digits(QString::fromLatin1(kPlaceholderNumber)))
        return false;
    QString host;
    const qsizetype at = c.lastIndexOf(u'@');
    if (at >= 0 && !c.contains(QLatin1String("://")))
        host = c.mid(at + 1);
    else
        host = QUrl::fromUserInput(c).host();
    return host.isEmpty() ? !digits.isEmpty() : !IsReservedHost(host);
}

QString RealContact(const char* setting) {
    const QString value = QString::fromLatin1(setting);
    return IsRealContact(value) ? value : QString();
}

QUrl HelpPageLink() {
    return HelpTopicLink(Language().Help_Index);
}

QUrl LinkThrough(const QString& redirect, const QString& target) {
    if (!IsRealContact(target))
        return HelpPageLink();
    if (!IsRealContact(redirect))
        return QUrl::fromUserInput(target.trimmed());
    return QUrl(redirect + QStringLiteral("/redir/prog.php4?url=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(target)),
                QUrl::StrictMode);
}

QUrl MakerRedirectLink(const QString& target) {
    return LinkThrough(QString::fromLatin1(settings::MakerWebSite), target);
}

} // namespace kx
