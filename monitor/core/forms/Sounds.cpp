#include "monitor/core/forms/Sounds.h"

#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/logs/EventSound.h"
#include "monitor/core/settings/StoreKeys.h"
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

} // namespace

const std::array<TSoundRow, kSoundRows>& SoundRows() {
    return kRows;
}

TSoundsFields OpenSounds() {
    TSoundsFields f;
    TRegistry reg;
    if (!reg.OpenKey(EventSoundsKey(), false))
        return f;
    for (int row = 0; row < kSoundRows; ++row) {
        const QString path = StoredText(reg, EventSoundEntry(kRows[row].Sound));
        if (ExistingFile(path))
            f.Paths[row] = path;
    }
    return f;
}

void SaveSounds(const TSoundsFields& fields) {
    TRegistry reg;
    reg.OpenKey(EventSoundsKey(), true);
    for (int row = 0; row < kSoundRows; ++row) {
        const TStoreEntry& e = EventSoundEntry(kRows[row].Sound);
        // Existence is the only test: a file of another type is kept, and the event plays the
        // built-in sound for it.
        if (ExistingFile(fields.Paths[row]))
            Store(reg, e, fields.Paths[row]);
        else
            Forget(reg, e);
    }
    if (reg.GetValueNames().isEmpty() && reg.GetKeyNames().isEmpty()) {
        reg.CloseKey();
        reg.DeleteKey(EventSoundsKey());
    }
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

} // namespace kx
