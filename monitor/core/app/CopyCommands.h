#pragma once
// Commands between running copies, and the uninstall.

#include <QString>

namespace kx {

// Sends one command ("Info", "RenewDynDNS", "RenewScripts", "RenewRouters") to the running copy.
void SendToRunningInstance(const QString& command);

// Removes the program's settings and files; asks first unless Confirmed. The caller ends the
// process afterwards, whatever the answer.
void Uninstall(bool confirmed);

} // namespace kx
