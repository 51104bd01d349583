// The status proxy dialog's logic: what it loads, stores and tells the user.

#include "monitor/core/forms/PROXY.h"

#include "common/LanguageText.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx::test {

namespace {

struct ProxyForm : ::testing::Test {
    TempEnv env;
    void SetUp() override {
        ResetAllUnits();
        LanguageTextUnit().CountryCodeOverride = 1;
        LoadLanguage(Language());
    }
    void TearDown() override {
        LanguageTextUnit().CountryCodeOverride = 0;
        ResetAllUnits();
    }
    static TRegistry& Key(TRegistry& reg) {
        reg.OpenKey(ProductSubKey(QLatin1String(keys::StatusProxy)), true);
        return reg;
    }
};

} // namespace

TEST_F(ProxyForm, LoadKeepsTheDefaultsOfMissingValues) {
    struct Case {
        const char* name;
        std::function<void(TRegistry&)> store;
        TProxyFields expected;
    };
    const Case cases[] = {
        {"nothing stored", [](TRegistry&) {}, {}},
        {"all stored",
         [](TRegistry& r) {
             r.WriteString(QStringLiteral("Port"), QStringLiteral("8088"));
             r.WriteString(QStringLiteral("Extensions"), QString());
             r.WriteBool(QStringLiteral("Active"), true);
             r.WriteBool(QStringLiteral("TelnetRouting"), true);
         },
         {QStringLiteral("8088"), QString(), true, true}},
        {"a port stored as a number, telnet routing without the proxy",
         [](TRegistry& r) {
             r.WriteInteger(QStringLiteral("Port"), 99);
             r.WriteBool(QStringLiteral("TelnetRouting"), true);
         },
         {QStringLiteral("99"), QStringLiteral(".htm;.html"), false, true}},
        {"Booleans of the wrong type count as missing",
         [](TRegistry& r) { r.WriteString(QStringLiteral("Active"), QStringLiteral("1")); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRegistry reg;
        reg.DeleteKey(ProductSubKey(QLatin1String(keys::StatusProxy)));
        c.store(Key(reg));
        EXPECT_EQ(OpenProxy(), c.expected);
    }
}

TEST_F(ProxyForm, SaveWritesEveryValueAsEntered) {
    const TProxyFields f{QStringLiteral(" 8o8 "), QStringLiteral(".htm; .txt"), false, true};
    SaveProxy(f);
    EXPECT_EQ(OpenProxy(), f);
    TRegistry reg;
    Key(reg);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Port")), RegDataType::String);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Port")), QStringLiteral(" 8o8 "));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Active")), RegDataType::Integer);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("TelnetRouting")), 1);
}

TEST_F(ProxyForm, InformationTextNamesThisPcAndThePort) {
    frmInfos::Unit().LIP = QStringLiteral("192.168.0.5");
    EXPECT_EQ(ProxyInformationText(QStringLiteral("8080")),
              QStringLiteral(
                  "Redirect access to a specific local port to the router and cache the current status "
                  "site local.\r\n\r\nPlease insert \"192.168.0.5:8080\" on the other clients options."));
    EXPECT_TRUE(TelnetRoutingEnabled(true));
    EXPECT_FALSE(TelnetRoutingEnabled(false));
}

} // namespace kx::test
