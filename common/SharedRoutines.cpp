#include "common/SharedRoutines.h"

#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

extern const char kxProgramVersion[];

namespace kx {

namespace {

QByteArray ScrambleBytes(QByteArray data, int mode, const QByteArray& key) {
    if (key.isEmpty() || data.isEmpty())
        return data;
    const qsizetype length = data.size();
    // Round(Length * 2 / 3); the fraction is never exactly one half.
    const qsizetype counterLimit = (2 * length + 1) / 3;
    qsizetype counter = 1;
    qsizetype keyIndex = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const int c = static_cast<unsigned char>(data[i]);
        const int k = static_cast<unsigned char>(key[keyIndex]);
        const int step = static_cast<int>(counter);
        const int value = mode == 1 ? c + k - step : c - k + step;
        data[i] = static_cast<char>(static_cast<unsigned char>(value & 0xFF));
        if (++counter > counterLimit)
            counter = 1;
        if (++keyIndex == key.size())
            keyIndex = 0;
    }
    return data;
}

} // namespace

QString ScrambleText(const QString& text, int mode, const QString& key) {
    if (mode != 0 && mode != 1)
        return text;
    const QByteArray keyBytes = key.toLatin1();
    if (mode == 1) {
        // Clear text goes in as UTF-8, so no character is lost; scrambled text is bytes.
        return QString::fromLatin1(ScrambleBytes(text.toUtf8(), 1, keyBytes));
    }
    // Scrambled text holds only code points 0-255; anything else was never scrambled by us.
    for (const QChar ch : text) {
        if (ch.unicode() > 0xFF)
            return text;
    }
    return DecodeTextBytes(ScrambleBytes(text.toLatin1(), 0, keyBytes));
}

QString GetVersion() {
    return QString::fromLatin1(kxProgramVersion);
}

QString GetTempFileNameWithExt(const QString& extension) {
    const QString folder = TempFolder();
    // O_EXCL makes the name ours the moment it is found free; no placeholder file is left over.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const quint32 unique = QRandomGenerator::global()->generate();
        const QString name = folder + QLatin1Char('~') +
                             QString::number(unique, 16).toUpper().rightJustified(8, QLatin1Char('0')) +
                             extension;
        const QByteArray encoded = QFile::encodeName(name);
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    return QString();
}

QString DeleteAllOf(const QString& sub, const QString& text) {
    if (sub.isEmpty())
        return text;
    QString result = text;
    qsizetype pos;
    while ((pos = result.indexOf(sub)) >= 0)
        result.remove(pos, sub.size());
    return result;
}

QString HTTPEncode(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    QString result;
    const QByteArray bytes = text.toUtf8();
    result.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0)
            break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' || c == '.' ||
            c == '@' || c == '_') {
            result += QLatin1Char(static_cast<char>(c));
        } else if (c == ' ') {
            result += QLatin1Char('+');
        } else {
            result += QLatin1Char('%');
            result += QLatin1Char(hex[c >> 4]);
            result += QLatin1Char(hex[c & 0x0F]);
        }
    }
    return result;
}

} // namespace kx
