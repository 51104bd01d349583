#pragma once
// The five built-in dynamic-DNS services, one row each: what the posting pass sends and how it
// judges the answer, where the program ini keeps the update templates, what the service's dialog
// edits and shows, and its tray menu item. Every user reads its part of the service from here.

#include "monitor/core/base/DialogIds.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/posting/PostingTarget.h"

#include <QString>

#include <array>
#include <span>

namespace kx {

// How the pass tells a successful update from the service's answer.
enum class TJudgeRule {
    NowPointsTo,   // the lower-cased answer holds "now points to"
    NoBadWord,     // the cleaned answer holds none of "bad", "invalid", "error"; empty is a failure
    GoodExactCase, // the answer holds "good" in exactly this case
};

// Basic: host name, password, SSL (DynDNS.com adds a user name), and a secure template besides
// the plain one. Extended: host name, user name, password, wildcard, mail exchanger, backup MX.
enum class TDnsServiceShape { Basic, Extended };

// Where a link of a service dialog leads; the German page is used for German users.
struct TDnsServiceLink {
    const char* Page = nullptr;
    const char* GermanPage = nullptr;
};

struct TBuiltinService {
    // The posting pass.
    PostingTarget Target;     // its LastPostedIP and ForceUpdate slots
    const char* SubKey;       // under the product key: what the pass reads and the dialog edits
    const char* Header;       // of the report block
    const char* Placeholders; // filled in this order, blank-separated
    TJudgeRule Judge;
    QString LanguageTable::*Message;                // the failure message
    QString LanguageTable::*MessageNames = nullptr; // follows the message, with ":"
    QString LanguageTable::*Corrupted;              // a damaged setting
    bool CountsFailures = false;                    // a run of failures shows one message

    // The update templates: "http://" (or "https://" for the secure one), the credentials where the
    // service takes them in the URL, the host, the path with its placeholders.
    const char* UpdateHost;
    const char* UpdatePath;
    bool CredentialsInUrl = false;
    // Hosts of earlier templates: a stored template made with one of them becomes the current one.
    std::array<const char*, 2> OlderUpdateHosts{};
    const char* TemplateSection;                   // the program ini's section of the templates
    const char* OlderTemplateSection = nullptr;    // its templates move to TemplateSection
    const char* ReplacedTemplateSection = nullptr; // erased when TemplateSection has no template yet

    // The dialog.
    TDialog Dialog;                    // its class name, busy flag and launch row
    const char* FormName;              // "DtDNS"
    const char* OlderSubKey = nullptr; // moved into SubKey when the dialog opens
    TDnsServiceShape Shape;
    bool HasUsername;
    QString LanguageTable::*Caption;
    QString LanguageTable::*Group;
    QString LanguageTable::*ActiveBox;
    QString LanguageTable::*Description;
    QString LanguageTable::*LinkHint;             // of the logo, the link icon and the word "more"
    QString LanguageTable::*SignUpHint = nullptr; // null: the link icon leads to the home page as well
    TDnsServiceLink HomePage;
    TDnsServiceLink SignUpPage{}; // Page null: none

    // The tray menu.
    const char* MenuName; // the item's name in the menu
    kx::MenuItem kx::TrayMenuItems::*MenuItem;
    QString LanguageTable::*Name; // the item's caption and the name on the dialog's logo
    int MenuPlace;                // among the five in the posting submenu, from the top
};

inline constexpr int kBuiltinServiceCount = 5;

// The rows in the order the pass posts them.
std::span<const TBuiltinService, kBuiltinServiceCount> BuiltinServices();
// The row of one of the five services; raises std::out_of_range for any other target or dialog.
const TBuiltinService& BuiltinService(PostingTarget target);
const TBuiltinService& BuiltinService(TDialog dialog);
// The row's place in BuiltinServices().
size_t BuiltinServiceIndex(const TBuiltinService& service);

// The service's SSL box chooses between its plain and its secure template.
bool HasSecureTemplate(const TBuiltinService& service);

} // namespace kx
