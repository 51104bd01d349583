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

// The interface of the IPv4 default route in a routing table as /proc/net/route gives it (the
// route that is up with the lowest metric); empty without one.
QString DefaultRouteInterface(const QByteArray& routeTable);
// The IPv4 addresses of the interface that holds the default route, without loopback and
// link-local ones, in the system's order; empty without a default route. A bridge or tunnel
// without the route never counts.
QStringList DefaultRouteIPv4Addresses();

} // namespace kx

class QProcess;

namespace kx {

// The process that Process starts runs at idle priority.
void StartAtIdlePriority(QProcess& process);

} // namespace kx
