/*
 * Writes the archive's list file and converts its scrambled values: WriteListFile encodes Path and
 * Title with EncodeListValue, and the setup window's code reads them back with DecodeListValue.
 */
#include "setup/core/ListFile.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "platform/IniFile.h"

#include <QByteArray>
#include <QFile>

namespace kx::setup {

namespace {

QString G() {
    return QString::fromLatin1(GlobalSection);
}

} // namespace

// Scrambling takes 1 here and 0 in DecodeListValue, with the same key; both must change together.
QString EncodeListValue(const QString& plain) {
    const QString scrambled = ScrambleText(plain, 1, QString::fromLatin1(settings::MailKey));
    return QString::fromLatin1(scrambled.toLatin1().toBase64());
}

std::optional<QString> DecodeListValue(const QString& stored) {
    for (const QChar ch : stored) {
        if (ch.unicode() > 0x7F)
            return std::nullopt;
    }
    // Without the abort option, foreign characters would be skipped and a damaged value would
    // decode to something else; with it, the result is nothing.
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return ScrambleText(QString::fromLatin1(*decoded), 0, QString::fromLatin1(settings::MailKey));
}

// Four digits are the minimum, not a limit: 7 gives File0007, 12345 gives File12345.
QString FileKeyName(int index) {
    return QStringLiteral("File") + QString::number(index).rightJustified(4, QLatin1Char('0'));
}

void WriteListFile(const QString& fileName, const TListFileValues& values) {
    // Starts from no file, so keys of an earlier list do not survive.
    QFile::remove(fileName);
    TMemIniFile ini(fileName);
    // A missing key lets MainFormCreate use its default folder.
    if (!values.Path.isEmpty())
        ini.WriteString(G(), QString::fromLatin1(PathKey), EncodeListValue(values.Path));
    ini.WriteString(G(), QString::fromLatin1(TitleKey), EncodeListValue(values.Title));
    ini.WriteString(G(), QString::fromLatin1(InfoKey), values.Info);
    ini.WriteString(G(), QString::fromLatin1(CompressedKey),
                    values.Compressed ? QString::fromLatin1(TrueText) : QStringLiteral("False"));
    ini.WriteString(G(), QString::fromLatin1(AutoStartKey), values.AutoStart);
    ini.WriteString(G(), QString::fromLatin1(LockedKey),
                    values.Locked ? QString::fromLatin1(TrueText) : QStringLiteral("False"));
    for (int i = 0; i < values.Files.size(); ++i)
        ini.WriteString(QString::fromLatin1(FilesSection), FileKeyName(i), values.Files[i]);
    ini.UpdateFile();
}

} // namespace kx::setup
