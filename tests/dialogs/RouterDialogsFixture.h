#pragma once
// What the router list and definition editor form tests share: fresh units, a private home and
// program folder with a router database, the scripted screen, and controls found by name.

#include "monitor/core/forms/NewRouter.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kx::test {

class RouterDialogsTest : public ::testing::Test, protected FreshUnits {
protected:
    explicit RouterDialogsTest(const QByteArray& database) {
        env.writeFile(QStringLiteral("program/Routers.ini"), database);
    }
    template <class T> static T* Control(QObject& form, const char* name) {
        T* c = form.findChild<T*>(QString::fromLatin1(name));
        if (!c)
            throw std::runtime_error(std::string("no control ") + name);
        return c;
    }

    // Every field of the definition editor filled, ready for Insert.
    static TNewRouterFields Complete() {
        TNewRouterFields f;
        f.Address = QStringLiteral("192.168.0.1");
        f.Port = QStringLiteral("8080");
        f.UserName = QStringLiteral("admin");
        f.Password = QStringLiteral("pw");
        f.StatusPage = QStringLiteral("status.htm");
        f.LoginSequence = QStringLiteral("login.cgi?pws=[pw]");
        f.LogoutSequence = QStringLiteral("logout.cgi");
        f.Brand = QStringLiteral("Twelve Chars");
        f.Name = QStringLiteral("New Box 1");
        f.Domain = QStringLiteral("http://example.org");
        f.BeforeIP = QStringLiteral("ip:");
        f.AfterIP = QStringLiteral("<");
        f.NotOnlineCheck = QStringLiteral("ip:0.0.0.0");
        f.IsOnlineCheck = QStringLiteral("ip:0.0.0");
        f.StatusSite = QStringLiteral("status.htm");
        f.LoginSite = QStringLiteral("login.cgi?pws=[pw]");
        f.LogoutSite = QStringLiteral("logout.cgi");
        f.Disconnect = QStringLiteral("/hangup");
        f.ConnectionType = TConnectionType::StaticIP;
        return f;
    }

    TempEnv env;
    FakeUserInterface ui;
};

} // namespace kx::test
