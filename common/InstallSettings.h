#pragma once
// Values fixed for this installation of Kestrix. Everything that stands here must be the same in
// every place that writes or reads the data it concerns: changing a scrambler key makes every
// stored password unreadable.

namespace kx::settings {

// Keys of the password scrambler (ScrambleText).
// Router and script passwords: 14 lower-case letters.
inline constexpr char ProfileKey[] = "kestrelvantage";
// Dynamic-DNS, user DNS service and FTP passwords: two lower-case words, one blank, 10 characters.
inline constexpr char ServiceKey[] = "wind hover";
// Mail password and the installer's list-file values: 9 lower-case letters.
inline constexpr char MailKey[] = "falconets";

// The companity service's web domain, shown as a caption: international and German form.
inline constexpr char CompanityDomainInternational[] = "companity.com";
inline constexpr char CompanityDomainGerman[] = "companity.de";

// Update hosts of the five built-in dynamic-DNS services (their paths and queries are fixed).
inline constexpr char DtDnsUpdateHost[] = "www.dtdns.com";
inline constexpr char DynDnsComUpdateHost[] = "www.dyndns.com";
inline constexpr char DynDnsOrgUpdateHost[] = "members.dyndns.org";
inline constexpr char OrgDnsUpdateHost[] = "www.orgdns.org";
inline constexpr char CompanityUpdateHost[] = "dyndns.companity.com";
// Hosts of the two older companity templates that a stored template is upgraded from.
inline constexpr char CompanityOlderUpdateHost[] = "dns.companity.de";
inline constexpr char CompanityOlderUpdateAddress[] = "192.0.2.41";

// DisplayName of an older installer's uninstall entry, which the settings load removes.
inline constexpr char OlderUninstallDisplayName[] = "Quorvex (www.tolvan.de)";

// The maker's web site (also the host of its link redirect "/redir/prog.php?url=") and mail
// address, shown by the about boxes. The contact values below are placeholders until an
// installation has real ones: the monitor hides a contact that is empty, under a domain reserved
// for examples or the number "+49 900 000000" (IsRealContact), and its own links then go straight
// to their target or to the help page.
inline constexpr char MakerWebSite[] = "https://www.kestrix.example";
inline constexpr char MakerMailAddress[] = "info@kestrix.example";
// The support report: where it is mailed, the hotline that opens a case and the support forum.
inline constexpr char SupportMailAddress[] = "support@kestrix.example";
inline constexpr char SupportHotline[] = "+49 900 000000";
inline constexpr char SupportForumAddress[] = "https://forum.kestrix.example";
// The page that keeps the line online until the user chooses another.
inline constexpr char RemainOnlineDefaultSite[] = "http://www.example.com/";
// The banner of the notification mail (linked to the web site) and the notice that ends its
// credit line, in English and German.
inline constexpr char MakerBannerImage[] = "https://www.kestrix.example/images/banner.png";
inline constexpr char MakerNoticeEnglish[] = " Get it at www.kestrix.example";
inline constexpr char MakerNoticeGerman[] = " Mehr unter www.kestrix.example";
// The embedded web server's project page, behind the status proxy's start page badge.
inline constexpr char HttpServerProjectPage[] = "https://www.gnu.org/software/libmicrohttpd/";
// The public page that shows the caller's address, polled by the router list's Web-IP entry (its
// answer holds "Current IP Address: " and the address).
inline constexpr char WebIpServiceHost[] = "checkip.dyndns.org";
// A public page whose request makes a dial-on-demand router dial: the connect request of router
// definitions made with the definition editor.
inline constexpr char DialTriggerPage[] = "http://www.kestrix.example/dial.htm";
// Home pages of the built-in dynamic-DNS services, behind the logos of their dialogs; companity's
// home and sign-up pages in the international and the German form.
inline constexpr char DtDnsHomePage[] = "https://www.dtdns.com/";
inline constexpr char DynDnsComHomePage[] = "https://www.dyndns.com/";
inline constexpr char DynDnsOrgHomePage[] = "https://www.dyndns.org/";
inline constexpr char OrgDnsHomePage[] = "https://www.orgdns.org/";
inline constexpr char CompanityHomePageInternational[] = "https://www.companity.com/";
inline constexpr char CompanityHomePageGerman[] = "https://www.companity.de/";
inline constexpr char CompanitySignUpPageInternational[] =
    "https://www.companity.com/signup.php?lang=en&ref=kestrix";
inline constexpr char CompanitySignUpPageGerman[] = "https://www.companity.de/signup.php?lang=de&ref=kestrix";
// The UPX project's page, behind the installer's compression badge.
inline constexpr char UpxProjectPage[] = "https://upx.github.io/";

} // namespace kx::settings
