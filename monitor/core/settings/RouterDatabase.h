#pragma once
// The router database Routers.ini next to the program: created from the built-in database when
// it is missing, and then given back the user's own sections of the previous file Routers.~ini.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kx {

// The database could not be created, or the previous one could not be read.
class ERouterDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString RoutersIniPath();      // <program folder>/Routers.ini
QString PreviousRoutersPath(); // <program folder>/Routers.~ini

// The built-in database, byte for byte.
QByteArray BuiltInRouterDatabase();

// Older versions kept their permanent-connection entry as the first section under one of two
// names; such a section is dropped where it is met as the first one.
bool IsOlderPermanentConnectionSection(const QString& sectionName);

// Makes sure Routers.ini exists; never changes an existing one. A new one is the built-in
// database, followed by every section of Routers.~ini that the built-in database does not have
// under the same name (case counts), key by key; Routers.~ini is deleted once all its sections
// are in the new file. A user section whose name differs from a built-in one only in case is
// carried over under a name of its own (" (2)" appended, or the next free number), since the
// INI access would not tell the two apart. Returns whether Routers.ini exists afterwards;
// raises ERouterDatabaseError when it cannot be written or Routers.~ini cannot be read, and
// then leaves both files as they were.
bool EnsureRoutersIni();

} // namespace kx
