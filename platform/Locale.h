#pragma once
// The user's locale as the system's country code: the telephone calling code of its territory.

#include <QLocale>

#include <span>
#include <string_view>

namespace kx {

// Calling code of the locale's territory (Germany 49, Switzerland 41, USA 1). The C/POSIX
// locale counts as English (1). 0 when the territory has no known code.
int CountryCodeForLocale(const QLocale& locale);

// The same for the user's locale (QLocale::system()).
int SystemCountryCode();

// The table behind CountryCodeForLocale, sorted by ISO 3166-1 alpha-2 code; open for its tests.
struct TerritoryCallingCode {
    std::string_view territory;
    int callingCode;
};
std::span<const TerritoryCallingCode> TerritoryCallingCodes();

} // namespace kx
