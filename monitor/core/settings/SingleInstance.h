#pragma once
// How running copies find each other: every copy answers, on a user-only local socket, to its
// application title and to its settings window's caption, the two texts by which the system
// finds a window. A lock file makes "look for a copy, then take the name" one step.

#include <QString>
#include <QStringList>

#include <functional>

class QLocalSocket;

namespace kx {

enum class TWindowText { ApplicationTitle, SettingsCaption };

// The user-only folder of the sockets and the lock: $XDG_RUNTIME_DIR/Kestrix when the runtime
// folder is set and no other user may change it, else FallbackInstanceFolder. Empty when neither
// can be had (made 0700 and the user's own); copies then cannot find each other.
QString InstanceFolder();
// <configuration folder>/Kestrix/instance.
QString FallbackInstanceFolder();
// The socket of the copy that answers to WindowText.
QString InstanceSocketPath(const QString& windowText);

// True when a running copy answers to WindowText.
bool WindowTextAnswers(const QString& windowText);

// Holds the instance lock of this user while it exists; nested holders in one process share it.
// Waits at most a few seconds for another process; then goes on without it.
class TInstanceLock {
public:
    TInstanceLock();
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
};

// This copy answers to Text as Kind from now on (an empty text: to nothing of that kind). A name
// that another live copy answers to stays that copy's.
void AnswerTo(TWindowText kind, const QString& text);
// Connections of other copies; without a handler they are closed at once.
void SetInstanceConnectionHandler(std::function<void(TWindowText, QLocalSocket*)> handler);

// The application title and the settings window caption; this copy answers to both.
void SetApplicationTitle(const QString& title);
void SetSettingsCaption(const QString& caption);

// The single-instance test at start-up: looks, under the instance lock, for a copy that answers
// to one of Titles, in order; without one, this copy takes OwnTitle before the lock is released.
// Returns whether one was found; the title then becomes BatchTitle.
bool FindRunningCopyAndTakeTitle(const QStringList& titles, const QString& ownTitle,
                                 const QString& batchTitle);

} // namespace kx
