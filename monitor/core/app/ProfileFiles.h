#pragma once
// The four profile files (router, DNS service, script, language) and their import, and the
// IP-configuration mode: a start with a profile path or the word "ipconfig" carries out that one
// job inside its first status cycle and ends.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kx {

struct ProfileFilesState {
    bool IpConfigRan = false;         // the IP-configuration mode runs once per process
    std::function<void()> EndProcess; // empty: the tray's end of the process
    // Tells a running copy to refresh; empty: SendToRunningInstance.
    std::function<void(const QString& command)> NotifyRunningCopy;
};
ProfileFilesState& ProfileFilesUnit();

// The first section of a profile file and its keys with their values, in file order; nothing
// when the file is missing, too large, no text, or has no section.
struct TProfileSection {
    QString Name;
    std::vector<std::pair<QString, QString>> Values;
};
std::optional<TProfileSection> ReadProfileSection(const QString& path);

// A template of the older DNS profile format with the literal host name after "hostname=" and
// after "domain=" (found without regard to case) replaced by "[id]".
QString UpgradeDnsTemplate(const QString& templ);

// The imports; each tells the user what happened and never ends the process itself.
void ImportRouterProfile(const QString& path);
// The same import of a router profile into Routers.ini for a file dropped onto the router list:
// Corrupted is the message for a file without a section, Refresh runs once the section is written.
void ImportRouterProfile(const QString& path, const QString& corrupted, const std::function<void()>& refresh);
void ImportDnsProfile(const QString& path);
void ImportScriptProfile(const QString& path);
void ImportLanguageFile(const QString& path);

// The mode block of the first status cycle: the IP-configuration mode, else the first import
// whose flag is set; ends the process when one applied, else returns.
void RunModeBlock();

// Shows the IP configuration window filled with the program's "/all" output; nothing when the
// program is missing.
void ShowIpConfig();

// The application's icon: 0 the program, 1 router, 2 DNS, 3 script, 4 language profile, 5 IP
// configuration. Without a screen it does nothing.
void SetApplicationIcon(int group);

} // namespace kx
