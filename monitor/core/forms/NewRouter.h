#pragma once
// The router definition editor: the detection that derives a router's markers from its status
// page, fetched once while the router is offline and once while it is online, and the insert of
// the new definition into the router database.

#include <QString>
#include <QStringList>

#include <optional>

namespace kx {

namespace frmNewRouter {

struct State {
    // 1 after Abort, 2 after an insert; the router list reads it and sets it back to 0.
    int NewRouterResult = 0;
};
State& Unit();

} // namespace frmNewRouter

enum class TConnectionType { xDSL, Modem, DynamicIP, StaticIP };

struct TNewRouterFields {
    // The router and its status page.
    QString Address;
    QString Port = QStringLiteral("80");
    QString UserName;
    QString Password;
    QString StatusPage;
    QString LoginSequence;
    QString LogoutSequence;
    // The new definition.
    QString Brand; // at most kMaxBrandLength characters
    QString Name;  // the section name
    QString Domain;
    QString BeforeIP;
    QString AfterIP;
    QString NotOnlineCheck;
    QString IsOnlineCheck;
    QString StatusSite; // mirrors StatusPage
    QString LoginSite;
    QString LogoutSite;
    QString Disconnect;
    TConnectionType ConnectionType = TConnectionType::xDSL;
    bool operator==(const TNewRouterFields&) const = default;
};
inline constexpr int kMaxBrandLength = 12;

// Opening: the stored router address and credentials, and the status page of the active
// profile.
TNewRouterFields OpenNewRouter();

// Whether the fields allow Find: an address with three dots and something behind the third, and
// a status page. (The dialog never disables Find again, except while a detection runs.)
bool FindAllowed(const TNewRouterFields& fields);

// Every IPv4-looking address of Text, in the order found, duplicates kept; the single entry
// "Error" when there is none.
QStringList MyGetIPs(const QString& text);

// What a detection derives from the two pages.
struct TDetectedMarkers {
    QString BeforeIP;
    QString AfterIP;
    QString NotOnlineCheck;
    QString IsOnlineCheck;
    bool operator==(const TDetectedMarkers&) const = default;
};
// The markers of an offline and an online text (compacted pages followed by CR LF); asks the
// user to choose where several addresses qualify. Nothing, after a message, when none does.
std::optional<TDetectedMarkers> DeriveRouterMarkers(const QString& offlineText, const QString& onlineText);

// The two saved pages: "<program>_unc.txt" (offline) and "<program>_con.txt" (online).
QString OfflineDumpPath();
QString OnlineDumpPath();

// Find: the detection with its two warnings. Stores the router address and credentials and the
// status page for good; true when it filled the definition fields (the INI tab is then shown).
bool DetectRouter(TNewRouterFields& fields);

// Whether Insert may be enabled; tells the user when the name is taken already.
bool InsertAllowed(const TNewRouterFields& fields);

// Save (the Insert button): the new section of Routers.ini; NewRouterResult is then 2.
void SaveNewRouter(const TNewRouterFields& fields);
// Abort: NewRouterResult is 1.
void AbortNewRouter();

} // namespace kx
