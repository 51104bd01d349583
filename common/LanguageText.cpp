#include "common/LanguageText.h"

#include "platform/IniFile.h"
#include "platform/Locale.h"
#include "platform/ProgramPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace kx {

namespace {

const QString kCR = QStringLiteral("\r");

void ReplaceAllRepeated(QString& text, const QString& from, const QString& to) {
    while (text.contains(from))
        text.replace(from, to);
}

} // namespace

LanguageTextState& LanguageTextUnit() {
    static LanguageTextState state;
    return state;
}

int GetUserCountryCode() {
    const int forced = LanguageTextUnit().CountryCodeOverride;
    if (forced > 0)
        return forced;
    const int code = SystemCountryCode();
    return code > 0 ? code : 49;
}

bool IsGermanCountryCode(int code) {
    return code == 41 || code == 43 || code == 49 || code == 352;
}

QString PickLanguageTextRaw(const QString& english, const QString& german) {
    return IsGermanCountryCode(GetUserCountryCode()) ? german : english;
}

QString PickLanguageText(const QString& english, const QString& german) {
    return UnescapeLanguageText(PickLanguageTextRaw(english, german));
}

QString UnescapeLanguageText(const QString& text) {
    static const QString marker = QStringLiteral("\\~n");
    QString result = text;
    ReplaceAllRepeated(result, QStringLiteral("~#~"), kCR);
    ReplaceAllRepeated(result, QStringLiteral("\\\\n"), marker);
    ReplaceAllRepeated(result, QStringLiteral("\\n"), kCR);
    ReplaceAllRepeated(result, marker, QStringLiteral("\\\\n"));
    return result;
}

QString EscapeLanguageText(const QString& text) {
    QString result = text;
    result.remove(QLatin1Char('\n'));
    result.replace(kCR, QStringLiteral("\\n"));
    return result;
}

void WriteLanguageFileHeader(TCustomIniFile& file) {
    static const QString section = QStringLiteral("Language");
    try {
        if (file.SectionExists(section))
            return;
        const QString name = ProgramFileName();
        file.WriteString(
            section, QStringLiteral("Title"),
            PickLanguageText(QStringLiteral("Languagefile for"), QStringLiteral("Sprachdatei für")) +
                QLatin1Char(' ') + name);
        file.WriteString(section, QStringLiteral("BtTake"),
                         PickLanguageText(QStringLiteral("&Take over"), QStringLiteral("Ü&bernehmen")));
        file.WriteString(section, QStringLiteral("BtAbort"),
                         PickLanguageText(QStringLiteral("A&bort"), QStringLiteral("A&bbrechen")));
        file.WriteString(section, QStringLiteral("BtOK"), QStringLiteral("&OK"));
        file.WriteString(
            section, QStringLiteral("Info1"),
            PickLanguageText(QStringLiteral("This file contains the complete english language package for"),
                             QStringLiteral("Diese Datei enthällt das komplette deutsche Sprachpaket für")) +
                QLatin1Char(' ') + name + QLatin1Char('.'));
    } catch (const EIniFileException&) {
        // A header that cannot be written is no reason to stop reading the texts.
    }
}

bool LoadToolkitTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // One translator for the process, owned by the application.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (!IsGermanCountryCode(GetUserCountryCode()))
        return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

LanguageFile::LanguageFile(const QString& extension) : section_(ProgramFileName()) {
    QString path = DataPathWithExt(extension);
    // A language file that came with a program in a folder the user cannot write is still read.
    if (!QFileInfo(path).isFile())
        path = ProgramPathWithExt(extension);
    if (!QFileInfo(path).isFile())
        return;
    // One read and one write for the whole pass instead of one rewrite per missing key.
    ini_ = std::make_unique<TMemIniFile>(path);
    LanguageTextState& unit = LanguageTextUnit();
    if (!unit.HeaderFlag) {
        WriteLanguageFileHeader(*ini_);
        unit.HeaderFlag = true;
    }
}

LanguageFile::~LanguageFile() {
    Flush();
}

bool LanguageFile::Exists() const {
    return ini_ != nullptr;
}

QString LanguageFile::ReadText(const QString& key, const QString& defaultText) {
    if (!ini_)
        return QString();
    // A file made by the Windows program names its section after "<program>.exe".
    for (const QString& section : {section_, section_ + QStringLiteral(".exe")})
        if (ini_->ValueExists(section, key))
            return UnescapeLanguageText(ini_->ReadString(section, key, QString()).trimmed());
    try {
        ini_->WriteString(section_, key, EscapeLanguageText(defaultText));
    } catch (const EIniFileException&) {
        // The text is still used; only the completion of the file is lost.
    }
    return defaultText;
}

QString LanguageFile::Translate(const QString& english, const QString& german, const QString& key) {
    const QString text = PickLanguageText(english, german);
    const QString fileText = ReadText(key, text);
    return fileText.isEmpty() ? text : fileText;
}

void LanguageFile::Flush() {
    if (!ini_)
        return;
    try {
        ini_->UpdateFile();
    } catch (const EIniFileException&) {
        // A read-only or locked language file stays as it is; the texts in use are complete.
    }
}

QString ReadLanguageFileText(const QString& key, const QString& extension, const QString& defaultText) {
    LanguageFile file(extension);
    return file.ReadText(key, defaultText);
}

QString TranslateText(const QString& english, const QString& german, const QString& key,
                      const QString& extension) {
    LanguageFile file(extension);
    return file.Translate(english, german, key);
}

} // namespace kx
