#pragma once
// The dialogs of the five built-in dynamic-DNS services (TDtDNS, TDynDNS, TDynDNS_org, TORGDNS,
// TCompanity): one family in two shapes, each dialog reading its service's row of BuiltinServices()
// (BuiltinService(TDialog) finds it). Each dialog edits the subkey that the posting pass reads for
// its service, and sets the service's ForceUpdate flag when it saves.

#include "monitor/core/posting/BuiltinServices.h"

#include <QString>
#include <QUrl>

namespace kx {

// The service's subkey under the product key, as the posting pass reads it.
QString DnsServiceSubKey(const TBuiltinService& d);
// The form class ("TDtDNS"): the sender of the dialog's errors.
QString DnsServiceClassName(const TBuiltinService& d);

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
TDnsServiceTexts DnsServiceTexts(const TBuiltinService& d);

// Opening (FormCreate): ForceUpdate of the service := 0; the older subkey, where there is one,
// moves into the current one; the current subkey is created when missing and its values read.
// A missing value, or one of another type, keeps the field's default.
TDnsServiceFields OpenDnsService(const TBuiltinService& d);
// Save (BitBtn1Click): writes the subkey's values together or not at all, "forced" into
// LastUpdated when the force-update box is ticked, then ForceUpdate of the service := 1. A failing
// write raises before the flag is set.
void SaveDnsService(const TBuiltinService& d, const TDnsServiceFields& fields);
// Abort (BitBtn2Click): the stored values again, and ForceUpdate of the service := 0.
TDnsServiceFields AbortDnsService(const TBuiltinService& d);

enum class TDnsServiceLinkKind { HomePage, SignUpPage };
// The address a link opens: the maker's link redirect with the target page percent-encoded.
QUrl DnsServiceLinkUrl(const TBuiltinService& d, TDnsServiceLinkKind kind);
// Image1Click (and Image3Click of companity with SignUpPage): opens the link's page.
void OpenDnsServiceLink(const TBuiltinService& d, TDnsServiceLinkKind kind);
// Image2Click of the basic shape: the SSL box the other way.
void ToggleSsl(TDnsServiceFields& fields);

} // namespace kx
