#pragma once
// A dialog test: every unit fresh, English texts, a private settings home; controls by name.

#include "common/LanguageText.h"
#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/settings/UnitState.h"
#include "tests/support/TestEnv.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kx::test {

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAllUnits();
        LanguageTextUnit() = LanguageTextState{};
        LanguageTextUnit().CountryCodeOverride = 1;
        LoadLanguage(Language());
    }
    void TearDown() override {
        ResetAllUnits();
        LanguageTextUnit() = LanguageTextState{};
    }
    template <class T> static T* Control(QWidget& form, const char* name) {
        T* c = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    TempEnv env;
};

} // namespace kx::test
