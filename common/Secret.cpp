#include "common/Secret.h"

#include <QDebug>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <algorithm>
#include <ostream>

namespace kx {

QDebug operator<<(QDebug debug, const TSecret& secret) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "TSecret(" << secret.Shown() << ')';
    return debug;
}

void PrintTo(const TSecret& secret, std::ostream* os) {
    *os << "TSecret(" << secret.Shown().toStdString() << ')';
}

namespace {

// Where an authority ends: nothing of this stands unencoded in a host or its credentials.
bool EndsAuthority(QChar c) {
    static const QString kEnds = QStringLiteral("/?#\"'<>");
    return c.unicode() < 0x20 || c.isSpace() || kEnds.contains(c);
}

// Each secret in every form it travels in, the longest first so that a secret inside a longer
// one does not leave the rest of the longer one visible.
QStringList SecretForms(const QList<TSecret>& secrets) {
    QStringList forms;
    for (const TSecret& s : secrets) {
        const QString& clear = s.Reveal();
        if (clear.isEmpty())
            continue;
        forms << clear << QString::fromLatin1(QUrl::toPercentEncoding(clear))
              << QString::fromLatin1(clear.toUtf8().toBase64());
    }
    forms.removeDuplicates();
    std::stable_sort(forms.begin(), forms.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return forms;
}

// One pass from left to right, so that no form is searched for inside a mask put in before.
QString MaskForms(const QString& text, const QStringList& forms) {
    if (forms.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    for (qsizetype i = 0; i < text.size();) {
        const QString* hit = nullptr;
        for (const QString& form : forms) {
            if (form.front() == text.at(i) && view.mid(i).startsWith(form)) {
                hit = &form;
                break;
            }
        }
        if (hit) {
            out += kSecretMask;
            i += hit->size();
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

QString MaskUrlCredentials(QString text) {
    static const QString kSchemeEnd = QStringLiteral("://");
    for (qsizetype at = text.indexOf(kSchemeEnd); at >= 0; at = text.indexOf(kSchemeEnd, at)) {
        const qsizetype start = at + kSchemeEnd.size();
        const qsizetype end = UrlCredentialsEnd(text, start);
        if (end > start)
            text.replace(start, end - start, kSecretMask);
        at = start;
    }
    return text;
}

} // namespace

QString MaskSecrets(const QString& text, const QList<TSecret>& secrets) {
    // The secrets first: a password with a "/" in a URL would otherwise end the authority early.
    return MaskUrlCredentials(MaskForms(text, SecretForms(secrets)));
}

qsizetype UrlCredentialsEnd(const QString& text, qsizetype from) {
    qsizetype at = -1;
    for (qsizetype i = from; i < text.size() && !EndsAuthority(text.at(i)); ++i)
        if (text.at(i) == u'@')
            at = i;
    return at;
}

bool IsPasswordValueName(const QString& name) {
    return name.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

bool IsSecretValueName(const QString& name) {
    for (const char* user : {"LanUsername", "LanUsername_backup"})
        if (name.compare(QLatin1String(user), Qt::CaseInsensitive) == 0)
            return true;
    return IsPasswordValueName(name);
}

} // namespace kx
