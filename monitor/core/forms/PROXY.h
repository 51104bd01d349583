#pragma once
// The status proxy dialog's logic (unit frmPROXY): the proxy's port, the extensions it passes to
// the router, and whether it and the telnet routing run. The dialog only stores them; the tray
// menu's refresh after it closes applies them.

#include <QString>

namespace kx::frmPROXY {

struct Fields {
    QString Port = QStringLiteral("88");
    QString Extensions = QStringLiteral(".htm;.html");
    bool Active = false;
    bool TelnetRouting = false;
    bool operator==(const Fields&) const = default;
};

// The stored values; a missing one keeps its default (FormCreate).
Fields Load();
// Writes every value as entered (BitBtn1Click).
void Save(const Fields& fields);

// The telnet box can be changed only while the proxy is ticked; it keeps its tick meanwhile.
inline bool TelnetRoutingEnabled(bool active) {
    return active;
}

// What to enter on the other PCs: this PC's address as the Info window shows it and Port.
QString InformationText(const QString& port);

} // namespace kx::frmPROXY
