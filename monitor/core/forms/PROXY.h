#pragma once
// The status proxy dialog's logic (TPROXY): the proxy's port, the extensions it passes to the
// router, and whether it and the telnet routing run. The dialog only stores them; the tray menu's
// refresh after it closes applies them.

#include <QString>

namespace kx {

struct TProxyFields {
    QString Port = QStringLiteral("88");
    QString Extensions = QStringLiteral(".htm;.html");
    bool Active = false;
    bool TelnetRouting = false;
    bool operator==(const TProxyFields&) const = default;
};

// Opening (FormCreate): the stored values; a missing one keeps its default.
TProxyFields OpenProxy();
// Save: every value as entered.
void SaveProxy(const TProxyFields& fields);
// Abort: as the opening, the stored values again.
TProxyFields AbortProxy();

// The telnet box can be changed only while the proxy is ticked; it keeps its tick meanwhile.
inline bool TelnetRoutingEnabled(bool active) {
    return active;
}

// What to enter on the other PCs: this PC's address as the Info window shows it and Port.
QString ProxyInformationText(const QString& port);

} // namespace kx
