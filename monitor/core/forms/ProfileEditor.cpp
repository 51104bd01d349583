#include "monitor/core/forms/ProfileEditor.h"

#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/forms/SubmitProfile.h"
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

TTitleCheck CheckProfileTitle(const TProfileKind& kind, const QString& title, bool existing) {
    const QString prefix = QString::fromLatin1(kind.Prefix);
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

QString ProfileSection(const TProfileKind& kind, const QString& title, bool existing) {
    return QString::fromLatin1(kind.Prefix) + ProfileStoreName(title, existing);
}

bool DeleteProfile(const TProfileKind& kind, const QString& title, bool existing) {
    if (UserInterface().MessageDlg(Language().*kind.DeleteQuestion, TMsgDlgType::Confirmation,
                                   TMsgDlgButtons::YesNo) != TModalResult::Yes)
        return false;
    const QString section = ProfileSection(kind, title, existing);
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

QString ModifiedNow() {
    return StampOf(PickLanguageText(QStringLiteral("MM/dd/yyyy hh:mm:ss"), kDayMonthYear));
}

QString ExportModified(const QString& section) {
    const TIniFile ini(ProgramIniPath());
    const QString stored = ini.ReadString(section, QLatin1String(keys::Modified), QString());
    return stored.isEmpty() ? StampOf(kDayMonthYear) : stored;
}

bool ExportProfile(const TProfileKind& kind, const QStringList& lines, const QString& title, bool existing) {
    const QString filterName = QString::fromLatin1(kind.FileKind);
    const QString extension = QString::fromLatin1(kind.Extension);
    const QString filter = filterName + QStringLiteral(" (*") + extension + QLatin1Char(')');
    QString path =
        UserInterface().SaveFileName(filterName, ProfileStoreName(title, existing) + extension, filter);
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

void SendProfile(const TProfileKind& kind, const QStringList& lines) {
    SubmitProfile(SubmissionText(lines), Language().*kind.SentMessage, SendCaption());
}

QStringList StoredProfileTitles(const TProfileKind& kind) {
    const QString prefix = QString::fromLatin1(kind.Prefix);
    QStringList titles;
    const TIniFile ini(ProgramIniPath());
    for (const QString& section : ini.ReadSections()) {
        if (!section.startsWith(prefix))
            continue;
        const QString title = section.mid(prefix.size());
        if (UsableTitle(title))
            titles << title;
    }
    return titles;
}

std::vector<TrayMenuItems::ProfileItem> ProfileMenuItems(const TProfileKind& kind, int imageIndex) {
    std::vector<TrayMenuItems::ProfileItem> items;
    TRegistry reg;
    for (const QString& title : StoredProfileTitles(kind)) {
        TrayMenuItems::ProfileItem item;
        item.Caption = title;
        item.Title = title;
        item.ImageIndex = imageIndex;
        item.Checked =
            ReadStoredFlag(reg, ProductSubKey(QString::fromLatin1(kind.Prefix) + title), store::TargetActive);
        items.push_back(item);
    }
    return items;
}

} // namespace kx
