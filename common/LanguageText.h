#pragma once
// The language choice and the language file: English or German texts by the user's country code,
// and a file next to the program that overrides any text by key and completes itself.

#include <QString>

#include <memory>

namespace kx {

class TCustomIniFile;

// The language file's extension of the monitor.
inline constexpr char LanguageFileExt[] = ".kxl_def";

// Process-wide state of the language unit.
struct LanguageTextState {
    // Set once the first language-file access of the process has written the [Language] header.
    bool HeaderFlag = false;
    // Tests choose the country; 0 means the user's locale.
    int CountryCodeOverride = 0;
};
LanguageTextState& LanguageTextUnit();

// Telephone country code of the user's locale; 49 when it cannot be told.
int GetUserCountryCode();
bool IsGermanCountryCode(int code); // 41, 43, 49, 352

// The German text for German-speaking countries, else the English one; unescaped.
QString PickLanguageText(const QString& english, const QString& german);
// The same choice without the unescape step (the installer's form).
QString PickLanguageTextRaw(const QString& english, const QString& german);

// The toolkit's own texts (the Yes and No of a message box, the file chooser) in the chosen
// language: Qt's translations of the system (Debian's qt6-translations-l10n) are installed into
// the running application for German and taken out for English. False when they were wanted but
// could not be loaded; English texts stay then.
bool LoadToolkitTranslations();

// "~#~" and "\n" become a CR; "\\n" stays as it is.
QString UnescapeLanguageText(const QString& text);
// For writing a built-in text into the file: LF dropped, CR becomes "\n".
QString EscapeLanguageText(const QString& text);

// Writes the [Language] section when it is missing; errors are ignored.
void WriteLanguageFileHeader(TCustomIniFile& file);

// One pass over the language file "program path with its extension replaced by Extension".
// A missing file is never created; keys that the file lacks are appended in the order they were
// asked for and written back by Flush (or the destructor).
class LanguageFile {
public:
    explicit LanguageFile(const QString& extension);
    ~LanguageFile();
    LanguageFile(const LanguageFile&) = delete;
    LanguageFile& operator=(const LanguageFile&) = delete;

    bool Exists() const;
    // The file's text for Key, or Default (then written back); empty without a language file.
    QString ReadText(const QString& key, const QString& defaultText);
    // PickLanguageText, replaced by the file's text when it has a non-empty one.
    QString Translate(const QString& english, const QString& german, const QString& key);
    // Writes appended keys. A read-only or locked file keeps its old content; the texts in use stay.
    void Flush();

private:
    std::unique_ptr<TCustomIniFile> ini_;
    QString section_;
};

// One-shot forms of LanguageFile::ReadText and LanguageFile::Translate.
QString ReadLanguageFileText(const QString& key, const QString& extension, const QString& defaultText);
QString TranslateText(const QString& english, const QString& german, const QString& key,
                      const QString& extension);

} // namespace kx
