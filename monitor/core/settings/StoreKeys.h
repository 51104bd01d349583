#pragma once
// The names under which the monitor keeps its settings: registry subkeys and values under the
// product key, program ini sections and keys, and the routines every unit uses to reach them.

#include "common/InstallSettings.h"

#include <QString>

#include <optional>

namespace kx {

class TRegistry;

// The product key in HKEY_CURRENT_USER.
inline constexpr char ProductKey[] = "\\Software\\Tolvan\\Quorvex";

namespace keys {

// Subkeys of the product key.
inline constexpr char FTP[] = "FTP";
inline constexpr char SMTP[] = "SMTP";
inline constexpr char DtDNS[] = "DtDNS.com";
inline constexpr char DynDNS[] = "DynDNS.com";
inline constexpr char DynDNSOrg[] = "dyndns.org";
inline constexpr char ORGDNS[] = "orgdns.org";
inline constexpr char Companity[] = "companity";
inline constexpr char StatusProxy[] = "StatusProxy";
inline constexpr char TimeSync[] = "timesync";
inline constexpr char Sounds[] = "Sounds";
// Older subkeys of two services, moved to the current ones when their dialog opens.
inline constexpr char DtDNSOlder[] = "DtDNS";
inline constexpr char DynDNSOlder[] = "DynDNS";

// The mail's subkey of body lines ("Line" + number).
inline constexpr char SmtpBody[] = "Body";
inline constexpr char SmtpBodyLinePrefix[] = "Line";

// Program ini sections, and the prefixes of the user DNS service and script sections (whose
// registry subkeys have the same names).
inline constexpr char Router[] = "Router";
inline constexpr char Direct[] = "Direct";
inline constexpr char TimeServers[] = "TimeServers";
inline constexpr char IPtoFTP[] = "IPtoFTP";
inline constexpr char FreeDNSPrefix[] = "FreeDNS-";
inline constexpr char ScriptPrefix[] = "Script-";

// Program ini keys.
inline constexpr char NormalService[] = "NormalService";
inline constexpr char SecureService[] = "SecureService";
inline constexpr char Modified[] = "Modified";
inline constexpr char Protocol[] = "Protocol";
inline constexpr char Host[] = "Host";
inline constexpr char Port[] = "Port";
inline constexpr char LinePrefix[] = "Line-";

// The keys of the router database and of [Router] and [Direct] that the router list and the
// router definition editor write.
inline constexpr char StatusSite[] = "StatusSite";
inline constexpr char Release[] = "Release";
inline constexpr char Author[] = "Author";
inline constexpr char NewINI[] = "NewINI";
inline constexpr char IsImported[] = "IsImported";
inline constexpr char NoRouter[] = "NoRouter";
inline constexpr char Exclude[] = "Exclude";

} // namespace keys

// ProductKey + "\" + Name.
QString ProductSubKey(const QString& name);

// A title that becomes part of a section, key or file name: not empty, no "\" (it would address
// another registry key), no "/" or ".." (another folder), no control character.
bool UsableTitle(const QString& title);

// The program ini next to the program ("Kestrix.ini").
QString ProgramIniPath();

// One stored value of the registry store: the key it lives in, its name, its type, its first
// value and, for a password, the install setting it is scrambled with. Code reads and writes a
// value only through its entry (the table is namespace store below).
enum class TStoreKind { Text, Integer, Flag, Secret };
struct TStoreEntry {
    const char* SubKey; // under the product key; nullptr: the product key itself; kOwnKey: the
                        // key of a service or profile, which the caller has opened; "\\...":
                        // a key of its own (another program's)
    const char* Name;
    TStoreKind Kind;
    int Default = 0;                   // Integer and Flag
    const char* ScrambleKey = nullptr; // Secret: the install setting it is scrambled with
};
inline constexpr char kOwnKey[] = "*";

// Where the entry lives: the product key or its subkey (empty for kOwnKey).
QString StoreKeyPath(const TStoreEntry& e);
// The entry's value name.
QString StoreName(const TStoreEntry& e);

// On a key that is open: the value is there, and of the entry's type.
bool Stored(const TRegistry& reg, const TStoreEntry& e);
// Text and Secret: the text (a password unscrambled); Fallback when missing or of another type.
QString StoredText(const TRegistry& reg, const TStoreEntry& e, const QString& fallback = {});
// Integer: the number; the entry's default (or Fallback) when missing or of another type.
int StoredInteger(const TRegistry& reg, const TStoreEntry& e);
int StoredInteger(const TRegistry& reg, const TStoreEntry& e, int fallback);
// Flag, kept as an integer: a missing value or one of another type counts as the default (or
// Fallback).
bool StoredFlag(const TRegistry& reg, const TStoreEntry& e);
bool StoredFlag(const TRegistry& reg, const TStoreEntry& e, bool fallback);
// Writes the value in the entry's type (a password scrambled).
void Store(TRegistry& reg, const TStoreEntry& e, const QString& text);
void Store(TRegistry& reg, const TStoreEntry& e, int number);
void StoreFlag(TRegistry& reg, const TStoreEntry& e, bool flag);
// Opens the entry's key (Key for a kOwnKey entry) to read the flag; false when the key is missing.
bool ReadStoredFlag(TRegistry& reg, const TStoreEntry& e);
bool ReadStoredFlag(TRegistry& reg, const QString& key, const TStoreEntry& e);
// Removes the value when it is there.
void Forget(TRegistry& reg, const TStoreEntry& e);
// A password as it is stored, and back.
QString ScrambledSecret(const TStoreEntry& e, const QString& clear);
QString ClearSecret(const TStoreEntry& e, const QString& stored);

namespace store {

using K = TStoreKind;

// The product key: the monitor's own settings and what it publishes.
inline constexpr TStoreEntry ExePath{nullptr, "ExePath", K::Text};
inline constexpr TStoreEntry Version{nullptr, "Version", K::Text};
inline constexpr TStoreEntry AutoRun{nullptr, "AutoRun", K::Flag, 1};
inline constexpr TStoreEntry PauseOnErrors{nullptr, "Errors", K::Flag};
inline constexpr TStoreEntry PlaySounds{nullptr, "Sounds", K::Flag, 1};
inline constexpr TStoreEntry AskBeforeDialing{nullptr, "Questions", K::Flag};
inline constexpr TStoreEntry OlderPingBefore{nullptr, "PINGBefore", K::Text}; // removed at load
inline constexpr TStoreEntry ScriptMode{nullptr, "ScriptMode", K::Flag};
inline constexpr TStoreEntry Status{nullptr, "Status", K::Text};
inline constexpr TStoreEntry CurrentIP{nullptr, "CurrentIP", K::Text};
inline constexpr TStoreEntry RemainOnlineActive{nullptr, "RemainOnlineActive", K::Flag};
inline constexpr TStoreEntry RemainOnlineInterval{nullptr, "RemainOnlineInterval", K::Integer};
inline constexpr TStoreEntry RemainOnlineSite{nullptr, "RemainOnlineSite", K::Text};
inline constexpr TStoreEntry TimeSyncVersion{nullptr, "TimeSync",
                                             K::Text}; // the version whose time-server list was seeded
inline constexpr TStoreEntry RegMail{nullptr, "RegMail",
                                     K::Text}; // the user's address for profile submissions

// The router access, current and as kept for a return from Web-IP (_backup).
struct TRouterAccessEntries {
    TStoreEntry Address, Username, Password, Port, Interval;
};
inline constexpr TRouterAccessEntries RouterAccess{
    {nullptr, "LanIP", K::Text},
    {nullptr, "LanUsername", K::Text},
    {nullptr, "LanPassword", K::Secret, 0, settings::ProfileKey},
    {nullptr, "LanPort", K::Text},
    {nullptr, "Interval", K::Integer, 3}};
inline constexpr TRouterAccessEntries RouterAccessBackup{
    {nullptr, "LanIP_backup", K::Text},
    {nullptr, "LanUsername_backup", K::Text},
    {nullptr, "LanPassword_backup", K::Secret, 0, settings::ProfileKey},
    {nullptr, "LanPort_backup", K::Text},
    {nullptr, "Interval_backup", K::Integer, 3}};

// Where a window stands: the router list's and the IP configuration window's.
struct TGeometryEntries {
    TStoreEntry Width, Height, Left, Top;
};
inline constexpr TGeometryEntries RoutersGeometry{{nullptr, "RoutersWidth", K::Integer},
                                                  {nullptr, "RoutersHeight", K::Integer},
                                                  {nullptr, "RoutersLeft", K::Integer},
                                                  {nullptr, "RoutersTop", K::Integer}};
inline constexpr TGeometryEntries IpConfigGeometry{{"WinIPCONFIG", "Width", K::Integer},
                                                   {"WinIPCONFIG", "Height", K::Integer},
                                                   {"WinIPCONFIG", "Left", K::Integer},
                                                   {"WinIPCONFIG", "Top", K::Integer}};

// The user's sound files (Sounds\Sound1 to Sound8; a missing value means the built-in sound).
inline constexpr TStoreEntry EventSounds[] = {
    {keys::Sounds, "Sound1", K::Text}, {keys::Sounds, "Sound2", K::Text}, {keys::Sounds, "Sound3", K::Text},
    {keys::Sounds, "Sound4", K::Text}, {keys::Sounds, "Sound5", K::Text}, {keys::Sounds, "Sound6", K::Text},
    {keys::Sounds, "Sound7", K::Text}, {keys::Sounds, "Sound8", K::Text},
};
inline constexpr TStoreEntry RouterListVersion{nullptr, "Rutanvo",
                                               K::Text}; // the router list the user settled on

// The notification mail (SMTP; its body lines are the values of SMTP\Body).
inline constexpr TStoreEntry SmtpServer{keys::SMTP, "Server", K::Text};
inline constexpr TStoreEntry SmtpPort{keys::SMTP, "Port", K::Text};
inline constexpr TStoreEntry SmtpType{keys::SMTP, "Type", K::Integer, -1};
inline constexpr TStoreEntry SmtpAccount{keys::SMTP, "Account", K::Text};
inline constexpr TStoreEntry SmtpPassword{keys::SMTP, "Password", K::Secret, 0, settings::MailKey};
inline constexpr TStoreEntry SmtpReturn{keys::SMTP, "Return", K::Text};
inline constexpr TStoreEntry SmtpTo{keys::SMTP, "To", K::Text};
inline constexpr TStoreEntry SmtpSubject{keys::SMTP, "Subject", K::Text};
inline constexpr TStoreEntry SmtpCC{keys::SMTP, "CC", K::Text};
inline constexpr TStoreEntry SmtpBCC{keys::SMTP, "BCC", K::Text};
inline constexpr TStoreEntry SmtpPriority{keys::SMTP, "Priority", K::Integer, -1};
inline constexpr TStoreEntry SmtpReceipt{keys::SMTP, "Receipt", K::Flag};
inline constexpr TStoreEntry SmtpActive{keys::SMTP, "Active", K::Flag};
inline constexpr TStoreEntry SmtpLastUpdated{keys::SMTP, "LastUpdated", K::Text};

// The FTP page upload.
inline constexpr TStoreEntry FtpHostname{keys::FTP, "Hostname", K::Text};
inline constexpr TStoreEntry FtpUsername{keys::FTP, "Username", K::Text};
inline constexpr TStoreEntry FtpPassword{keys::FTP, "Password", K::Secret, 0, settings::ServiceKey};
inline constexpr TStoreEntry FtpDirectory{keys::FTP, "Directory", K::Text};
inline constexpr TStoreEntry FtpFilename{keys::FTP, "Filename", K::Text};
inline constexpr TStoreEntry FtpActive{keys::FTP, "Active", K::Flag};

// Time synchronisation and the time server.
inline constexpr TStoreEntry TimeSyncHostname{keys::TimeSync, "Hostname", K::Text};
inline constexpr TStoreEntry TimeSyncActive{keys::TimeSync, "Active", K::Flag};
inline constexpr TStoreEntry TimeSyncLastUpdated{keys::TimeSync, "LastUpdated", K::Text};
inline constexpr TStoreEntry TimeSyncInterval{keys::TimeSync, "Interval", K::Integer, 60};
inline constexpr TStoreEntry TimeSyncServer{keys::TimeSync, "Server", K::Flag};
inline constexpr TStoreEntry TimeSyncNotRun{keys::TimeSync, "NotRun", K::Text};

// The status proxy.
inline constexpr TStoreEntry StatusProxyActive{keys::StatusProxy, "Active", K::Flag};
inline constexpr TStoreEntry StatusProxyExtensions{keys::StatusProxy, "Extensions", K::Text};
inline constexpr TStoreEntry StatusProxyPort{keys::StatusProxy, "Port", K::Text};
inline constexpr TStoreEntry StatusProxyTelnetRouting{keys::StatusProxy, "TelnetRouting", K::Flag};

// A posting target's own key: a built-in service, a user DNS service or a script.
inline constexpr TStoreEntry TargetActive{kOwnKey, "Active", K::Flag};
inline constexpr TStoreEntry TargetLastUpdated{kOwnKey, "LastUpdated", K::Text};
inline constexpr TStoreEntry TargetHostname{kOwnKey, "Hostname", K::Text};
inline constexpr TStoreEntry TargetUsername{kOwnKey, "Username", K::Text};
inline constexpr TStoreEntry TargetURL{kOwnKey, "URL", K::Text};
// Options of the built-in dynamic-DNS services.
inline constexpr TStoreEntry TargetSSL{kOwnKey, "SSL", K::Flag};
inline constexpr TStoreEntry TargetWildcard{kOwnKey, "Wildcard", K::Flag};
inline constexpr TStoreEntry TargetMailExchanger{kOwnKey, "MailExchanger", K::Text};
inline constexpr TStoreEntry TargetBackMX{kOwnKey, "BackMX", K::Flag};
// A service's password (built-in and user DNS services), and a script's.
inline constexpr TStoreEntry TargetPassword{kOwnKey, "Password", K::Secret, 0, settings::ServiceKey};
inline constexpr TStoreEntry ScriptPassword{kOwnKey, "Password", K::Secret, 0, settings::ProfileKey};
// The last failed post: the IP, when (UTC, ISO 8601) and what the service answered.
inline constexpr TStoreEntry TargetFailedIP{kOwnKey, "FailedIP", K::Text};
inline constexpr TStoreEntry TargetFailedTime{kOwnKey, "FailedTime", K::Text};
inline constexpr TStoreEntry TargetFailedAnswer{kOwnKey, "FailedAnswer", K::Text};

// The sibling IP-watch program's own key: it polls itself while Location is "Web".
inline constexpr TStoreEntry SiblingLocation{"\\Software\\Tolvan\\Ipvex", "Location", K::Text};

} // namespace store

// A window's place as a set of geometry entries keeps it: the one reader and writer.
struct TStoredGeometry {
    int Width = 0, Height = 0, Left = 0, Top = 0;
};
// Empty when the key or one of its values is missing (or of another type).
std::optional<TStoredGeometry> StoredGeometry(const store::TGeometryEntries& e);
void StoreGeometry(const store::TGeometryEntries& e, const TStoredGeometry& g);

} // namespace kx
