// Every dialog's Save, and the settings window's OK, against a store that fails half-way: each
// store keeps all its old values, the window stays open with what was typed and a box names the
// failure; the next Save, with the store well again, goes through.

#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/forms/FreeDNS.h"
#include "monitor/core/forms/Script.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/dialogs/frmDnsService.h"
#include "monitor/dialogs/frmFTP.h"
#include "monitor/dialogs/frmFreeDNS.h"
#include "monitor/dialogs/frmNetTime.h"
#include "monitor/dialogs/frmNewRouter.h"
#include "monitor/dialogs/frmPROXY.h"
#include "monitor/dialogs/frmRemainOnline.h"
#include "monitor/dialogs/frmRouters.h"
#include "monitor/dialogs/frmSMTP.h"
#include "monitor/dialogs/frmScript.h"
#include "monitor/dialogs/frmSettings.h"
#include "monitor/dialogs/frmSounds.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "tests/support/FakeTimeSync.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/MonitorSeed.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WriteFault.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace kx {
namespace {

template <class T> T* Control(QWidget& form, const char* name) {
    T* c = form.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        throw std::runtime_error(std::string("no control ") + name);
    return c;
}

void Type(QWidget& form, const char* edit, const QString& text) {
    Control<QLineEdit>(form, edit)->setText(text);
}

QString Numbered(const char* text, int round) {
    return QString::fromLatin1(text).arg(round);
}

// One window whose Save is tried: opened for a round, typed into after it is shown.
struct SaveCase {
    const char* Name;
    std::function<std::unique_ptr<QWidget>(int round)> Open;
    std::function<void(QWidget&, int round)> Input;
    const char* SaveButton;
    int RefusedWrite;          // the value write a failing registry refuses; 0: it writes none
    QString (*FullDiskFile)(); // the store a full disk stops first
    bool Asks = false;         // asks before it saves
};

TNewRouterFields NewRouter(int round) {
    TNewRouterFields f;
    f.Brand = QStringLiteral("Box");
    f.Name = Numbered("Box %1", round);
    f.Domain = QStringLiteral("http://example.org");
    f.BeforeIP = QStringLiteral("ip:");
    f.AfterIP = QStringLiteral("<");
    f.NotOnlineCheck = QStringLiteral("ip:0.0.0.0");
    f.IsOnlineCheck = QStringLiteral("ip:0.0.0");
    f.StatusSite = QStringLiteral("status.htm");
    return f;
}

// A file the sounds dialog takes; the fixture makes them.
QString SoundFile(const char* edit, int round) {
    return ProgramFolder() + QString::number(round) + QLatin1String(edit) + QStringLiteral(".wav");
}

const std::vector<SaveCase>& Cases() {
    static const std::vector<SaveCase> cases = {
        {"SMTP", [](int) { return std::make_unique<TSMTP>(); },
         [](QWidget& w, int r) {
             Type(w, "edtOutgoingServer", Numbered("mail%1.example.org", r));
             Type(w, "edtSubject", Numbered("IP %1 [ip]", r));
             Control<QPlainTextEdit>(w, "Memo1")->setPlainText(Numbered("body %1\nsecond\nthird", r));
         },
         "BtnSave", 2, &TRegistry::StorePath},
        {"FTP", [](int) { return std::make_unique<TFTP>(); },
         [](QWidget& w, int r) {
             Type(w, "Edit1", Numbered("ftp%1.example.org", r));
             Control<QPlainTextEdit>(w, "Memo1")->setPlainText(Numbered("a=[IP] %1\nb\nc", r));
         },
         "BitBtn1", 2, &ProgramIniPath},
        {"PROXY", [](int) { return std::make_unique<TPROXY>(); },
         [](QWidget& w, int r) {
             Type(w, "Edit1", Numbered("88%1", r));
             Type(w, "Edit2", Numbered(".htm;.x%1", r));
         },
         "BitBtn1", 2, &TRegistry::StorePath},
        {"RemainOnline", [](int) { return std::make_unique<TRemainOnline>(); },
         [](QWidget& w, int r) {
             Control<QSpinBox>(w, "SpinEdit1")->setValue(100 + r);
             Type(w, "Edit1", Numbered("example.org/%1", r));
         },
         "BitBtn1", 2, &TRegistry::StorePath},
        {"Sounds", [](int) { return std::make_unique<TSounds>(); },
         [](QWidget& w, int r) {
             for (const char* edit : {"Edit1", "Edit2"})
                 Type(w, edit, SoundFile(edit, r));
         },
         "BitBtn1", 2, &TRegistry::StorePath},
        {"NetTime", [](int) { return std::make_unique<TNetTime>(); },
         [](QWidget& w, int r) {
             Type(w, "Edit1", Numbered("time%1.example.org", r));
             Type(w, "Edit2", Numbered("Game %1", r));
         },
         "BitBtn1", 2, &TRegistry::StorePath},
        {"DtDNS", [](int) { return std::make_unique<TDtDNS>(); },
         [](QWidget& w, int r) {
             Type(w, "Edit1", Numbered("home%1.example.org", r));
             Type(w, "Edit2", Numbered("secret %1", r));
         },
         "BitBtn1", 2, &TRegistry::StorePath},
        {"FreeDNS",
         [](int r) {
             return std::make_unique<TFreeDNS>(r == 1 ? TDialogPreset(OpenFreeDns())
                                                      : TDialogPreset(OpenFreeDns(QStringLiteral("Home"))));
         },
         [](QWidget& w, int r) {
             if (r == 1)
                 Type(w, "Edit4", QStringLiteral("Home"));
             Type(w, "Edit1", Numbered("https://dns.example.org/?ip=[ip]&r=%1", r));
             Type(w, "Edit5", Numbered("host%1.example.org", r));
         },
         "BitBtn1", 2, &ProgramIniPath},
        {"Script",
         [](int r) {
             return std::make_unique<TScript>(r == 1 ? TDialogPreset(OpenScript())
                                                     : TDialogPreset(OpenScript(QStringLiteral("Hook"))));
         },
         [](QWidget& w, int r) {
             if (r == 1)
                 Type(w, "Edit1", QStringLiteral("Hook"));
             Type(w, "Edit4", Numbered("host%1.example.org", r));
             Type(w, "Edit5", Numbered("user%1", r));
             Control<QListWidget>(w, "ListBox1")->addItem(Numbered("GET /%1", r));
         },
         "BitBtn1", 2, &ProgramIniPath},
        {"Routers",
         [](int) {
             TRegistry reg;
             reg.OpenKey(QString::fromLatin1(ProductKey), true);
             reg.WriteString(QStringLiteral("Rutanvo"), GetVersion());
             return std::make_unique<TRouters>();
         },
         [](QWidget& w, int r) { Control<QListWidget>(w, "ListView1")->setCurrentRow(r); }, "BitBtn1", 1,
         &ProgramIniPath, true},
        {"NewRouter", [](int) { return std::make_unique<TNewRouter>(); },
         [](QWidget& w, int r) {
             auto& form = static_cast<TNewRouter&>(w);
             form.Fill(NewRouter(r));
             QLineEdit* name = Control<QLineEdit>(w, "Edit11");
             emit name->textEdited(name->text());
         },
         "BitBtn3", 0, &RoutersIniPath},
        {"Settings", [](int) { return std::make_unique<TSettings>(); },
         [](QWidget& w, int r) {
             Type(w, "Edit4", Numbered("%1", r));
             Control<QSpinBox>(w, "SpinEdit1")->setValue(10 + r);
         },
         "BitBtn1", 2, &TRegistry::StorePath},
    };
    return cases;
}

enum class StoreFault { RegistryRefusesAWrite, DiskFull };

void Exec(const char* sql) {
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open(TRegistry::StorePath().toUtf8().constData(), &db) == SQLITE_OK;
    const int rc = opened ? sqlite3_exec(db, sql, nullptr, nullptr, nullptr) : SQLITE_CANTOPEN;
    const std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(why + " in " + sql);
}

// The registry refuses every value write from the Nth on, as a store that fills up half-way.
class RegistryRefusal {
public:
    explicit RegistryRefusal(int n) {
        Exec(("CREATE TABLE fault_writes(n INTEGER NOT NULL); INSERT INTO fault_writes VALUES (0);"
              "CREATE TRIGGER fault_refuse BEFORE INSERT ON vals BEGIN UPDATE fault_writes SET n = n + 1;"
              "SELECT RAISE(ABORT, 'disk full (test)') WHERE (SELECT n FROM fault_writes) >= " +
              std::to_string(n) + "; END;")
                 .c_str());
    }
    ~RegistryRefusal() { Exec("DROP TRIGGER fault_refuse; DROP TABLE fault_writes;"); }
    RegistryRefusal(const RegistryRefusal&) = delete;
    RegistryRefusal& operator=(const RegistryRefusal&) = delete;
};

// Everything the stores hold: the registry's keys and values, and the two ini files.
QStringList Stores() {
    QStringList rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(TRegistry::StorePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto collect = [](void* into, int n, char** values, char**) {
        QStringList row;
        for (int i = 0; i < n; ++i)
            row << QString::fromUtf8(values[i] ? values[i] : "NULL");
        static_cast<QStringList*>(into)->append(row.join(u'|'));
        return 0;
    };
    sqlite3_exec(db,
                 "SELECT id, parent, name FROM keys ORDER BY id;"
                 "SELECT key, name, type, hex(data) FROM vals ORDER BY id;",
                 collect, &rows, nullptr);
    sqlite3_close(db);
    for (const QString& file : {ProgramIniPath(), RoutersIniPath()})
        rows << file + QLatin1Char('=') + QString::fromUtf8(test::TempEnv::readFile(file));
    return rows;
}

// The names of the files made or renamed into the program folder while it lives: each is one
// atomic replacement of that file.
class Replacements {
public:
    Replacements() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The temporary files' creation keeps two renames from merging into one event.
        if (fd_ < 0 || ::inotify_add_watch(fd_, QFile::encodeName(ProgramFolder()).constData(),
                                           IN_MOVED_TO | IN_CREATE) < 0)
            throw std::runtime_error("cannot watch the program folder");
    }
    ~Replacements() { ::close(fd_); }
    Replacements(const Replacements&) = delete;
    Replacements& operator=(const Replacements&) = delete;

    // The names since the last call.
    QStringList Names() const {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (const char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0)
                    names << QString::fromLocal8Bit(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        return names;
    }

private:
    int fd_;
};

// What the window's controls hold.
QStringList Typed(QWidget& form) {
    QStringList typed;
    for (const QLineEdit* e : form.findChildren<QLineEdit*>())
        typed << e->objectName() + QLatin1Char('=') + e->text();
    for (const QPlainTextEdit* e : form.findChildren<QPlainTextEdit*>())
        typed << e->objectName() + QLatin1Char('=') + e->toPlainText();
    for (const QAbstractButton* b : form.findChildren<QAbstractButton*>())
        if (b->isCheckable())
            typed << b->objectName() + QLatin1Char('=') + QString::number(b->isChecked());
    for (const QSpinBox* s : form.findChildren<QSpinBox*>())
        typed << s->objectName() + QLatin1Char('=') + QString::number(s->value());
    for (const QComboBox* c : form.findChildren<QComboBox*>())
        typed << c->objectName() + QLatin1Char('=') + QString::number(c->currentIndex());
    for (const QListWidget* l : form.findChildren<QListWidget*>()) {
        QStringList items;
        for (int i = 0; i < l->count(); ++i)
            items << l->item(i)->text();
        typed << l->objectName() + QLatin1Char('=') + items.join(u'\n') + QLatin1Char('@') +
                     QString::number(l->currentRow());
    }
    return typed;
}

class DialogSave : public ::testing::TestWithParam<std::tuple<int, StoreFault>> {
protected:
    DialogSave() {
        test::SeedMonitorSettings(1, 3);
        StartupUnit().Params = {QStringLiteral("nosound")};
        for (const char* edit : {"Edit1", "Edit2"})
            for (int round : {1, 2})
                env.writeFile(SoundFile(edit, round).mid(env.root().size() + 1), "RIFF");
    }
    ~DialogSave() override {
        AnswerTo(TWindowText::ApplicationTitle, QString());
        AnswerTo(TWindowText::SettingsCaption, QString());
    }

    const SaveCase& Case() const { return Cases().at(std::get<0>(GetParam())); }
    StoreFault Fault() const { return std::get<1>(GetParam()); }

    std::unique_ptr<QWidget> Open(int round) {
        std::unique_ptr<QWidget> form = Case().Open(round);
        form->show();
        Case().Input(*form, round);
        return form;
    }
    void Save(QWidget& form) {
        if (Case().Asks)
            ui.answers.push_back(TModalResult::Yes);
        Control<QPushButton>(form, Case().SaveButton)->click();
    }
    // Save under the fault; nothing may print meanwhile (a full disk stops every file).
    bool SaveFailing(QWidget& form) {
        if (Fault() == StoreFault::RegistryRefusesAWrite) {
            RegistryRefusal refused(Case().RefusedWrite);
            Save(form);
            return true;
        }
        test::FaultGuard full(test::Fault::FileSizeLimit, env.root());
        if (!full.ok())
            return false;
        Save(form);
        return true;
    }

    test::FreshUnits units;
    test::TempEnv env;
    test::ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    test::FakeUserInterface ui;
    test::FakePinger pinger;
};

TEST_P(DialogSave, AFailingStoreKeepsItsOldValuesAndTheWindowWhatWasTyped) {
    {
        std::unique_ptr<QWidget> first = Open(1);
        Save(*first);
        ASSERT_FALSE(first->isVisible()) << "the first Save, on a store that works";
    }
    std::unique_ptr<QWidget> form = Open(2);
    const QStringList typed = Typed(*form);
    const QStringList stored = Stores();
    ui.shown.clear();
    ASSERT_TRUE(SaveFailing(*form)) << "no fault";

    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Typed(*form), typed);
    EXPECT_EQ(Stores(), stored);
    std::vector<test::FakeUserInterface::Shown> errors;
    for (const auto& shown : ui.shown)
        if (shown.type == TMsgDlgType::Error)
            errors.push_back(shown);
    ASSERT_EQ(errors.size(), 1u);
    const QString& text = errors[0].text;
    EXPECT_TRUE(text.startsWith(Language().Msg_SaveFailed)) << text.toStdString();
    const bool registry = Fault() == StoreFault::RegistryRefusesAWrite;
    EXPECT_TRUE(text.contains(registry ? TRegistry::StorePath() : Case().FullDiskFile()))
        << text.toStdString();
    EXPECT_TRUE(text.contains(registry ? QStringLiteral("disk full (test)")
                                       : QString::fromLocal8Bit(std::strerror(EFBIG))))
        << text.toStdString();

    const Replacements replaced;
    Save(*form);
    EXPECT_FALSE(form->isVisible()) << "the store works again";
    EXPECT_NE(Stores(), stored);
    // One replacement per file: a kill between two would leave a section half written.
    const QStringList names = replaced.Names();
    for (const QString& file : {ProgramIniPath(), RoutersIniPath()})
        EXPECT_LE(names.count(QFileInfo(file).fileName()), 1) << file.toStdString();
}

// Every case on a full disk, and on a registry that fails half-way where it writes the registry.
std::vector<std::tuple<int, StoreFault>> Faults() {
    std::vector<std::tuple<int, StoreFault>> faults;
    for (int i = 0; i < static_cast<int>(Cases().size()); ++i) {
        if (Cases()[i].RefusedWrite > 0)
            faults.emplace_back(i, StoreFault::RegistryRefusesAWrite);
        faults.emplace_back(i, StoreFault::DiskFull);
    }
    return faults;
}

INSTANTIATE_TEST_SUITE_P(Faults, DialogSave, ::testing::ValuesIn(Faults()), [](const auto& param) {
    return std::string(Cases().at(std::get<0>(param.param)).Name) +
           (std::get<1>(param.param) == StoreFault::DiskFull ? "_DiskFull" : "_RegistryRefusesAWrite");
});

} // namespace
} // namespace kx
