#pragma once
// Every unit of the monitor in its first state, with the language texts of one country loaded.
// As a first base or member of a fixture it runs before the fakes register themselves; at the end
// it leaves the units fresh again. Header-only; the test links kx_core.

#include "common/LanguageText.h"
#include "monitor/core/app/MonitorHooks.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"

namespace kx::test {

struct FreshUnits {
    explicit FreshUnits(int countryCode = 1) { Reset(countryCode); }
    ~FreshUnits() { Clear(); }
    FreshUnits(const FreshUnits&) = delete;
    FreshUnits& operator=(const FreshUnits&) = delete;

    // Fresh units and the texts of CountryCode (1: English).
    static void Reset(int countryCode = 1) {
        Clear();
        LanguageTextUnit().CountryCodeOverride = countryCode;
        LoadLanguage(Language());
        InstallMonitorHooks();
    }
    static void Clear() {
        ResetAllUnits();
        LanguageTextUnit() = LanguageTextState{};
    }
};

} // namespace kx::test
