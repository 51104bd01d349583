#include "monitor/core/forms/Sounds.h"

#include "monitor/core/app/UserInterface.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/settings/UnitState.h"
#include "monitor/core/tray/TrayIcon.h"
#include "platform/Registry.h"
#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <exception>

namespace kx {

namespace {

constexpr std::array<TSoundRow, kSoundRows> kRows{{
    {5, &LanguageTable::Label_SoundsHi},
    {1, &LanguageTable::Label_SoundsOnline},
    {8, &LanguageTable::Label_SoundsOK},
    {4, &LanguageTable::Label_SoundsConnected},
    {2, &LanguageTable::Label_SoundsDisconnected},
    {7, &LanguageTable::Label_SoundsNote},
    {3, &LanguageTable::Label_SoundsError},
    {6, &LanguageTable::Label_SoundsGoodBye},
}};

// The stored files found gone this run, each reported once.
struct SoundsState {
    QSet<QString> GoneReported;
};

QString SoundsKey() {
    return ProductSubKey(QLatin1String(keys::Sounds));
}

QString ValueName(int sound) {
    return QLatin1String(keys::SoundPrefix) + QString::number(sound);
}

bool IsFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString RefusalText(TWaveCheck check) {
    const LanguageTable& t = Language();
    switch (check) {
    case TWaveCheck::TooLarge:
        return t.Msg_SoundFileTooLarge;
    case TWaveCheck::NotPlayable:
        return t.Msg_SoundFileNoWave;
    case TWaveCheck::Unreadable:
    case TWaveCheck::Playable:
        break;
    }
    return t.Msg_SoundFileUnreadable;
}

void ReportGone(const QString& path) {
    QSet<QString>& reported = TUnitState<SoundsState>::Get().GoneReported;
    if (reported.contains(path))
        return;
    reported.insert(path);
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom,
                            {Language().Msg_SoundFileGone + QLatin1Char(' ') + path});
    } catch (const std::exception& e) {
        // The built-in sound plays all the same.
        std::fprintf(stderr, "Kestrix: %s\n", e.what());
    }
}

} // namespace

const std::array<TSoundRow, kSoundRows>& SoundRows() {
    return kRows;
}

TSoundsFields LoadSounds() {
    TSoundsFields f;
    TRegistry reg;
    if (!reg.OpenKey(SoundsKey(), false))
        return f;
    for (int row = 0; row < kSoundRows; ++row) {
        const QString name = ValueName(kRows[row].Sound);
        if (reg.GetDataType(name) != RegDataType::String)
            continue;
        const QString path = reg.ReadString(name);
        if (IsFile(path))
            f.Paths[row] = path;
    }
    return f;
}

void SaveSounds(const TSoundsFields& fields) {
    TRegistry reg;
    reg.OpenKey(SoundsKey(), true);
    for (int row = 0; row < kSoundRows; ++row) {
        const QString name = ValueName(kRows[row].Sound);
        // Existence is the only test: a file of another type is kept, and the event plays the
        // built-in sound for it.
        if (IsFile(fields.Paths[row]))
            reg.WriteString(name, fields.Paths[row]);
        else
            reg.DeleteValue(name);
    }
    if (reg.GetValueNames().isEmpty() && reg.GetKeyNames().isEmpty()) {
        reg.CloseKey();
        reg.DeleteKey(SoundsKey());
    }
}

bool SoundPathUsable(const QString& path) {
    return IsFile(path) && path.right(4).toLower() == QLatin1String(".wav");
}

bool BrowseSound(TSoundsFields& fields, int row) {
    const LanguageTable& t = Language();
    QString& current = fields.Paths[row];
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString chosen =
        UserInterface().OpenFileName(t.Title_Sounds + QStringLiteral(" - ") + t.*kRows[row].Label, folder,
                                     t.Dialog_SoundsAudiofiles + QStringLiteral(" (*.wav)"));
    if (chosen.isEmpty())
        return false;
    const TWaveCheck check = CheckWaveFile(chosen, kMaxSoundFileBytes);
    if (check != TWaveCheck::Playable) {
        UserInterface().MessageDlg(RefusalText(check) + QLatin1Char('\n') + chosen, TMsgDlgType::Error,
                                   TMsgDlgButtons::OK);
        return false;
    }
    const QString full = QFileInfo(chosen).absoluteFilePath();
    if (full == current)
        return false;
    current = full;
    return true;
}

void PreviewSound(const QString& fileName, int number) {
    const QString path = SoundPathUsable(fileName) ? fileName : BuiltinSoundPath(number);
    if (!path.isEmpty())
        SoundPlayer().Play(path);
}

QString UserSoundFile(int number) {
    QString path;
    {
        TRegistry reg;
        const QString name = ValueName(number);
        if (reg.OpenKey(SoundsKey(), false) && reg.GetDataType(name) == RegDataType::String)
            path = reg.ReadString(name);
    }
    if (path.isEmpty())
        return {};
    if (!QFileInfo::exists(path)) {
        ReportGone(path);
        return {};
    }
    return SoundPathUsable(path) ? path : QString();
}

} // namespace kx
