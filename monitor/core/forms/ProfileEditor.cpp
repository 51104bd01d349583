#include "monitor/core/forms/ProfileEditor.h"

#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace kx {

namespace {

QString Normalised(const QString& title) {
    return DeleteAllOf(QStringLiteral("&"), title).trimmed();
}

QString StampOf(const QString& format) {
    return QDateTime::currentDateTime().toString(format);
}

const QString kDayMonthYear = QStringLiteral("dd.MM.yyyy hh:mm:ss");

} // namespace

bool UsableProfileTitle(const QString& title) {
    return UsableTitle(title) && !title.contains(u']') && !title.contains(u'=') && !title.startsWith(u'[') &&
           !title.startsWith(u';');
}

TTitleCheck CheckProfileTitle(const QString& prefix, const QString& title, bool existing) {
    if (title.isEmpty())
        return {TTitleState::Empty, {}};
    if (existing)
        return {TTitleState::Free, {}};
    const QString name = Normalised(title);
    if (!UsableProfileTitle(title) || !UsableProfileTitle(name))
        return {TTitleState::Refused, Language().Hint_TitleRefused};
    const TIniFile ini(ProgramIniPath());
    for (const QString& section : ini.ReadSections()) {
        if (!section.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        if (Normalised(section.mid(prefix.size())).compare(name, Qt::CaseInsensitive) == 0)
            return {TTitleState::Taken, Language().Hint_TitleExists};
    }
    return {TTitleState::Free, {}};
}

QString ProfileStoreName(const QString& title, bool existing) {
    return existing ? title : Normalised(title);
}

bool DeleteProfile(const QString& section, const QString& question) {
    if (UserInterface().MessageDlg(question, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) !=
        TModalResult::Yes)
        return false;
    TIniFile ini(ProgramIniPath());
    if (ini.SectionExists(section)) {
        ini.EraseSection(section);
        ini.UpdateFile();
    }
    TRegistry reg;
    reg.DeleteKey(ProductSubKey(section));
    return true;
}

void OpenProfileKey(TRegistry& reg, const QString& section) {
    if (!reg.OpenKey(ProductSubKey(section), true))
        throw std::runtime_error(
            (QStringLiteral("The settings key ") + section + QStringLiteral(" could not be opened"))
                .toStdString());
}

bool StoredSectionFound(const TCustomIniFile& ini, const QString& section) {
    if (ini.SectionExists(section))
        return true;
    UserInterface().MessageDlg(Language().Msg_ProfileMissing, TMsgDlgType::Error, TMsgDlgButtons::OK);
    return false;
}

QString StoredString(const TRegistry& reg, const char* name) {
    const QString n = QLatin1String(name);
    return reg.ValueExists(n) ? reg.ReadString(n) : QString();
}

QString ModifiedNow() {
    return StampOf(PickLanguageText(QStringLiteral("MM/dd/yyyy hh:mm:ss"), kDayMonthYear));
}

QString ExportModified(const QString& section) {
    const TIniFile ini(ProgramIniPath());
    const QString stored = ini.ReadString(section, QLatin1String(keys::Modified), QString());
    return stored.isEmpty() ? StampOf(kDayMonthYear) : stored;
}

bool ExportProfileFile(const QStringList& lines, const QString& filterName, const QString& extension,
                       const QString& proposedName) {
    const QString filter = filterName + QStringLiteral(" (*") + extension + QLatin1Char(')');
    QString path = UserInterface().SaveFileName(filterName, proposedName + extension, filter);
    if (path.isEmpty())
        return false;
    if (path.right(extension.size()).toLower() != extension)
        path += extension;
    if (QFileInfo::exists(path) &&
        UserInterface().MessageDlg(Language().Msg_ReplaceFile, TMsgDlgType::Confirmation,
                                   TMsgDlgButtons::YesNo) != TModalResult::Yes)
        return false;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    // Replaced whole, so that a failed write leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error((QStringLiteral("The profile file ") + path +
                                  QStringLiteral(" could not be written: ") + file.errorString())
                                     .toStdString());
    return true;
}

} // namespace kx
