#include "monitor/core/forms/Routers.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/DialogIds.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/forms/SubmitProfile.h"
#include "monitor/core/logs/EventSound.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>
#include <utility>

namespace kx {

namespace {

QString K(const char* name) {
    return QString::fromLatin1(name);
}

const QString kProfileExtension = QStringLiteral(".kxr_def");
const QString kLineEnd = QStringLiteral("\r\n");

// Keyword rows in the order they are tested; the first row with a keyword in the name wins.
struct TBrandRow {
    const char* Keywords[2];
    int Icon;
};
constexpr TBrandRow kBrandIcons[] = {
    {{"quelm ", "quelm-"}, 0},   {{"elsa", "lancom"}, 3},
    {{"linksys", nullptr}, 4},   {{"netgear", nullptr}, 5},
    {{"nexland", nullptr}, 6},   {{"telekom", "teledat"}, 7},
    {{"zyxel", nullptr}, 8},     {{"3com", nullptr}, 9},
    {{"cisco", nullptr}, 10},    {{"allnet", nullptr}, 11},
    {{"edimax", nullptr}, 12},   {{"dlink", "d-link"}, 13},
    {{"bintec", nullptr}, 14},   {{"longshine", nullptr}, 15},
    {{"draytek", nullptr}, 16},  {{"usrobotics", "us-robotics"}, 17},
    {{"umax", nullptr}, 18},     {{"watchguard", nullptr}, 19},
    {{"amit", nullptr}, 20},     {{"allied", nullptr}, 21},
    {{"flatline", nullptr}, 22}, {{"fiberline", nullptr}, 23},
    {{"devolo", nullptr}, 24},   {{"linx", nullptr}, 25},
};
constexpr int kUnknownBrandIcon = 2;
constexpr int kBuiltInIcons[] = {0, 1, 22};

void ShowError(const QString& text) {
    UserInterface().MessageDlg(text, TMsgDlgType::Error, TMsgDlgButtons::OK);
}

bool Confirmed(const QString& question) {
    return UserInterface().MessageDlg(question, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) ==
           TModalResult::Yes;
}

// The database section of an entry; raises when another program removed it meanwhile.
void RequireSection(const TCustomIniFile& db, const QString& caption) {
    if (!db.SectionExists(caption))
        throw std::runtime_error(QStringLiteral("The router definition \"%1\" is no longer in %2")
                                     .arg(caption, db.FileName())
                                     .toStdString());
}

// A previous database that was never merged holds the user's own sections: they go into the
// current one first, so that the rebuild carries them over and nothing is lost.
bool FoldPreviousDatabase(const QString& previous, const QString& current) {
    QFile probe(previous);
    if (!probe.open(QIODevice::ReadOnly))
        return false;
    probe.close();
    const TMemIniFile old(previous);
    TMemIniFile cur(current);
    QStringList names = old.ReadSections();
    if (!names.isEmpty() && IsOlderPermanentConnectionSection(names.first()))
        names.removeFirst();
    for (const QString& name : std::as_const(names)) {
        if (cur.SectionExists(name))
            continue;
        for (const QString& key : old.ReadSection(name))
            cur.WriteString(name, key, old.ReadString(name, key, QString()));
    }
    cur.UpdateFile();
    return QFile::remove(previous);
}

// Moves Routers.ini aside as Routers.~ini, which the rebuild merges; a failure keeps the
// database as it is.
void MoveRouterDatabaseAside() {
    const QString current = RoutersIniPath();
    const QString previous = PreviousRoutersPath();
    try {
        if (QFileInfo::exists(previous) && !FoldPreviousDatabase(previous, current))
            return;
    } catch (const EIniFileException&) {
        return;
    }
    QFile::rename(current, previous);
}

void WriteWebIpDefinition(TCustomIniFile& ini) {
    const QString r = K(keys::Router);
    const std::pair<const char*, QString> values[] = {
        {"Author", K(settings::MakerMailAddress)},
        {"ForceIP", K(settings::WebIpServiceHost)},
        {"Release", QStringLiteral("c11.01.2002")},
        {"Brand", QStringLiteral("Web-IP")},
        {"Domain", QString()},
        {"Hint", QString()},
        {"xDSLConnect", QStringLiteral("none")},
        {"xDSLDisconnect", QStringLiteral("none")},
        {"ModemConnect", QStringLiteral("none")},
        {"ModemDisconnect", QStringLiteral("none")},
        {"StatusSite", QString()},
        {"BeforeIP", QStringLiteral("Address:")},
        {"AfterIP", QStringLiteral("<")},
        {"NotOnlineCheck", QStringLiteral("xxx")},
        {"IsOnlineCheck", QStringLiteral("current")},
        {"IsDSLCheck", QStringLiteral("current")},
        {"IsStaticCheck", QStringLiteral("~~")},
        {"IsDynamicCheck", QStringLiteral("~~")},
        {"IsDynamicOffline", QStringLiteral("gn=center>-</td><td>ipaddress</td><tdalign=center>0.0.0.0")},
        {"IsDynamicReconf", QStringLiteral("reconfiguring...")},
        {"IsUnreachCheck", QStringLiteral("unreachable")},
        {"IsDialing", QStringLiteral("dialing")},
        {"IsError", QStringLiteral("dialupfail")},
        {"DHCPFixed", QStringLiteral("1")},
    };
    for (const auto& [key, value] : values)
        ini.WriteString(r, K(key), value);
}

void RefuseDrop(const QString& message, const QString& path) {
    PlayEventSound(3);
    UserInterface().BringToFront();
    ShowError(message + QStringLiteral("\r\n\r\n") + path);
}

bool HasProfileExtension(const QString& path) {
    return path.right(8).toLower() == kProfileExtension;
}

void ImportDroppedProfile(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile())
        return;
    const LanguageTable& t = Language();
    if (!HasProfileExtension(path) || file.size() > kMaxProfileBytes) {
        RefuseDrop(t.Msg_RoutersNoDef, path);
        return;
    }
    if (const auto& import = RoutersHooks().ImportProfile)
        import(path, t.Msg_RouterCorrupted + QStringLiteral("\r\n\r\n") + path, &FillRouterList);
}

} // namespace

