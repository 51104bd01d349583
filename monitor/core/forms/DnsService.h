#pragma once
// The dialogs of the five built-in dynamic-DNS services (TDtDNS, TDynDNS, TDynDNS_org, TORGDNS,
// TCompanity): one family in two shapes, one row per service. Each dialog edits the subkey that the
// posting pass reads for its service, and sets the service's ForceUpdate flag when it saves.

#include "monitor/core/base/DialogIds.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/posting/PostingPass.h"

#include <QString>
#include <QUrl>

#include <span>

namespace kx {

// Basic: host name, password, SSL (DynDNS.com adds a user name). Extended: host name, user name,
// password, wildcard, mail exchanger, backup MX.
enum class TDnsServiceShape { Basic, Extended };

// Where a link of a service dialog leads; the German page is used for German users.
struct TDnsServiceLink {
    const char* Page;
    const char* GermanPage;
};

struct TDnsServiceDescriptor {
    TDialog Dialog;          // its class name and menu row
    const char* FormName;    // "DtDNS"
    PostingTarget Target;    // its subkey and ForceUpdate flag are the posting pass's
    const char* OlderSubKey; // moved into the current subkey on opening; null: none
    TDnsServiceShape Shape;
    bool HasUsername;
    QString LanguageTable::*Caption; // null: the companity domain in the user's language
    QString LanguageTable::*Group;
    QString LanguageTable::*ActiveBox;
    QString LanguageTable::*Description;
    QString LanguageTable::*LinkHint;   // of the logo, the link icon and the word "more"
    QString LanguageTable::*SignUpHint; // null: the link icon leads to the home page as well
    QString LanguageTable::*Logo;       // the name on the logo
    TDnsServiceLink HomePage;
    TDnsServiceLink SignUpPage; // Page null: none
};

std::span<const TDnsServiceDescriptor> DnsServices();
// Raises std::out_of_range for a dialog outside the family.
const TDnsServiceDescriptor& DnsService(TDialog dialog);
// The service's subkey under the product key, as the posting pass reads it.
QString DnsServiceSubKey(const TDnsServiceDescriptor& d);
// The form class ("TDtDNS"): the sender of the dialog's errors.
QString DnsServiceClassName(const TDnsServiceDescriptor& d);

// What a dialog shows. The password is the entered text; it is stored scrambled.
struct TDnsServiceFields {
    QString Hostname;
    QString Username; // not with DtDNS.com
    QString Password;
    bool Active = false;
    bool SSL = false;         // basic shape
    bool Wildcard = false;    // extended shape
    QString MailExchanger;    // extended shape
    bool BackMX = false;      // extended shape
    bool ForceUpdate = false; // the force-update box: LastUpdated "forced" on Save

    bool operator==(const TDnsServiceFields&) const = default;
};

// The captions and hints of a dialog, from the language table.
struct TDnsServiceTexts {
    QString Caption, Group, Description, Logo;
    QString Hostname, Username, Password, MailExchanger, More;
    QString ActiveBox;
    QString SecondBox; // SSL (basic) or wildcard (extended)
    QString BackMX;
    QString ForceUpdate;
    QString LinkHint;   // Image1, Image3 and Image6
    QString SslHint;    // the SSL box and the lock picture; empty in the extended shape
    QString SignUpHint; // Image3 when it leads to the sign-up page; else empty
};
TDnsServiceTexts DnsServiceTexts(const TDnsServiceDescriptor& d);

// Opening (FormCreate): ForceUpdate of the service := 0; the older subkey, where there is one,
// moves into the current one; the current subkey is created when missing and its values read.
// A missing value, or one of another type, keeps the field's default.
TDnsServiceFields OpenDnsService(const TDnsServiceDescriptor& d);
// Save (BitBtn1Click): writes the subkey's values together or not at all, "forced" into
// LastUpdated when the force-update box is ticked, then ForceUpdate of the service := 1. A failing
// write raises before the flag is set.
void SaveDnsService(const TDnsServiceDescriptor& d, const TDnsServiceFields& fields);
// Abort (BitBtn2Click): the stored values again, and ForceUpdate of the service := 0.
TDnsServiceFields AbortDnsService(const TDnsServiceDescriptor& d);

enum class TDnsServiceLinkKind { HomePage, SignUpPage };
// The address a link opens: the maker's link redirect with the target page percent-encoded.
QUrl DnsServiceLinkUrl(const TDnsServiceDescriptor& d, TDnsServiceLinkKind kind);
// Image1Click (and Image3Click of companity with SignUpPage): opens the link's page.
void OpenDnsServiceLink(const TDnsServiceDescriptor& d, TDnsServiceLinkKind kind);
// Image2Click of the basic shape: the SSL box the other way.
void ToggleSsl(TDnsServiceFields& fields);

} // namespace kx
