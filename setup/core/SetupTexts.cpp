/*
 * Builds the installer's wording in two languages and returns the one that PickLanguageTextRaw
 * chooses at the moment of the call; nothing is kept between calls. Fixed pairs go through Pick,
 * while texts with a count, a name or a path are put together in both languages first and then
 * handed over as a pair. Labels that read the same in both languages skip the choice.
 */
#include "setup/core/SetupTexts.h"

#include "common/LanguageText.h"
#include "common/SharedRoutines.h"

namespace kx::setup::texts {

namespace {

// The literals are UTF-8 bytes because the German ones hold umlauts. The raw form leaves sequences
// such as ~#~ as they stand, where PickLanguageText turns them into a CR.
QString Pick(const char* english, const char* german) {
    return PickLanguageTextRaw(QString::fromUtf8(english), QString::fromUtf8(german));
}

} // namespace

QString TargetFolderLabel() {
    return Pick("Target fol&der:", "Zielor&dner:");
}
QString OkButton() {
    return QStringLiteral("&OK");
}
QString ExitButton() {
    return Pick("&Exit", "B&eenden");
}
QString InfoButton() {
    return QStringLiteral("&Info");
}
QString CloseIfFinished() {
    return Pick("Close if fini&shed", "Nach beenden &schliessen");
}
QString CompressedHint() {
    return Pick("This archive is compressed with UPX.", "Dieses Archiv wurde mit UPX komprimiert.");
}
// The file name changes its place with the language, so a common prefix would not do: "demo" gives
// "Autorun demo" or "demo automatisch ausführen".
QString Autorun(const QString& autoStart) {
    return PickLanguageTextRaw(QStringLiteral("Autorun ") + autoStart,
                               autoStart + QStringLiteral(" automatisch ausführen"));
}
QString AboutProgram() {
    return QStringLiteral("Setup ") + GetVersion();
}
QString AboutBuilder() {
    return Pick("Created with Stowbox Builder", "Erstellt mit Stowbox Builder");
}
QString FolderBrowserCaption() {
    return Pick("Choose the target folder", "Wählen Sie das Zielverzeichnis aus");
}
QString AskCreateFolder() {
    return Pick("The folder does not exist! Will you create the folder?",
                "Der Ordner existiert nicht! Soll der Ordner erstellt werden?");
}
QString FolderNotCreated() {
    return Pick("The folder could not be created!", "Der Ordner konnte nicht erstellt werden!");
}
// QString::number sets no thousands separator, so 1200 reads "1200 files copied." in either
// country's format.
QString FilesCopied(int count) {
    return PickLanguageTextRaw(QString::number(count) + QStringLiteral(" files copied."),
                               QStringLiteral("Es wurden ") + QString::number(count) +
                                   QStringLiteral(" Dateien kopiert."));
}
// The problem text goes into both versions unchanged; it is not translated here.
QString NoArchive(const QString& problem) {
    return PickLanguageTextRaw(
        QStringLiteral("This setup program holds no installation archive (%1).").arg(problem),
        QStringLiteral("Dieses Setup-Programm enthält kein Installationsarchiv (%1).").arg(problem));
}
QString NothingToInstall() {
    return Pick("Nothing was installed: this setup program holds no installation archive.",
                "Es wurde nichts installiert: Dieses Setup-Programm enthält kein Installationsarchiv.");
}
// One arg call fills %1, so a name that itself contains %1 appears as it stands. A second chained
// arg call would replace text inside the name.
QString UnsafeEntryName(const QString& name) {
    return PickLanguageTextRaw(
        QStringLiteral(
            "Nothing was installed: the archive holds the entry \"%1\", which is no plain file name.")
            .arg(name),
        QStringLiteral("Es wurde nichts installiert: Das Archiv enthält den Eintrag \"%1\", der kein "
                       "einfacher Dateiname ist.")
            .arg(name));
}
QString TargetNotPrivate(const QString& target) {
    return PickLanguageTextRaw(
        QStringLiteral("The target folder \"%1\" belongs to another user, or other users may change it. "
                       "Please choose a folder of your own.")
            .arg(target),
        QStringLiteral("Der Zielordner \"%1\" gehört einem anderen Benutzer, oder andere Benutzer dürfen ihn "
                       "ändern. Bitte wählen Sie einen eigenen Ordner.")
            .arg(target));
}

QString TargetNotAbsolute(const QString& target) {
    return PickLanguageTextRaw(
        QStringLiteral("The target folder \"%1\" is no full path; it must begin with \"/\".").arg(target),
        QStringLiteral("Der Zielordner \"%1\" ist kein vollständiger Pfad; er muss mit \"/\" beginnen.")
            .arg(target));
}

} // namespace kx::setup::texts
