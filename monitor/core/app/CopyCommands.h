#pragma once
// Commands between running copies, and the uninstall.

#include <QString>

#include <functional>

class QLocalSocket;

namespace kx {

struct CopyCommandState {
    int TimeoutMs = 5000;   // a sender waits this long for the answer, a receiver for the text
    int MaxConnections = 8; // served at once; further ones are closed at once
    int OpenConnections = 0;
};
CopyCommandState& CopyCommandUnit();

// The longest command text a copy reads; a longer one is cut and matches nothing.
inline constexpr int kMaxCopyCommand = 100;

// Sends one command ("Info", "RenewDynDNS", "RenewScripts", "RenewRouters") to the running copy
// whose settings window bears the caption of this brand, and waits for its answer. Nothing
// happens when no copy runs.
void SendToRunningInstance(const QString& command);

// Carries out a command that another copy sent; any other text is ignored.
void WMCopyData(const QString& command);

// Makes this copy answer the commands of other copies on its sockets.
void ServeCopyCommands();

// Removes the program's settings, its desktop entries and files it knows by name, and the
// program file itself; asks first unless Confirmed. The caller ends the process afterwards,
// whatever the answer.
void Uninstall(bool confirmed);

} // namespace kx
