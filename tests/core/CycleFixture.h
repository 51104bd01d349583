#pragma once
// A monitor without a screen for the status cycle and tray tests: fresh unit state, a private
// home and program folder, English texts, a recording tray, sound output and screen, and router
// pages handed to the cycle from a queue instead of the network.

#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/request/CompactText.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayIcon.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/FakeSoundPlayer.h"
#include "tests/support/FakeTrayView.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace kx::test {

inline const QString kBR7 = QStringLiteral("Verlane BR-7 (firmware 1.x)");
inline const QString kBR7M = QStringLiteral("Verlane BR-7M (firmware 1.x)");
inline const QString kTesmer = QStringLiteral("Tesmer HomeDSL W");

// FreshUnits runs first, so that the fakes below register in the fresh state.
class CycleFixture : public ::testing::Test, protected FreshUnits {
protected:
    TempEnv env;
    FakeUserInterface ui;
    FakeSettingsView settings;
    FakeSoundPlayer sounds;
    FakeTrayView tray;
    // The answers of the next fetches; an exhausted queue answers nothing.
    std::deque<QString> pages;
    QStringList requests;
    int posts = 0;

    CycleFixture() {
        StatusCycleUnit().Fetch = [this](const TRequest& request) {
            requests << RequestShown(request);
            if (pages.empty())
                return QString();
            const QString page = pages.front();
            pages.pop_front();
            return page;
        };
        TrayIconUnit().ExitSoundWaitMs = 0;
        StatusCycleUnit().Post = [this](int) { ++posts; };
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        StartupUnit().FirstCheck = 1; // a normal start
        State().Window.Fields.RouterAddress.Text = QStringLiteral("192.168.123.254");
        SetRouterAccess({QStringLiteral("192.168.123.254"), {}, {}, {}});
        frmSettings::Unit().Settings.IntervalSeconds = 1;
    }

    static frmSettings::State& State() { return frmSettings::Unit(); }

    static int IconState() {
        QMutexLocker lock(&ShownStatus().Lock);
        return ShownStatus().IconState;
    }

    // A definition of the built-in router database, made active as LoadSettings does (markers
    // compacted).
    RouterProfile UseProfile(const QString& section) {
        const QString path = env.writeFile(QStringLiteral("database.ini"), BuiltInRouterDatabase());
        TIniFile db(path);
        if (!db.SectionExists(section))
            throw std::runtime_error("no router definition " + section.toStdString());
        const auto read = [&](const char* key) {
            return db.ReadString(section, QString::fromLatin1(key), QString());
        };
        RouterProfile p;
        p.Brand = read("Brand");
        p.StatusSite = read("StatusSite");
        p.xDSLConnect = read("xDSLConnect");
        for (const TRouterKey& k : RouterProfileKeys()) {
            if (k.kind == TRouterKeyKind::Marker)
                p.*k.member = CompactText(read(k.name));
        }
        UseProfile(p);
        return p;
    }
    static void UseProfile(const RouterProfile& p) {
        QMutexLocker lock(&State().Shared.Lock);
        State().Shared.Router = p;
    }

public:
    // A status page of the router fixtures: "verlane-br-7/pppoe-online.html".
    static QString FixturePage(const QString& relative) {
        QFile f(QStringLiteral(KX_FIXTURES "/routers/") + relative);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("missing fixture page " + relative.toStdString());
        return DecodeTextBytes(f.readAll());
    }

protected:
    // One cycle on Page (empty: the router gives no answer).
    void Cycle(const QString& page, int mode = 0) {
        pages.push_back(page);
        CheckRouterStatus(mode);
    }

    std::vector<TTrayMessage> TrayMessages() const {
        std::vector<TTrayMessage> m;
        for (const auto& c : tray.calls)
            m.push_back(c.message);
        return m;
    }

    static QString RegistryValue(const QString& name) {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), false);
        return reg.ReadString(name);
    }
};

} // namespace kx::test
