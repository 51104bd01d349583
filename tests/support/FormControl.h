#pragma once
// Finds a form's control by its name, failing the test when it is missing.

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace kx::test {

template <class T> T* Control(QWidget& form, const char* name) {
    T* c = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

} // namespace kx::test
