#pragma once
// Facts of the running system that the monitor asks for: who runs it, its process number, private
// folders and the addresses of the network interfaces.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kx {

// The program runs as the superuser.
bool RunningAsSuperuser();

qint64 CurrentProcessId();

// A folder only this user may enter: created 0700 when missing, tightened to 0700 when others
// may enter; false when it is no folder or someone else owns it.
bool MakePrivateFolder(const QString& path);

// A folder (not a link) of this user that no other user may write into: others never, the group
// only when it is the user's own.
bool IsPrivateFolder(const QString& path);
// A plain file (not a link) of this user that no other user may write.
bool IsOwnFile(const QString& path);

// Every IPv4 address of the interfaces that are up, in the system's order.
QStringList IPv4AddressesUp();

} // namespace kx

class QProcess;

namespace kx {

// The process that Process starts runs at idle priority.
void StartAtIdlePriority(QProcess& process);

} // namespace kx
