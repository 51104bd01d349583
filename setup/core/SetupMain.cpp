#include "setup/core/SetupMain.h"

#include "platform/System.h"

#include "setup/core/InstallFiles.h"
#include "setup/core/ListFile.h"
#include "setup/core/SetupError.h"
#include "setup/core/SetupTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace kx::setup {

namespace {

// The Info text the window shows at most.
constexpr qsizetype kMaxInfoText = 64 * 1024;

QString G() {
    return QString::fromLatin1(GlobalSection);
}

QString MakePrivateTempFolder(const QString& tempFolder) {
    QByteArray pattern = QFile::encodeName(tempFolder) + "kx-setup-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw ESetupError(QStringLiteral("Cannot create a temporary folder in %1: %2")
                              .arg(tempFolder, SystemErrorText(errno)));
    return QFile::decodeName(pattern) + QLatin1Char('/');
}

// Writes Entry's data to FileName (a new file in the private folder).
bool SaveEntry(TExtraResource& entry, const QString& fileName) {
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    TStream& data = entry.Data();
    data.Seek(0, TSeekOrigin::soBeginning);
    char buffer[65536];
    for (;;) {
        const qint64 n = data.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (out.write(buffer, n) != n)
            return false;
    }
    return out.commit();
}

std::array<qint64, 5> Stamp(const struct stat& st) {
    return {static_cast<qint64>(st.st_dev), static_cast<qint64>(st.st_ino), static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void LoadArchive(TMainState& state, const QString& programFile) {
    state.HasArchive = false;
    try {
        if (!TExtraResManager::IsExtraResFile(programFile, nullptr, &state.ArchiveProblem))
            return;
        state.ExtraResManager1.LoadFromFile(programFile, true);
        struct stat st {};
        if (::fstat(state.ExtraResManager1.Handle(), &st) == 0)
            state.ArchiveStamp = Stamp(st);
        state.HasArchive = true;
        state.ArchiveProblem.clear();
    } catch (const EExtraResError& e) {
        state.ArchiveProblem = e.Message();
    }
}

// The archive checked at start is still the program file, unchanged: checking its digest again
// would read the whole file once more for the same answer.
bool ArchiveUnchanged(const TMainState& state, const QString& programFile) {
    struct stat kept {
    }, named{};
    return state.HasArchive && ::fstat(state.ExtraResManager1.Handle(), &kept) == 0 &&
           ::stat(QFile::encodeName(programFile).constData(), &named) == 0 &&
           Stamp(kept) == state.ArchiveStamp && Stamp(named) == state.ArchiveStamp;
}

QString ReadGlobal(const TMainState& state, const char* key, const QString& def = QString()) {
    return state.SetupIni->ReadString(G(), QString::fromLatin1(key), def);
}

bool IsExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString PrintableName(const QString& name) {
    QString out;
    for (const QChar ch : name) {
        if (ch.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

TMainView MainFormCreate(TMainState& state, const QString& programFile, TSetupUserInterface& ui) {
    TMainView view;
    state.Folders = ComputeSetupFolders();
    state.PrivateTempFolder = MakePrivateTempFolder(state.Folders.Temp);
    state.ExtraResManager1.TempOptions().SetTempFolder(state.PrivateTempFolder);
    state.ListFileName = state.PrivateTempFolder + QString::fromLatin1(ListFileEntryName);

    LoadArchive(state, programFile);
    TExtraResources& list = state.ExtraResManager1.Resources();
    if (state.HasArchive) {
        TExtraResource* listEntry = list.FindName(QString::fromLatin1(ListFileEntryName));
        if (listEntry && listEntry->Data().Size() <= MaxListFileSize)
            SaveEntry(*listEntry, state.ListFileName);
    } else {
        view.InfoLines << texts::NoArchive(state.ArchiveProblem);
    }
    state.SetupIni = std::make_unique<TIniFile>(state.ListFileName);

    // A value that is not ours reads as empty, so the user must choose the folder.
    // Without a Path, a folder of its own in the temporary folder, never the temporary folder itself.
    const QString path =
        DecodeListValue(
            ReadGlobal(state, PathKey, EncodeListValue(state.Folders.Temp + QStringLiteral("Kestrix"))))
            .value_or(QString());
    view.Path = ExpandFolderPlaceholders(path, state.Folders);
    view.Caption = DecodeListValue(ReadGlobal(state, TitleKey)).value_or(QString());
    view.ShowCompressedBadge = ReadGlobal(state, CompressedKey) == QLatin1String(TrueText);
    // A huge Info text would hold the window up for many seconds.
    const QString info = ReadGlobal(state, InfoKey).left(kMaxInfoText);
    if (!info.isEmpty())
        view.InfoLines << info;

    // The readme is opened once, however many list values name it.
    const QStringList files = state.SetupIni->ReadSectionValues(QString::fromLatin1(FilesSection));
    for (const QString& line : files) {
        const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
        if (!value.toLower().endsWith(QLatin1String(ReadmeEntryName)))
            continue;
        if (TExtraResource* readme = list.FindName(QString::fromLatin1(ReadmeEntryName))) {
            const QString readmeFile = state.PrivateTempFolder + QStringLiteral("readme.txt");
            if (SaveEntry(*readme, readmeFile))
                ui.OpenDocument(readmeFile);
        }
        break;
    }

    // Only a file of the target folder itself may be started.
    const QString autoStart = ReadGlobal(state, AutoStartKey);
    state.AutoStart = IsPlainFileName(autoStart) ? autoStart : QString();
    view.AutoStart = state.AutoStart;
    view.Locked = !view.Path.isEmpty() && ReadGlobal(state, LockedKey) == QLatin1String(TrueText);
    return view;
}

TInstallOutcome MainInstall(TMainState& state, const QString& programFile, const QString& folderText,
                            bool startAfter, TSetupUserInterface& ui) {
    const auto error = [&ui](const QString& text) {
        ui.MessageDlg(text, TMsgDlgType::Error, TMsgDlgButtons::OK);
        return TInstallOutcome::Failed;
    };
    QString target = folderText.trimmed();
    // Reloading closes the old windows; an error leaves the list empty, as no archive.
    if (!ArchiveUnchanged(state, programFile))
        LoadArchive(state, programFile);
    if (!state.HasArchive)
        return error(texts::NothingToInstall());
    const TExtraResources& list = state.ExtraResManager1.Resources();
    if (const auto unsafe = FindUnsafeEntryName(list))
        return error(texts::UnsafeEntryName(PrintableName(*unsafe)));
    if (!target.startsWith(QLatin1Char('/')))
        return error(texts::TargetNotAbsolute(target));
    target = QDir::cleanPath(target);
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');

    try {
        if (!QFileInfo(target).isDir()) {
            if (ui.MessageDlg(texts::AskCreateFolder(), TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) !=
                TModalResult::Yes)
                return TInstallOutcome::Declined;
            if (!MyMkDir(target))
                return error(texts::FolderNotCreated());
        }
        // Another user's folder, or one that others may write into, could have its files swapped
        // before the program is started.
        if (!IsPrivateFolder(target))
            return error(texts::TargetNotPrivate(target));
        const int count = InstallEntries(list, target);
        ui.MessageDlg(texts::FilesCopied(count), TMsgDlgType::Information, TMsgDlgButtons::OK);
    } catch (const std::exception& e) {
        return error(QString::fromUtf8(e.what()));
    }

    if (startAfter && !state.AutoStart.isEmpty()) {
        const QString program = target + state.AutoStart;
        if (!IsOwnFile(program))
            return TInstallOutcome::Installed;
        if (IsExecutableFile(program))
            ui.StartProgram(program, target);
        else if (QFileInfo(program).isFile())
            ui.OpenDocument(program);
    }
    return TInstallOutcome::Installed;
}

void MainFormClose(TMainState& state) {
    state.SetupIni.reset();
    if (!state.ListFileName.isEmpty() && QFile::exists(state.ListFileName))
        QFile::remove(state.ListFileName);
    // The folder stays while a readme in it may still be open.
    if (!state.PrivateTempFolder.isEmpty())
        QDir().rmdir(state.PrivateTempFolder);
}

} // namespace kx::setup
