#pragma once
// A secret (a password) as a value of its own, so that it never prints in the clear, and the one
// masker for every text the program shows or writes: logs, reports, status lines, message boxes.

#include <QList>
#include <QString>

#include <iosfwd>
#include <utility>

class QDebug;

namespace kx {

// What stands where a secret was.
inline const QString kSecretMask = QStringLiteral("[pw]");

class TSecret {
public:
    TSecret() = default;
    explicit TSecret(QString clear) : clear_(std::move(clear)) {}

    // The clear text, only where it is sent to its own host or stored scrambled.
    const QString& Reveal() const { return clear_; }
    bool IsEmpty() const { return clear_.isEmpty(); }
    // The mask, or nothing for an empty secret.
    QString Shown() const { return clear_.isEmpty() ? QString() : kSecretMask; }

    bool operator==(const TSecret&) const = default;

private:
    QString clear_;
};

// Printing shows the mask, never the text (test failures, debug output).
QDebug operator<<(QDebug debug, const TSecret& secret);
void PrintTo(const TSecret& secret, std::ostream* os);

// Text as it may be shown: every given secret (as written, percent-encoded, and in base64 as
// AUTH LOGIN sends it) and the credentials of any URL ("scheme://user:password@host", also
// "user@host") replaced by the mask.
QString MaskSecrets(const QString& text, const QList<TSecret>& secrets = {});

// The one rule for credentials in a URL: Text from From on is an authority and what follows it
// (the text after "://"). The authority ends at the first "/", "?", "#", blank, control character,
// quote or angle bracket; the credentials end at its last "@" (one inside a password must not
// leave the rest visible). Returns the index of that "@", or -1 when the authority has none.
qsizetype UrlCredentialsEnd(const QString& text, qsizetype from = 0);

// Whether a value of the store is a secret by its name: a password (stored scrambled), or the
// router's user name (stored as it is).
bool IsPasswordValueName(const QString& name);
bool IsSecretValueName(const QString& name);

} // namespace kx
