// The dynamic-DNS service dialogs offscreen: both shapes carry their controls, what is typed is
// saved, Abort writes nothing, the texts follow the language, and the tray item opens the dialog.

#include "monitor/dialogs/frmDnsService.h"

#include "common/LanguageText.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/tray/TrayMenu.h"
#include "monitor/dialogs/Dialogs.h"
#include "platform/Registry.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

namespace kx {
namespace {

std::unique_ptr<TDnsServiceForm> Create(TDialog dialog) {
    return std::make_unique<TDnsServiceForm>(dialog);
}

template <class W> W* Control(QWidget& form, const char* name) {
    return form.findChild<W*>(QString::fromLatin1(name));
}

void Click(QWidget* w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

class DnsServiceFormTest : public ::testing::Test {
protected:
    static void Language(int country) { test::FreshUnits::Reset(country); }

    test::FreshUnits units;
    test::TempEnv env;
};

TEST_F(DnsServiceFormTest, EachShapeShowsItsControlsAndSavesWhatWasTyped) {
    const char* const all[] = {"Edit1",     "Edit2",     "Edit3",  "Edit4",     "CheckBox1", "CheckBox2",
                               "CheckBox3", "CheckBox4", "Memo1",  "GroupBox1", "Label1",    "Label2",
                               "Label3",    "Label4",    "Label5", "BitBtn1",   "BitBtn2",   "Image1",
                               "Image2",    "Image3",    "Image6"};
    for (const TBuiltinService& d : BuiltinServices()) {
        SCOPED_TRACE(d.FormName);
        const bool basic = d.Shape == TDnsServiceShape::Basic;
        auto form = Create(d.Dialog);
        form->show();
        for (const char* name : all)
            EXPECT_NE(Control<QWidget>(*form, name), nullptr) << name;
        EXPECT_EQ(form->objectName(), QLatin1String(d.FormName));
        EXPECT_EQ(Control<QLineEdit>(*form, "Edit3")->isVisible(), d.HasUsername);
        EXPECT_EQ(Control<QLineEdit>(*form, "Edit4")->isVisible(), !basic);
        EXPECT_EQ(Control<QCheckBox>(*form, "CheckBox4")->isVisible(), !basic);
        EXPECT_EQ(Control<QCheckBox>(*form, "CheckBox3")->text(),
                  basic ? kx::Language().ChkBox_ForceUpdate : kx::Language().ChkBox_BackMX);
        auto* password = Control<QLineEdit>(*form, "Edit2");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
                  u'*');
        EXPECT_TRUE(Control<QPlainTextEdit>(*form, "Memo1")->isReadOnly());
        EXPECT_EQ(Control<QPlainTextEdit>(*form, "Memo1")->toPlainText(), kx::Language().*d.Description);

        TDnsServiceFields typed;
        typed.Hostname = QStringLiteral("home.example.org");
        typed.Password = QStringLiteral("p&ss *w");
        typed.Active = true;
        typed.ForceUpdate = true;
        if (d.HasUsername)
            typed.Username = QStringLiteral("john");
        if (basic) {
            typed.SSL = true;
        } else {
            typed.MailExchanger = QStringLiteral("mx.example.org");
            typed.BackMX = true;
        }
        form->Fill(typed);
        EXPECT_EQ(form->Collect(), typed);

        Control<QPushButton>(*form, "BitBtn1")->click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(PostingPassUnit().ForceUpdate[d.Target], 1);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(DnsServiceSubKey(d), false));
        EXPECT_EQ(reg.ReadString(QStringLiteral("LastUpdated")), QStringLiteral("forced"));

        // A new dialog shows it; Abort after changes writes nothing and clears the flag.
        auto again = Create(d.Dialog);
        typed.ForceUpdate = false;
        EXPECT_EQ(again->Collect(), typed);
        EXPECT_EQ(PostingPassUnit().ForceUpdate[d.Target], 0);
        again->show();
        Control<QLineEdit>(*again, "Edit1")->setText(QStringLiteral("other.example.org"));
        Control<QCheckBox>(*again, "CheckBox1")->setChecked(false);
        Control<QPushButton>(*again, "BitBtn2")->click();
        EXPECT_EQ(again->result(), QDialog::Rejected);
        EXPECT_EQ(again->Collect(), typed);
        EXPECT_EQ(OpenDnsService(d), typed);
    }
}

TEST_F(DnsServiceFormTest, TheLockTogglesSslAndTheLinksOpenTheirPages) {
    QList<QUrl> opened;
    WebPageUnit().OpenUrl = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    TDynDNS dyn;
    dyn.show();
    auto* ssl = Control<QCheckBox>(dyn, "CheckBox2");
    EXPECT_EQ(Control<QLabel>(dyn, "Image2")->toolTip(), kx::Language().Hint_SSL);
    Click(Control<QLabel>(dyn, "Image2"));
    EXPECT_TRUE(ssl->isChecked());
    Click(Control<QLabel>(dyn, "Image2"));
    EXPECT_FALSE(ssl->isChecked());
    for (const char* image : {"Image1", "Image3", "Image6"})
        Click(Control<QLabel>(dyn, image));
    const QUrl home = DnsServiceLinkUrl(dyn.Descriptor(), TDnsServiceLinkKind::HomePage);
    EXPECT_EQ(opened, QList<QUrl>({home, home, home}));
    // The hot area lies over the logo and the word "more".
    const QRect area = Control<QLabel>(dyn, "Image6")->geometry();
    EXPECT_TRUE(area.contains(Control<QLabel>(dyn, "Image1")->geometry()));
    EXPECT_TRUE(area.contains(Control<QLabel>(dyn, "Label3")->geometry()));

    opened.clear();
    TCompanity comp;
    comp.show();
    Click(Control<QLabel>(comp, "Image1"));
    Click(Control<QLabel>(comp, "Image3"));
    Click(Control<QLabel>(comp, "Image2")); // only a picture
    EXPECT_EQ(opened, QList<QUrl>({DnsServiceLinkUrl(comp.Descriptor(), TDnsServiceLinkKind::HomePage),
                                   DnsServiceLinkUrl(comp.Descriptor(), TDnsServiceLinkKind::SignUpPage)}));
    EXPECT_EQ(Control<QLabel>(comp, "Image3")->toolTip(), kx::Language().Hint_SignOnCompanity);
    EXPECT_FALSE(Control<QCheckBox>(comp, "CheckBox2")->isChecked());
}

TEST_F(DnsServiceFormTest, GermanUsersSeeGermanTexts) {
    Language(49);
    TCompanity comp;
    EXPECT_EQ(comp.windowTitle(), QStringLiteral("companity.de"));
    EXPECT_EQ(Control<QGroupBox>(comp, "GroupBox1")->title(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(Control<QPushButton>(comp, "BitBtn1")->text(), QStringLiteral("&Speichern"));
    EXPECT_EQ(Control<QPushButton>(comp, "BitBtn2")->text(), QStringLiteral("A&bbrechen"));
    EXPECT_EQ(Control<QCheckBox>(comp, "CheckBox4")->text(), QStringLiteral("&Update erzwingen"));
    EXPECT_EQ(Control<QLabel>(comp, "Label3")->text(), QStringLiteral("mehr"));
    TDtDNS dt;
    EXPECT_EQ(dt.windowTitle(), QStringLiteral("Dynamische Hostnamen-Dienste"));
    EXPECT_EQ(Control<QCheckBox>(dt, "CheckBox1")->text(), QStringLiteral("DtDNS.com Dienst &aktiv"));

    Language(1);
    TCompanity international;
    EXPECT_EQ(international.windowTitle(), QStringLiteral("companity.com"));
    EXPECT_EQ(Control<QPushButton>(international, "BitBtn1")->text(), QStringLiteral("&Save"));
}

TEST_F(DnsServiceFormTest, AFailingSaveKeepsTheDialogOpenAndLogsTheError) {
    TDtDNS dt;
    dt.show();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(TRegistry::StorePath().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER refuse BEFORE INSERT ON vals WHEN NEW.name = 'SSL' "
                               "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    Control<QLineEdit>(dt, "Edit1")->setText(QStringLiteral("home.example.org"));
    Control<QLineEdit>(dt, "Edit2")->setText(QStringLiteral("secret-typed"));
    Control<QPushButton>(dt, "BitBtn1")->click();
    EXPECT_TRUE(dt.isVisible());
    EXPECT_EQ(Control<QLineEdit>(dt, "Edit1")->text(), QStringLiteral("home.example.org"));
    EXPECT_EQ(PostingPassUnit().ForceUpdate[ptDtDNS], 0);
    const QString log = QString::fromUtf8(test::TempEnv::readFile(EventLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("TDtDNS"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("disk full"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("secret-typed")));
}

TEST_F(DnsServiceFormTest, TheTrayItemOpensTheDialogAndItsTickFollowsActive) {
    RegisterDialogs();
    for (const TBuiltinService& d : BuiltinServices())
        EXPECT_TRUE(DialogRegistered(d.Dialog)) << d.FormName;
    bool seen = false;
    bool busy = false;
    // Ticks the active box and saves as soon as the dialog's modal loop runs; closes whatever is
    // left after a bounded wait so that the test cannot hang.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TDnsServiceForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        seen = true;
        busy = DialogBusy(TDialog::DynDNS_org);
        Control<QLineEdit>(*form, "Edit1")->setText(QStringLiteral("home.example.org"));
        Control<QCheckBox>(*form, "CheckBox1")->setChecked(true);
        Control<QPushButton>(*form, "BitBtn1")->click();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    guard.start(5000);
    LaunchDialogRow(TDialog::DynDNS_org);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(DialogBusy(TDialog::DynDNS_org));
    EXPECT_TRUE(TrayShownUnit().Menu.DynDNS21.Checked);
    EXPECT_EQ(OpenDnsService(BuiltinService(TDialog::DynDNS_org)).Hostname,
              QStringLiteral("home.example.org"));
}

} // namespace
} // namespace kx