TRoutersHooks& RoutersHooks() {
    static TRoutersHooks hooks;
    return hooks;
}

frmRouters::State& frmRouters::Unit() {
    return TUnitState<State>::Get();
}

int RouterIcon(const QString& sectionName) {
    const QString name = sectionName.toLower();
    for (const TBrandRow& row : kBrandIcons)
        for (const char* keyword : row.Keywords)
            if (keyword && name.contains(QLatin1String(keyword)))
                return row.Icon;
    return kUnknownBrandIcon;
}

std::vector<TRouterEntry> ReadRouterList() {
    const LanguageTable& t = Language();
    std::vector<TRouterEntry> list{
        {QStringLiteral("Quelm-Verlane (") + t.Text_Default + QLatin1Char(')'), kBuiltInIcons[0]},
        {t.List_RoutersDirectConnection, kBuiltInIcons[1]},
        {t.List_RoutersNIC, kBuiltInIcons[2]},
    };
    TMemIniFile db(RoutersIniPath());
    QStringList names = db.ReadSections();
    if (!names.isEmpty() && IsOlderPermanentConnectionSection(names.first())) {
        db.EraseSection(names.takeFirst());
        try {
            db.UpdateFile();
        } catch (const EIniFileException&) {
            // A database that cannot be written is still listed; the next fill tries again.
        }
    }
    for (const QString& name : std::as_const(names))
        list.push_back({name, RouterIcon(name)});
    return list;
}

void FillRouterList() {
    const auto& refill = frmRouters::Unit().RefillRouterList;
    if (refill)
        refill();
}

TRoutersGeometry LoadRoutersGeometry() {
    TRoutersGeometry g;
    if (const std::optional<TStoredGeometry> stored = StoredGeometry(store::RoutersGeometry))
        g = {true, stored->Width, stored->Height, stored->Left, stored->Top};
    return g;
}

void SaveRoutersGeometry(const TRoutersGeometry& g) {
    StoreGeometry(store::RoutersGeometry, {g.Width, g.Height, g.Left, g.Top});
}

void CheckRouterDatabase() {
    TRegistry reg;
    QString settled = QStringLiteral("#");
    if (reg.OpenKey(StoreKeyPath(store::RouterListVersion), false))
        settled = StoredText(reg, store::RouterListVersion, settled);
    const QString version = GetVersion();
    if (QFileInfo::exists(RoutersIniPath()) && version != settled && Confirmed(Language().Msg_RoutersReplace))
        MoveRouterDatabaseAside();
    reg.OpenKey(K(ProductKey), true);
    Store(reg, store::RouterListVersion, version);
    EnsureRoutersIni();
}

TRouterInfo MyInfo(int index, const QString& caption) {
    const LanguageTable& t = Language();
    TRouterInfo r;
    if (index < 0)
        return r;
    if (index < kFirstDatabaseEntry) {
        const QString* texts[] = {&t.Label_RoutersVerlane, &t.Label_RoutersNIC, &t.Label_RoutersFlat};
        r.Info = *texts[index];
        r.InfoVisible = true;
        r.Hint = caption;
        return r;
    }
    const TMemIniFile db(RoutersIniPath());
    if (!db.SectionExists(caption))
        return r;
    const QString release = db.ReadString(caption, K(keys::Release), QString());
    if (release.startsWith(u'c'))
        r.Info = t.Label_RoutersCreatedOn + QLatin1Char(' ') + release.mid(1);
    else if (release.startsWith(u'u'))
        r.Info = t.Label_RoutersUpdatedOn + QLatin1Char(' ') + release.mid(1);
    else
        r.Info = release;
    r.Author = db.ReadString(caption, K(keys::Author), QString());
    if (!r.Author.isEmpty())
        r.Info += QLatin1Char(' ') + t.Label_RoutersUpdatedBy + QLatin1Char(' ');
    r.Hint = caption + QStringLiteral(": ") + r.Info;
    r.InfoVisible = !r.Info.trimmed().isEmpty();
    const QString yes = QStringLiteral("True");
    r.ExportEnabled = db.ReadString(caption, K(keys::NewINI), QString()) == yes ||
                      db.ReadString(caption, K(keys::IsImported), QString()) == yes;
    return r;
}

