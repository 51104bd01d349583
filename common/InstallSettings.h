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

} // namespace kx::settings
