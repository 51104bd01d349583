// The five dynamic-DNS service dialogs' logic: opening (with the move of an older subkey), Save
// and Abort, as the registry holds them afterwards, and the links.

#include "monitor/core/forms/DnsService.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/forms/MakerLinks.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/posting/ServiceTemplates.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/TrayMenu.h"
#include "platform/Registry.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QStringList>
#include <QUrlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kx {
namespace {

const QString kKey = QString::fromLatin1(settings::ServiceKey);
const QString kSecret = QStringLiteral("s3&cr et");

QString Scrambled(const QString& text) {
    return ScrambleText(text, 1, kKey);
}

QString Sub(const char* name) {
    return ProductSubKey(QString::fromLatin1(name));
}

// Every value of a key as "Name=s:text" or "Name=i:number", in stored order; "<none>" for no key.
QString Dump(const QString& key) {
    TRegistry reg;
    if (!reg.OpenKey(key, false))
        return QStringLiteral("<none>");
    QStringList parts;
    for (const QString& name : reg.GetValueNames()) {
        if (reg.GetDataType(name) == RegDataType::Integer)
            parts << name + QStringLiteral("=i:") + QString::number(reg.ReadInteger(name));
        else
            parts << name + QStringLiteral("=s:") + reg.ReadString(name);
    }
    return parts.join(u' ');
}

void Write(const QString& key, std::initializer_list<std::pair<const char*, QVariant>> values) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (const auto& [name, value] : values) {
        if (value.typeId() == QMetaType::Int)
            reg.WriteInteger(QString::fromLatin1(name), value.toInt());
        else
            reg.WriteString(QString::fromLatin1(name), value.toString());
    }
}

class DnsServiceTest : public ::testing::Test {
protected:
    static int& Force(const TBuiltinService& d) { return PostingPassUnit().ForceUpdate[d.Target]; }

    test::FreshUnits units;
    test::TempEnv env;
};

// What the dialog of each service shows and stores, by its shape.
TDnsServiceFields Typed(const TBuiltinService& d, bool force) {
    TDnsServiceFields f;
    f.Hostname = QStringLiteral("home.example.org");
    f.Username = d.HasUsername ? QStringLiteral("john") : QString();
    f.Password = kSecret;
    f.Active = true;
    if (d.Shape == TDnsServiceShape::Basic) {
        f.SSL = true;
    } else {
        f.Wildcard = true;
        f.MailExchanger = QStringLiteral("mx.example.org");
    }
    f.ForceUpdate = force;
    return f;
}

// The subkey after Typed was saved into a key that held only LastUpdated.
QString SavedDump(const TBuiltinService& d, const QString& lastUpdated) {
    QString dump =
        QStringLiteral("LastUpdated=s:") + lastUpdated + QStringLiteral(" Hostname=s:home.example.org");
    if (d.HasUsername)
        dump += QStringLiteral(" Username=s:john");
    dump += QStringLiteral(" Password=s:") + Scrambled(kSecret) + QStringLiteral(" Active=i:1");
    dump += d.Shape == TDnsServiceShape::Basic
                ? QStringLiteral(" SSL=i:1")
                : QStringLiteral(" Wildcard=i:1 MailExchanger=s:mx.example.org BackMX=i:0");
    return dump;
}

TEST_F(DnsServiceTest, EachDialogIsItsServicesRowOfThePostingPass) {
    const char* const subKeys[] = {keys::DtDNS, keys::DynDNS, keys::DynDNSOrg, keys::ORGDNS, keys::Companity};
    const char* const classes[] = {"TDtDNS", "TDynDNS", "TDynDNS_org", "TORGDNS", "TCompanity"};
    const ServiceTemplates templates = BuiltinServiceTemplates();
    for (size_t i = 0; i < BuiltinServices().size(); ++i) {
        const TBuiltinService& d = BuiltinServices()[i];
        SCOPED_TRACE(d.FormName);
        EXPECT_EQ(DnsServiceSubKey(d), Sub(subKeys[i]));
        EXPECT_EQ(DnsServiceClassName(d), QLatin1String(classes[i]));
        EXPECT_EQ(&BuiltinService(d.Dialog), &d);
        EXPECT_EQ(&BuiltinService(d.Target), &d);
        // The SSL box is there exactly where the pass has a secure template to choose.
        EXPECT_EQ(d.Shape == TDnsServiceShape::Basic, !templates.Of(d).Secure.isEmpty());
    }
    EXPECT_THROW(BuiltinService(TDialog::FTP), std::out_of_range);
    EXPECT_THROW(BuiltinService(ptFTP), std::out_of_range);
}

