#pragma once
// The request executor with a fresh monitor state, a private home and program folder, English
// texts and a recording screen; the router is whatever peer the test starts on 127.0.0.1.

#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/request/CompactText.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/request/RouterRequest.h"
#include "monitor/core/settings/SettingsState.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

namespace kx::test {

// What the status cycle hands the posting pass: the settings value and the active profile.
inline TPostingSettings PostingSettingsNow() {
    const frmSettings::State& s = frmSettings::Unit();
    return {MonitorSettings().PauseOnErrors, s.Shared.Router.Brand, s.Shared.Router.NotOnlineCheck};
}

struct FreshExecutor {
    FreshExecutor() {
        test::FreshUnits::Reset();
        TRequestExecutorState& e = RequestExecutorUnit();
        e.CaFile.clear();
        e.ConnectTimeoutMs = 5000;
        e.TimeoutMs = 10000;
        e.MaxPageBytes = 16 * 1024 * 1024;
        e.MaxStatusPageBytes = 2 * 1024 * 1024;
        e.SiblingRecheckMs = 0; // every call looks for the sibling program
        e.TelnetPort = 23;
        e.TelnetReplyWaitMs = 3000;
        e.FtpReplyTimeoutMs = 5000;
        QMutexLocker lock(&e.Lock);
        e.LastLoginAnswer.clear();
        e.LastLogged.clear();
        e.SiblingCheckedMs = -1;
        e.LastError.clear();
    }
    ~FreshExecutor() { ResetAllUnits(); }
};

class ExecutorFixture : public ::testing::Test, protected FreshExecutor {
protected:
    TempEnv env;
    FakeUserInterface ui;

    static frmSettings::State& S() { return frmSettings::Unit(); }

    // The settings window's router fields.
    static void UseRouter(const QString& address, const QString& user = {}, const QString& password = {}) {
        frmSettings::SettingsFields& c = S().Window.Fields;
        const qsizetype colon = address.indexOf(QLatin1Char(':'));
        c.RouterAddress.Text = address.left(colon);
        c.RouterPort.Text = address.mid(colon + 1);
        c.RouterUser.Text = user;
        c.RouterPassword.Text = password;
        SetRouterAccess({c.RouterAddress.Text, c.RouterPort.Text, user, password});
    }

    // The active profile's pages, and markers for the canned page.
    static void UseProfile(const QString& statusSite, const QString& loginSite = {},
                           const QString& logoutSite = {}) {
        QMutexLocker lock(&S().Shared.Lock);
        RouterProfile& p = S().Shared.Router;
        p.StatusSite = statusSite;
        p.LoginSite = loginSite;
        p.LogoutSite = logoutSite;
        p.NotOnlineCheck = CompactText(QStringLiteral("PPPoE disconnected"));
        p.IsDSLCheck = CompactText(QStringLiteral("<td>Internet</td>"));
    }

    // The status request exactly as the status cycle sends it.
    static TRequest StatusRequest() {
        return RouterPageRequest(RouterAccess(), S().Shared.Router.StatusSite);
    }
    static QString Fetch(const TRequest& request, const QString& before = {}) {
        QString answer = before;
        ExecuteUrl(request, answer);
        return answer;
    }
    static QString Fetch(const QString& requestText, const QString& before = {}) {
        return Fetch(ReadRequestText(requestText), before);
    }
    // A request given as road ("telnet", "ftp" or a scheme), host text and command text ending in
    // "~#~", read as the reader reads its text form.
    static void ExecuteText(const QString& road, const QString& host, const QString& payload, bool collect,
                            QString& answer) {
        const QString scheme = road == QLatin1String("telnet") ? QStringLiteral("/telnet:")
                               : road == QLatin1String("ftp")  ? QStringLiteral("/ftp:")
                                                               : road;
        const QString commands = payload.endsWith(QLatin1String("~#~")) ? payload.chopped(3) : payload;
        TRequest request = ReadRequestText(scheme + host + QLatin1Char('/') + commands);
        request.Collect = collect;
        ExecuteRequest(request, answer);
    }
    static QString Cache() {
        QMutexLocker lock(&ShownStatus().Lock);
        return ShownStatus().CachedStatusPage;
    }
    static void SetCache(const QString& page) {
        QMutexLocker lock(&ShownStatus().Lock);
        ShownStatus().CachedStatusPage = page;
    }
};

} // namespace kx::test
