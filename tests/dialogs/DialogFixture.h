#pragma once
// A dialog test: every unit fresh, English texts, a private settings home; controls by name.

#include "tests/support/FreshUnits.h"
#include "tests/support/TestEnv.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kx::test {

class DialogFixture : public ::testing::Test, protected FreshUnits {
protected:
    template <class T> static T* Control(QWidget& form, const char* name) {
        T* c = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    TempEnv env;
};

} // namespace kx::test