TEST_F(DnsServiceTest, OpenSaveAndAbortLeaveExactlyTheseValues) {
    enum Step { FirstOpen, OlderOnly, BothPresent, Save, SaveForced, AbortAfterUnpostedSave, DamagedValues };
    const Step steps[] = {FirstOpen,    OlderOnly, BothPresent, Save, SaveForced, AbortAfterUnpostedSave,
                          DamagedValues};
    for (const TBuiltinService& d : BuiltinServices()) {
        for (const Step step : steps) {
            if ((step == OlderOnly || step == BothPresent) && !d.OlderSubKey)
                continue;
            SCOPED_TRACE(std::string(d.FormName) + " step " + std::to_string(step));
            test::TempEnv fresh;
            test::FreshUnits::Reset();
            const QString current = DnsServiceSubKey(d);
            const QString older = d.OlderSubKey ? Sub(d.OlderSubKey) : QString();
            const bool basic = d.Shape == TDnsServiceShape::Basic;
            Force(d) = 1; // a save of an earlier dialog that no cycle took up

            switch (step) {
            case FirstOpen: {
                EXPECT_EQ(OpenDnsService(d), TDnsServiceFields{});
                EXPECT_EQ(Dump(current), QString()); // created, empty: the pass skips it
                EXPECT_EQ(Force(d), 0);
                break;
            }
            case OlderOnly: {
                Write(older, {{"Hostname", QStringLiteral("old.example.org")},
                              {"Username", QStringLiteral("olduser")},
                              {"Password", Scrambled(kSecret)},
                              {"Active", 1},
                              {"SSL", 1},
                              {"LastUpdated", QStringLiteral("198.51.100.1")}});
                TDnsServiceFields want;
                want.Hostname = QStringLiteral("old.example.org");
                want.Username = d.HasUsername ? QStringLiteral("olduser") : QString();
                want.Password = kSecret;
                want.Active = want.SSL = true;
                EXPECT_EQ(OpenDnsService(d), want);
                EXPECT_EQ(Dump(older), QStringLiteral("<none>"));
                EXPECT_EQ(Dump(current),
                          QStringLiteral("Hostname=s:old.example.org") +
                              (d.HasUsername ? QStringLiteral(" Username=s:olduser") : QString()) +
                              QStringLiteral(" Password=s:") + Scrambled(kSecret) +
                              QStringLiteral(" Active=i:1 SSL=i:1"));
                break;
            }
            case BothPresent: {
                Write(older, {{"Hostname", QStringLiteral("old.example.org")}, {"Active", 1}});
                Write(current, {{"Hostname", QStringLiteral("cur.example.org")},
                                {"Username", QStringLiteral("curuser")},
                                {"Password", Scrambled(QStringLiteral("cur"))},
                                {"SSL", 1},
                                {"LastUpdated", QStringLiteral("198.51.100.2")}});
                TDnsServiceFields want;
                want.Hostname = QStringLiteral("old.example.org");
                want.Active = true;
                EXPECT_EQ(OpenDnsService(d), want);
                EXPECT_EQ(Dump(older), QStringLiteral("<none>"));
                // What the older subkey lacks is written empty or off; LastUpdated stays.
                EXPECT_EQ(Dump(current), QStringLiteral("Hostname=s:old.example.org Username=s:") +
                                             (d.HasUsername ? QString() : QStringLiteral("curuser")) +
                                             QStringLiteral(" Password=s: SSL=i:0 LastUpdated=s:198.51.100.2 "
                                                            "Active=i:1"));
                break;
            }
            case Save:
            case SaveForced: {
                Write(current, {{"LastUpdated", QStringLiteral("198.51.100.3")}});
                OpenDnsService(d);
                EXPECT_EQ(Force(d), 0);
                SaveDnsService(d, Typed(d, step == SaveForced));
                EXPECT_EQ(Force(d), 1);
                EXPECT_EQ(Dump(current), SavedDump(d, step == SaveForced ? QStringLiteral("forced")
                                                                         : QStringLiteral("198.51.100.3")));
                EXPECT_FALSE(Dump(current).contains(kSecret));
                // The next dialog shows what was saved; the force-update box starts unticked.
                TDnsServiceFields shown = Typed(d, false);
                EXPECT_EQ(OpenDnsService(d), shown);
                break;
            }
            case AbortAfterUnpostedSave: {
                OpenDnsService(d);
                SaveDnsService(d, Typed(d, true));
                ASSERT_EQ(Force(d), 1);
                const QString saved = Dump(current);
                // A new dialog left with Abort: the saved values again, the flag back at 0.
                OpenDnsService(d);
                EXPECT_EQ(AbortDnsService(d), Typed(d, false));
                EXPECT_EQ(Force(d), 0);
                EXPECT_EQ(Dump(current), saved);
                break;
            }
            case DamagedValues: {
                // Values of another type keep the fields' defaults instead of keeping the dialog shut.
                Write(current, {{"Hostname", 5}, {"Active", QStringLiteral("1")}, {"Password", 7}});
                TDnsServiceFields empty;
                EXPECT_EQ(OpenDnsService(d), empty);
                // An empty host name with the active box ticked is stored as it is.
                empty.Active = true;
                SaveDnsService(d, empty);
                EXPECT_EQ(Dump(current),
                          QStringLiteral("Hostname=s: Active=i:1 Password=s:") +
                              (d.HasUsername ? QStringLiteral(" Username=s:") : QString()) +
                              (basic ? QStringLiteral(" SSL=i:0")
                                     : QStringLiteral(" Wildcard=i:0 MailExchanger=s: BackMX=i:0")));
                break;
            }
            }
        }
    }
}

