/*
 * Picks and plays the sound for a numbered event. PlayEventSound asks UserSoundFile for the stored
 * file and falls back to the built-in resource when that comes back empty. A stored file found
 * missing goes to the event log, and a per-run set of paths keeps later events from repeating the
 * report.
 */
#include "monitor/core/logs/EventSound.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/MonitorResources.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "platform/SoundPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <cstdio>
#include <exception>

namespace kx {

namespace {

// The stored files found gone this run, each reported once.
struct EventSoundState {
    QSet<QString> GoneReported;
};

void ReportGone(const QString& path) {
    QSet<QString>& reported = TUnitState<EventSoundState>::Get().GoneReported;
    if (reported.contains(path))
        return;
    // Entered before the write, so a failed log write is not tried again for this path either.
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

const TStoreEntry& EventSoundEntry(int number) {
    // Clamped into the table: 0 gives entry 1 and 12 gives entry 8, so a caller that must reject
    // such numbers checks the range first, as UserSoundFile does.
    return store::EventSounds[std::clamp(number, 1, 8) - 1];
}

QString EventSoundsKey() {
    return StoreKeyPath(store::EventSounds[0]);
}

bool ExistingFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool SoundPathUsable(const QString& path) {
    return ExistingFile(path) && path.right(4).toLower() == QLatin1String(".wav");
}

QString UserSoundFile(int number) {
    QString path;
    {
        // The block ends the registry object's life before the file checks and a possible log
        // write.
        TRegistry reg;
        if (number >= 1 && number <= 8 && reg.OpenKey(EventSoundsKey(), false))
            path = StoredText(reg, EventSoundEntry(number));
    }
    if (path.isEmpty())
        return {};
    if (!QFileInfo::exists(path)) {
        ReportGone(path);
        return {};
    }
    // A path that exists but is a folder or lacks the .wav ending is passed over without a report.
    return SoundPathUsable(path) ? path : QString();
}

QString BuiltinSoundPath(int number) {
    InitMonitorResources();
    const QString path =
        QStringLiteral(":/monitor/sounds/") + QString::number(number) + QStringLiteral(".wav");
    return QFile::exists(path) ? path : QString();
}

void PlayEventSound(int number) {
    if (!MonitorSettings().PlaySounds)
        return;
    QString path = UserSoundFile(number);
    if (path.isEmpty())
        path = BuiltinSoundPath(number);
    if (!path.isEmpty())
        SoundPlayer().Play(path);
}

} // namespace kx
