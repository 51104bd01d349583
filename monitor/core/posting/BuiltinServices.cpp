/*
 * Holds the constant table of the built-in dynamic-DNS services, one row each, joining what an
 * update request needs (host, path template, rule for judging the answer) with what the dialog and
 * tray menu show. Compile-time checks tie the number of rows to kBuiltinServiceCount and keep
 * targets, dialogs and menu places distinct, so the two BuiltinService lookups can stop at the
 * first match. The lookups return references into the table, and BuiltinServiceIndex turns such a
 * reference back into its row number.
 */
#include "monitor/core/posting/BuiltinServices.h"

#include "common/InstallSettings.h"
#include "monitor/core/settings/StoreKeys.h"

#include <iterator>
#include <stdexcept>
#include <string>

namespace kx {

namespace {

using T = LanguageTable;
using S = TDnsServiceShape;

// The bracketed names are the placeholders that the row's Placeholders text lists. This path has
// no [un], in line with HasUsername being false for its row.
constexpr char kDtDnsPath[] = "/api/autodns.cfm?id=[id]&pw=[pw]&ip=[ip]&client=[client]";
// Name and password travel in the query here, so the row leaves CredentialsInUrl at its default,
// unlike the rows whose path has neither [un] nor [pw].
constexpr char kDynDnsComPath[] = "/cgi/DynDNSWeb.cgi?name=[un]&passwd=[pw]&domain=[id]&IP=[ip]";
// Shared by the DynDNS.org and ORGDNS rows. It carries no [un] or [pw]; both rows set
// CredentialsInUrl instead.
constexpr char kNicUpdatePath[] =
    "/nic/update?system=dyndns&hostname=[id]&myip=[ip]&wildcard=[wc]&mx=[mx]&backmx=[bx]&offline=NO";
// Differs from kNicUpdatePath in leaving out system, mx and offline, although its row still lists
// [mx] among the placeholders through kExtendedPlaceholders.
constexpr char kCompanityPath[] = "/nic/update?hostname=[id]&myip=[ip]&wildcard=[wc]&backmx=[bx]";
constexpr char kExtendedPlaceholders[] = "[id] [un] [pw] [wc] [mx] [bx] [ip]";

// Fields a row does not name keep their defaults, for example OlderSubKey in the Extended rows.
// Designated initialisers must follow the declaration order of TBuiltinService, so a new field has
// to be inserted at its matching position. The row order is what BuiltinServices and
// BuiltinServiceIndex expose; the menu order is separate and comes from MenuPlace: companity 0,
// ORGDNS 1, DynDNS.org 2, DtDNS 3, DynDNS.com 4.
constexpr TBuiltinService kServices[] = {
    {.Target = ptDtDNS,
     .SubKey = keys::DtDNS,
     .Header = "DtDNS:",
     .Placeholders = "[id] [pw] [ip] [client]",
     .Judge = TJudgeRule::NowPointsTo,
     .Message = &T::Msg_MessageFromDtDNS,
     .Corrupted = &T::Msg_DtDNSCorrupted,
     .CountsFailures = true,
     .UpdateHost = settings::DtDnsUpdateHost,
     .UpdatePath = kDtDnsPath,
     .TemplateSection = "DtDNS.com",
     .OlderTemplateSection = "DtDNS",
     .Dialog = TDialog::DtDNS,
     .FormName = "DtDNS",
     .OlderSubKey = keys::DtDNSOlder,
     .Shape = S::Basic,
     .HasUsername = false,
     .Caption = &T::Title_DtDNS,
     .Group = &T::Group_DtDNSSettings,
     .ActiveBox = &T::ChkBox_DtDNSActive,
     .Description = &T::Memo_DtDNS,
     .LinkHint = &T::Hint_CallDtDNSSite,
     .HomePage = {settings::DtDnsHomePage, settings::DtDnsHomePage},
     .MenuName = "DtDNS1",
     .MenuItem = &TrayMenuItems::DtDNS1,
     .Name = &T::Menu_DtDNS,
     .MenuPlace = 3},
    {.Target = ptDynDNS,
     .SubKey = keys::DynDNS,
     .Header = "DynDNS.com:",
     .Placeholders = "[id] [un] [pw] [ip]",
     .Judge = TJudgeRule::NoBadWord,
     .Message = &T::Msg_MessageFromDynDNS_com,
     .Corrupted = &T::Msg_DynDNS_comCorrupted,
     .UpdateHost = settings::DynDnsComUpdateHost,
     .UpdatePath = kDynDnsComPath,
     .TemplateSection = "DynDNS.com",
     .OlderTemplateSection = "DynDNS",
     .Dialog = TDialog::DynDNS,
     .FormName = "DynDNS",
     .OlderSubKey = keys::DynDNSOlder,
     .Shape = S::Basic,
     .HasUsername = true,
     .Caption = &T::Title_DynDNS,
     .Group = &T::Group_DynDNSSettings,
     .ActiveBox = &T::ChkBox_DynDNSActive,
     .Description = &T::Memo_DynDNS,
     .LinkHint = &T::Hint_CallDynDNSSite,
     .HomePage = {settings::DynDnsComHomePage, settings::DynDnsComHomePage},
     .MenuName = "DynDNS1",
     .MenuItem = &TrayMenuItems::DynDNS1,
     .Name = &T::Menu_DynDNS,
     .MenuPlace = 4},
    {.Target = ptDynDNSOrg,
     .SubKey = keys::DynDNSOrg,
     .Header = "DynDNS.org:",
     .Placeholders = kExtendedPlaceholders,
     .Judge = TJudgeRule::GoodExactCase,
     .Message = &T::Msg_MessageFromDynDNS_org,
     .Corrupted = &T::Msg_DnyDNS_orgCorrupted,
     .UpdateHost = settings::DynDnsOrgUpdateHost,
     .UpdatePath = kNicUpdatePath,
     .CredentialsInUrl = true,
     .TemplateSection = "DynDNS.org",
     .Dialog = TDialog::DynDNS_org,
     .FormName = "DynDNS_org",
     .Shape = S::Extended,
     .HasUsername = true,
     .Caption = &T::Title_DynDNS_org,
     .Group = &T::Group_DynDNS_org,
     .ActiveBox = &T::ChkBox_DynDNS_orgActive,
     .Description = &T::Memo_DynDNS_org,
     .LinkHint = &T::Hint_CallDynDNS_orgSite,
     .HomePage = {settings::DynDnsOrgHomePage, settings::DynDnsOrgHomePage},
     .MenuName = "DynDNS21",
     .MenuItem = &TrayMenuItems::DynDNS21,
     .Name = &T::Menu_DynDNS_org,
     .MenuPlace = 2},
    {.Target = ptORGDNS,
     .SubKey = keys::ORGDNS,
     .Header = "ORGDNS.ORG:",
     .Placeholders = kExtendedPlaceholders,
     .Judge = TJudgeRule::GoodExactCase,
     .Message = &T::Msg_MessageFromORGDNS_ORG,
     .Corrupted = &T::Msg_ORGDNS_ORGCorrupted,
     .UpdateHost = settings::OrgDnsUpdateHost,
     .UpdatePath = kNicUpdatePath,
     .CredentialsInUrl = true,
     .TemplateSection = "ORGDNS.ORG",
     .Dialog = TDialog::ORGDNS,
     .FormName = "ORGDNS",
     .Shape = S::Extended,
     .HasUsername = true,
     .Caption = &T::Title_ORGDNS,
     .Group = &T::Group_ORGDNSSettings,
     .ActiveBox = &T::ChkBox_ORGDNSActive,
     .Description = &T::Memo_ORGDNS,
     .LinkHint = &T::Hint_ORGDNSSite,
     .HomePage = {settings::OrgDnsHomePage, settings::OrgDnsHomePage},
     .MenuName = "ORGDNSORG1",
     .MenuItem = &TrayMenuItems::ORGDNSORG1,
     .Name = &T::Menu_ORGDNS,
     .MenuPlace = 1},
    {.Target = ptCompanity,
     .SubKey = keys::Companity,
     .Header = "companity:",
     .Placeholders = kExtendedPlaceholders,
     .Judge = TJudgeRule::GoodExactCase,
     .Message = &T::Msg_MessageFromCompanity,
     .MessageNames = &T::CompanityDomain,
     .Corrupted = &T::Msg_CompanityCorrupted,
     .UpdateHost = settings::CompanityUpdateHost,
     .UpdatePath = kCompanityPath,
     .CredentialsInUrl = true,
     .OlderUpdateHosts = {settings::CompanityOlderUpdateHost, settings::CompanityOlderUpdateAddress},
     .TemplateSection = "companity",
     // The service's earlier name; its templates do not work with the current host.
     .ReplacedTemplateSection = "internet-solution-center",
     .Dialog = TDialog::Companity,
     .FormName = "Companity",
     .Shape = S::Extended,
     .HasUsername = true,
     .Caption = &T::CompanityDomain,
     .Group = &T::Group_CompanitySettings,
     .ActiveBox = &T::ChkBox_CompanityActive,
     .Description = &T::Memo_Companity,
     .LinkHint = &T::Hint_CallCompanitySite,
     .SignUpHint = &T::Hint_SignOnCompanity,
     .HomePage = {settings::CompanityHomePageInternational, settings::CompanityHomePageGerman},
     .SignUpPage = {settings::CompanitySignUpPageInternational, settings::CompanitySignUpPageGerman},
     .MenuName = "DynDNS31",
     .MenuItem = &TrayMenuItems::DynDNS31,
     .Name = &T::Menu_Companity,
     .MenuPlace = 0},
};

// Each row names its own target, dialog and place in the menu.
constexpr bool RowsAreDistinct() {
    for (size_t i = 0; i < std::size(kServices); ++i) {
        // With the range check, the distinct places and the row count asserted below, the
        // MenuPlace values form a complete run from 0 to kBuiltinServiceCount - 1, without a gap.
        if (kServices[i].MenuPlace < 0 || kServices[i].MenuPlace >= kBuiltinServiceCount)
            return false;
        // Comparing with the earlier rows alone covers each pair once: row 3 is held against rows
        // 0, 1 and 2.
        for (size_t j = 0; j < i; ++j)
            if (kServices[i].Target == kServices[j].Target || kServices[i].Dialog == kServices[j].Dialog ||
                kServices[i].MenuPlace == kServices[j].MenuPlace)
                return false;
    }
    return true;
}
// The array takes its size from its rows, so adding or removing one without changing
// kBuiltinServiceCount stops the build here.
static_assert(std::size(kServices) == kBuiltinServiceCount);
// A row copied as a start for a new service fails the build until its target, dialog and menu
// place are its own.
static_assert(RowsAreDistinct());

} // namespace

// The span views the static table itself, so it and references to its rows stay valid for the
// whole run. Rows come in table order, not in menu order.
std::span<const TBuiltinService, kBuiltinServiceCount> BuiltinServices() {
    return kServices;
}

// Throws std::out_of_range for a target without a row, so callers must either know that the target
// is a built-in service or be ready to catch.
const TBuiltinService& BuiltinService(PostingTarget target) {
    for (const TBuiltinService& d : kServices)
        if (d.Target == target)
            return d;
    throw std::out_of_range("posting target " + std::to_string(target) +
                            " is no built-in dynamic-DNS service");
}

// The same search by dialog, with the same exception for a dialog that belongs to no row.
const TBuiltinService& BuiltinService(TDialog dialog) {
    for (const TBuiltinService& d : kServices)
        if (d.Dialog == dialog)
            return d;
    throw std::out_of_range("dialog " + DialogClassName(dialog).toStdString() +
                            " is no dynamic-DNS service dialog");
}

// Works by pointer distance, so service must be a row of kServices itself, as the lookups and the
// span give it; a copied TBuiltinService has no valid index. The companity row, the last of five,
// gives 4.
size_t BuiltinServiceIndex(const TBuiltinService& service) {
    return static_cast<size_t>(&service - kServices);
}

// Derived from the shape rather than stored in a field of its own: true for the DtDNS and
// DynDNS.com rows, false for the three Extended ones. Changing a row's Shape therefore changes
// this answer too.
bool HasSecureTemplate(const TBuiltinService& service) {
    return service.Shape == S::Basic;
}

} // namespace kx
