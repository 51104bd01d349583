// End to end: a user DNS service and a script made by the editors' Save are posted and run by a
// real Kestrix (offscreen, interval 1 s) against the scripted HTTP server, at its first cycle.

#include "monitor/core/forms/FreeDNS.h"
#include "monitor/core/forms/Script.h"

#include "common/LanguageText.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/core/MonitorSetup.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

const QString kIP = QStringLiteral("84.133.20.7"); // the IP of the simulator's page

using EditorsEndToEnd = test::MonitorWithDdnsPeer;

TEST_F(EditorsEndToEnd, SavedServiceAndScriptArePostedAtTheFirstCycle) {
    TFreeDnsFields service;
    service.Title = QStringLiteral("My DNS");
    service.Url = QStringLiteral("http://[un]:[pw]@") + ddns->address() +
                  QStringLiteral("/nic/update?hostname=[id]&myip=[ip]");
    service.Username = QStringLiteral("john");
    service.Password = QStringLiteral("se&cr et");
    service.Hostname = QStringLiteral("home.example.org");
    service.Active = true;
    SaveFreeDns(service, false);

    TScriptFields script;
    script.Title = QStringLiteral("Hook");
    ChangeScriptProtocol(script, spHTTP);
    script.Host = QStringLiteral("127.0.0.1");
    script.Port = QString::number(ddns->port());
    script.Lines = {QStringLiteral("/hook?id=script&ip=[ip]")};
    script.Active = true;
    SaveScript(script, false);

    StartMonitor();
    ASSERT_TRUE(WaitForRequests(2, 20000)) << monitor.readAllStandardError().toStdString();
    QStringList seen;
    for (const QJsonObject& o : Requests()) {
        const QUrlQuery q(o.value(QLatin1String("query")).toString());
        seen << o.value(QLatin1String("path")).toString() + u' ' +
                    q.queryItemValue(QStringLiteral("hostname")) + q.queryItemValue(QStringLiteral("id")) +
                    u' ' + q.queryItemValue(QStringLiteral("myip")) + q.queryItemValue(QStringLiteral("ip")) +
                    u' ' + o.value(QLatin1String("user")).toString() + u' ' +
                    o.value(QLatin1String("password")).toString();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("/nic/update home.example.org ") + kIP +
                                     QStringLiteral(" john se&cr et"),
                                 QStringLiteral("/hook script ") + kIP + QStringLiteral("  ")}));

    // Each is marked as posted for that IP, so the next cycles leave them alone.
    QThread::msleep(2500);
    EXPECT_EQ(Requests().size(), 2);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("FreeDNS-My DNS")), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastUpdated")), kIP);
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("Script-Hook")), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastUpdated")), kIP);
}

} // namespace
} // namespace kx
