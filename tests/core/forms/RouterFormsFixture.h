#pragma once
// What the router list and definition editor tests share: fresh units with English texts, a
// private home and program folder, the scripted screen and sound output, and a small router
// database.

#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/support/FakeSoundPlayer.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kx::test {

class RouterFormsTest : public ::testing::Test, protected FreshUnits {
protected:
    TempEnv env;
    FakeUserInterface ui;
    FakeSoundPlayer sounds;

    // Routers.ini made of Text (INI lines joined by "\n").
    void WriteDatabase(const QString& text) const {
        QString crlf = text;
        crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        env.writeFile(QStringLiteral("program/Routers.ini"), crlf.toUtf8());
    }
    static QStringList Sections(const QString& path) { return TMemIniFile(path).ReadSections(); }
    static QString Read(const QString& path, const QString& section, const QString& key) {
        return TMemIniFile(path).ReadString(section, key, QStringLiteral("<missing>"));
    }
    static QString ProductValue(const QString& name) {
        TRegistry reg;
        return reg.OpenKey(QString::fromLatin1(ProductKey), false) ? reg.ReadString(name) : QString();
    }
    // The texts shown so far, in order.
    QStringList Shown() const {
        QStringList texts;
        for (const auto& s : ui.shown)
            texts << s.text;
        return texts;
    }
};

} // namespace kx::test
