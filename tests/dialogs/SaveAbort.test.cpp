// The Save and Abort buttons as every form has them, on a small form: the captions follow the
// language; Save closes only when it saved and keeps what was typed when not; Abort closes in any
// case, shows what it gives back and passes by the form's own reject().

#include "monitor/dialogs/SaveAbort.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/EventLog.h"
#include "tests/dialogs/DialogFixture.h"
#include "tests/support/FakeUserInterface.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace kx {
namespace {

const QString kSender = QStringLiteral("TSample");

struct TSampleFields {
    QString Text;
    bool operator==(const TSampleFields&) const = default;
};

class TSampleForm : public QDialog {
public:
    TSampleForm() : Edit(new QLineEdit(this)), Save(new QPushButton(this)), Abort(new QPushButton(this)) {}

    void Fill(const TSampleFields& f) { Edit->setText(f.Text); }
    TSampleFields Collect() const { return {Edit->text()}; }
    // Its close box keeps the edits somewhere, as the keep-online form does.
    void reject() override {
        ++OwnRejects;
        QDialog::reject();
    }

    QLineEdit* Edit;
    QPushButton* Save;
    QPushButton* Abort;
    int OwnRejects = 0;
};

class SaveAbortTest : public test::DialogFixture {
protected:
    QString Log() const { return QString::fromUtf8(test::TempEnv::readFile(EventLogPath())); }

    test::FakeUserInterface ui;
};

TEST_F(SaveAbortTest, CaptionsFollowTheLanguage) {
    for (const int country : {1, 49}) {
        SCOPED_TRACE(country);
        Reset(country);
        TSampleForm form;
        WireSaveAbort(&form, kSender, form.Save, form.Abort, [](const TSampleFields&) {});
        EXPECT_EQ(form.Save->text(), Language().Btn_Save);
        EXPECT_EQ(form.Abort->text(), Language().Btn_Abort);
        TSampleForm insert;
        WireSave(
            &insert, kSender, insert.Save, [](const TSampleFields&) {}, &LanguageTable::Btn_Insert);
        EXPECT_EQ(insert.Save->text(), Language().Btn_Insert);
    }
    EXPECT_EQ(Language().Btn_Abort, QStringLiteral("A&bbrechen"));
}

TEST_F(SaveAbortTest, SaveClosesOnlyWhenItSaved) {
    TSampleForm form;
    QStringList saved;
    bool fail = true;
    WireSave(&form, kSender, form.Save, [&](const TSampleFields& f) {
        if (fail)
            throw std::runtime_error("disk full (test)");
        saved << f.Text;
    });
    form.show();
    form.Edit->setText(QStringLiteral("typed"));
    form.Save->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Collect().Text, QStringLiteral("typed"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("disk full (test)")))
        << ui.shown[0].text.toStdString();
    EXPECT_TRUE(Log().contains(kSender)) << Log().toStdString();

    fail = false;
    form.Save->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(saved, QStringList{QStringLiteral("typed")});
}

TEST_F(SaveAbortTest, AbortAlwaysClosesAndShowsWhatItGivesBack) {
    struct Case {
        const char* name;
        std::function<void(TSampleForm&, int& calls)> wire;
        int calls;         // how often the unit's Abort ran
        const char* shown; // the edit afterwards
        bool logged;       // the failure went to the handler
    } cases[] = {
        {"none", [](TSampleForm& f, int&) { WireAbort(&f, kSender, f.Abort); }, 0, "typed", false},
        {"returns nothing",
         [](TSampleForm& f, int& calls) { WireAbort(&f, kSender, f.Abort, [&calls] { ++calls; }); }, 1,
         "typed", false},
        {"the stored values again",
         [](TSampleForm& f, int& calls) {
             WireAbort(&f, kSender, f.Abort, [&calls] {
                 ++calls;
                 return TSampleFields{QStringLiteral("stored")};
             });
         },
         1, "stored", false},
        {"fails",
         [](TSampleForm& f, int& calls) {
             WireAbort(&f, kSender, f.Abort, [&calls]() -> TSampleFields {
                 ++calls;
                 throw std::runtime_error("store gone (test)");
             });
         },
         1, "typed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSampleForm form;
        int calls = 0;
        c.wire(form, calls);
        form.show();
        form.Edit->setText(QStringLiteral("typed"));
        form.Abort->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(form.OwnRejects, 0);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(form.Collect().Text, QString::fromLatin1(c.shown));
        EXPECT_EQ(Log().contains(QStringLiteral("store gone (test)")), c.logged) << Log().toStdString();
    }
    EXPECT_TRUE(ui.shown.empty()); // a failing Abort shows no save box
}

} // namespace
} // namespace kx