QUrl AuthorMailUrl(const QString& author, const QString& caption) {
    return QUrl::fromEncoded("mailto:" + QUrl::toPercentEncoding(author, "@") +
                             "?Subject=" + QUrl::toPercentEncoding(caption));
}

void Label2Click(const QString& author, const QString& caption) {
    OpenWebPage(AuthorMailUrl(author, caption));
}

bool ActivateRouter(int index, const QString& caption) {
    if (index < 0)
        return false;
    const LanguageTable& t = Language();
    if (!Confirmed(t.Msg_RoutersActivateBeforeName + QStringLiteral(" \"") + caption + QStringLiteral("\" ") +
                   t.Msg_RoutersActivateAfterName))
        return false;
    if (!RunSave(DialogClassName(TDialog::Routers), [&] { WriteRouterActivation(index, caption); }))
        return false;
    frmRouters::Unit().RouterActivated = 1;
    return true;
}

void WriteRouterActivation(int index, const QString& caption) {
    const QString router = K(keys::Router);
    const QString direct = K(keys::Direct);
    std::unique_ptr<TMemIniFile> db;
    if (index >= kFirstDatabaseEntry) {
        db = std::make_unique<TMemIniFile>(RoutersIniPath());
        RequireSection(*db, caption);
    }
    TRegistry reg;
    reg.OpenKey(K(ProductKey), true);
    Store(reg, store::Version, QStringLiteral("NewSelection"));

    TMemIniFile ini(ProgramIniPath());
    ini.EraseSection(router);
    if (index == kDirectEntry) {
        ini.WriteString(router, QStringLiteral("Brand"), QStringLiteral("NIC"));
        ini.WriteString(router, QStringLiteral("Domain"), QString());
        ini.WriteString(router, QStringLiteral("Hint"), QStringLiteral("(Network Interface Card)"));
        ini.WriteString(direct, K(keys::NoRouter), QStringLiteral("1"));
        ini.WriteString(direct, K(keys::Exclude), QStringLiteral("192"));
    } else {
        ini.EraseSection(direct);
    }
    if (index == kWebIpEntry)
        WriteWebIpDefinition(ini);
    if (db) {
        for (const QString& key : db->ReadSection(caption))
            ini.WriteString(router, key, db->ReadString(caption, key, QString()));
    }
    ini.UpdateFile();
}

void AbortRouters() {
    frmRouters::Unit().RouterActivated = 0;
}

QByteArray RouterProfileFileText(const QString& caption) {
    const TMemIniFile db(RoutersIniPath());
    RequireSection(db, caption);
    QString text = QLatin1Char('[') + caption + QLatin1Char(']') + kLineEnd;
    for (const QString& key : db.ReadSection(caption))
        text += key + QLatin1Char('=') + db.ReadString(caption, key, QString()) + kLineEnd;
    return text.toUtf8();
}

void ExportRouterProfile(const QString& caption) {
    const QString filter =
        PickLanguageText(QStringLiteral("Router-Definition"), QStringLiteral("Router-Definition")) +
        QStringLiteral(" (*") + kProfileExtension + QLatin1Char(')');
    QString path = UserInterface().SaveFileName(
        DeleteAllOf(QStringLiteral("&"), Language().Menu_ExportToFile), QString(), filter);
    if (path.isEmpty())
        return;
    if (!HasProfileExtension(path))
        path += kProfileExtension;
    if (QFileInfo::exists(path) && !Confirmed(Language().Msg_ReplaceFile))
        return;
    const QByteArray bytes = RouterProfileFileText(caption);
    // Replaced whole, so that a failed write leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write the router profile %1: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
}

QString RouterSubmissionText(const QString& caption) {
    const TMemIniFile db(RoutersIniPath());
    RequireSection(db, caption);
    QStringList lines;
    for (const QString& key : db.ReadSection(caption)) {
        if (key.compare(K(keys::NewINI), Qt::CaseInsensitive) != 0)
            lines << key + QLatin1Char('=') + db.ReadString(caption, key, QString());
    }
    return QLatin1Char('[') + caption + QLatin1Char(']') + SubmissionText(lines);
}

void SendRouterProfile(const QString& caption) {
    SubmitProfile(RouterSubmissionText(caption), Language().Msg_RoutersSendt, SendCaption());
}

void ImportDroppedProfiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            RefuseDrop(Language().Msg_RoutersNoDef, url.toDisplayString());
            continue;
        }
        ImportDroppedProfile(url.toLocalFile());
    }
}

} // namespace kx
