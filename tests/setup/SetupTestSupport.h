#pragma once
// Test helpers for the installer: raw container bodies (also malformed ones), files that end in
// a block, and a scripted screen that records what setup showed, opened and started.

#include "setup/core/ExtraResFormat.h"
#include "setup/core/SetupUserInterface.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <deque>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace kx::test {

struct RawEntry {
    qint32 ID;
    QByteArray Name;
    QByteArray Data;
};

// A well-formed body: count, then header and data of each entry.
inline QByteArray MakeBody(const std::vector<RawEntry>& entries) {
    QByteArray body = extrares::EncodeCount(static_cast<quint16>(entries.size()));
    for (const RawEntry& e : entries)
        body += extrares::EncodeEntryHeader(static_cast<quint32>(e.Data.size()), e.ID, e.Name) + e.Data;
    return body;
}

// Writes Prefix followed by a block around Body (marker, body, marker, N) to Path.
inline void WriteBlockFile(const QString& path, const QByteArray& prefix, const QByteArray& body) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    if (::write(fd, prefix.constData(), static_cast<size_t>(prefix.size())) != prefix.size()) {
        ::close(fd);
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    extrares::TExtraResBlockWriter writer(fd);
    writer.WriteBody(body);
    writer.Finish();
    ::close(fd);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FakeSetupUi final : public setup::TSetupUserInterface {
public:
    struct Shown {
        QString Text;
        setup::TMsgDlgType Type;
        setup::TMsgDlgButtons Buttons;
    };
    struct Started {
        QString Program;
        QString WorkingFolder;
    };
    std::deque<setup::TModalResult> Answers; // for Yes/No questions; empty: No
    std::deque<QString> Folders;             // for the folder browser; empty: cancelled
    std::vector<Shown> ShownMessages;
    QStringList Opened;
    std::vector<Started> StartedPrograms;
    QStringList BrowserCaptions;

    setup::TModalResult MessageDlg(const QString& text, setup::TMsgDlgType type,
                                   setup::TMsgDlgButtons buttons) override {
        ShownMessages.push_back({text, type, buttons});
        if (buttons == setup::TMsgDlgButtons::OK)
            return setup::TModalResult::OK;
        if (Answers.empty())
            return setup::TModalResult::No;
        const setup::TModalResult a = Answers.front();
        Answers.pop_front();
        return a;
    }
    QString SelectFolder(const QString& caption, const QString&) override {
        BrowserCaptions << caption;
        if (Folders.empty())
            return QString();
        const QString f = Folders.front();
        Folders.pop_front();
        return f;
    }
    void OpenDocument(const QString& fileOrUrl) override { Opened << fileOrUrl; }
    bool StartProgram(const QString& program, const QString& workingFolder) override {
        StartedPrograms.push_back({program, workingFolder});
        return true;
    }

    QStringList Texts() const {
        QStringList out;
        for (const Shown& s : ShownMessages)
            out << s.Text;
        return out;
    }
};

} // namespace kx::test
