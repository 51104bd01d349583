#pragma once
// The names under which the monitor keeps its settings: registry subkeys and values under the
// product key, program ini sections and keys, and the routines every unit uses to reach them.

#include <QString>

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

// Values of the posting targets' subkeys.
inline constexpr char Active[] = "Active";
inline constexpr char LastUpdated[] = "LastUpdated";
inline constexpr char Hostname[] = "Hostname";
inline constexpr char Username[] = "Username";
inline constexpr char Password[] = "Password";
inline constexpr char URL[] = "URL";
// The last failed post of a target: the IP, when (UTC, ISO 8601) and what the service answered.
inline constexpr char FailedIP[] = "FailedIP";
inline constexpr char FailedTime[] = "FailedTime";
inline constexpr char FailedAnswer[] = "FailedAnswer";
// Options of the built-in dynamic-DNS services.
inline constexpr char SSL[] = "SSL";
inline constexpr char Wildcard[] = "Wildcard";
inline constexpr char MailExchanger[] = "MailExchanger";
inline constexpr char BackMX[] = "BackMX";

// Values of the timesync subkey (besides Hostname, Active and LastUpdated).
inline constexpr char Interval[] = "Interval";
inline constexpr char Server[] = "Server";
inline constexpr char NotRun[] = "NotRun";
// Values of the mail's subkey (SMTP) and its subkey of body lines ("Line" + number).
inline constexpr char SmtpServer[] = "Server";
inline constexpr char SmtpPort[] = "Port";
inline constexpr char SmtpType[] = "Type";
inline constexpr char SmtpAccount[] = "Account";
inline constexpr char SmtpReturn[] = "Return";
inline constexpr char SmtpTo[] = "To";
inline constexpr char SmtpSubject[] = "Subject";
inline constexpr char SmtpCC[] = "CC";
inline constexpr char SmtpBCC[] = "BCC";
inline constexpr char SmtpPriority[] = "Priority";
inline constexpr char SmtpReceipt[] = "Receipt";
inline constexpr char SmtpBody[] = "Body";
inline constexpr char SmtpBodyLinePrefix[] = "Line";
// Values of the FTP upload's subkey beside Hostname, Username, Password and Active.
inline constexpr char FtpDirectory[] = "Directory";
inline constexpr char FtpFilename[] = "Filename";

// Values of the product key.
inline constexpr char ScriptMode[] = "ScriptMode";
inline constexpr char RemainOnlineActive[] = "RemainOnlineActive";
inline constexpr char RemainOnlineInterval[] = "RemainOnlineInterval";
inline constexpr char RemainOnlineSite[] = "RemainOnlineSite";
inline constexpr char TimeSyncVersion[] = "TimeSync"; // the version whose time-server list was seeded
inline constexpr char RegMail[] = "RegMail";          // the user's mail address for profile submissions

// Values of the Sounds subkey: "Sound" + the event sound's number.
inline constexpr char SoundPrefix[] = "Sound";

// Program ini sections, and the prefixes of the user DNS service and script sections (whose
// registry subkeys have the same names).
inline constexpr char Router[] = "Router";
inline constexpr char Direct[] = "Direct";
inline constexpr char Special[] = "Special";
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

// The router list and the router definition editor: product key values, and the keys of the
// router database and of [Router] and [Direct] that they write.
inline constexpr char RoutersWidth[] = "RoutersWidth";
inline constexpr char RoutersHeight[] = "RoutersHeight";
inline constexpr char RoutersLeft[] = "RoutersLeft";
inline constexpr char RoutersTop[] = "RoutersTop";
inline constexpr char Rutanvo[] = "Rutanvo";
inline constexpr char Version[] = "Version";
inline constexpr char LanIP[] = "LanIP";
inline constexpr char LanPort[] = "LanPort";
inline constexpr char LanUsername[] = "LanUsername";
inline constexpr char LanPassword[] = "LanPassword";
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

// A Boolean stored as an integer: a missing value or one of another type counts as False.
bool ReadIntegerBool(const TRegistry& reg, const QString& name);
// The same for a value of Key, which is opened for reading; a missing key counts as False.
bool ReadIntegerBool(TRegistry& reg, const QString& key, const QString& name);

// A title that becomes part of a section, key or file name: not empty, no "\" (it would address
// another registry key), no "/" or ".." (another folder), no control character.
bool UsableTitle(const QString& title);

// The program ini next to the program ("Kestrix.ini").
QString ProgramIniPath();

} // namespace kx