// A write that fails half-way through Save: nothing of it is stored and the flag stays 0, so the
// dialog can stay open with the user's input.
TEST_F(DnsServiceTest, AFailingSaveWritesNothingAndKeepsTheFlag) {
    for (const TBuiltinService& d : BuiltinServices()) {
        SCOPED_TRACE(d.FormName);
        test::TempEnv fresh;
        test::FreshUnits::Reset();
        OpenDnsService(d);
        const QString before = Dump(DnsServiceSubKey(d));
        // The store refuses the last value that Save writes.
        const char* last = d.Shape == TDnsServiceShape::Basic ? "SSL" : "BackMX";
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(TRegistry::StorePath().toUtf8().constData(), &db), SQLITE_OK);
            const QByteArray sql =
                QByteArray("CREATE TRIGGER refuse BEFORE INSERT ON vals WHEN NEW.name = '") + last +
                "' BEGIN SELECT RAISE(ABORT, 'disk full'); END;";
            EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        EXPECT_THROW(SaveDnsService(d, Typed(d, true)), ERegistryException);
        EXPECT_EQ(Dump(DnsServiceSubKey(d)), before);
        EXPECT_EQ(PostingPassUnit().ForceUpdate[d.Target], 0);
    }
}

// The links go through the maker's redirect; while that is a placeholder, straight to the page.
TEST_F(DnsServiceTest, LinksLeadToThePageOfTheLanguage) {
    QList<QUrl> opened;
    WebPageUnit().OpenUrl = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    const QString redirect =
        QString::fromLatin1(settings::MakerWebSite) + QStringLiteral("/redir/prog.php4?url=");
    const auto encoded = [](const char* page) {
        return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(page)));
    };
    const TBuiltinService& dt = BuiltinService(TDialog::DtDNS);
    const TBuiltinService& comp = BuiltinService(TDialog::Companity);
    struct Case {
        int country;
        const TBuiltinService& d;
        TDnsServiceLinkKind kind;
        const char* page;
    } cases[] = {
        {1, dt, TDnsServiceLinkKind::HomePage, settings::DtDnsHomePage},
        {49, dt, TDnsServiceLinkKind::SignUpPage, settings::DtDnsHomePage}, // its only link
        {1, comp, TDnsServiceLinkKind::HomePage, settings::CompanityHomePageInternational},
        {43, comp, TDnsServiceLinkKind::HomePage, settings::CompanityHomePageGerman},
        {1, comp, TDnsServiceLinkKind::SignUpPage, settings::CompanitySignUpPageInternational},
        {352, comp, TDnsServiceLinkKind::SignUpPage, settings::CompanitySignUpPageGerman},
    };
    for (const Case& c : cases) {
        LanguageTextUnit().CountryCodeOverride = c.country;
        opened.clear();
        OpenDnsServiceLink(c.d, c.kind);
        ASSERT_EQ(opened.size(), 1);
        if (IsRealContact(QString::fromLatin1(settings::MakerWebSite))) {
            EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), redirect + encoded(c.page)) << c.page;
            // The target's own query cannot be read as the redirect's.
            EXPECT_EQ(QUrlQuery(opened[0]).queryItems().size(), 1) << c.page;
        } else {
            EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(c.page))) << c.page;
        }
    }
    TDnsServiceFields f;
    ToggleSsl(f);
    EXPECT_TRUE(f.SSL);
    ToggleSsl(f);
    EXPECT_FALSE(f.SSL);
}

} // namespace
} // namespace kx
