#include "monitor/core/forms/NewRouter.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/request/CompactText.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/request/RouterRequest.h"
#include "monitor/core/settings/RouterAccess.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QDate>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kx {

namespace {

QString K(const char* name) {
    return QString::fromLatin1(name);
}

const QString kOfflineAddress = QStringLiteral("0.0.0.0");
const QString kLineEnd = QStringLiteral("\r\n");
constexpr qsizetype kWindow = 50; // characters before the address that the markers come from
constexpr qsizetype kOnlineMarkerLength = 8;

// A decimal integer with an optional sign, other than 9999.
bool Numeric(const QString& s) {
    qsizetype i = (s.startsWith(u'+') || s.startsWith(u'-')) ? 1 : 0;
    if (i >= s.size())
        return false;
    for (qsizetype j = i; j < s.size(); ++j)
        if (s[j] < u'0' || s[j] > u'9')
            return false;
    return s.toInt() != 9999;
}

// Drops up to two characters at the front (or back) until the part is numeric, else empties it.
QString TrimPart(QString part, bool front) {
    for (int drops = 0; drops < 2 && !Numeric(part); ++drops) {
        if (front)
            part.remove(0, 1);
        else
            part.chop(1);
    }
    return Numeric(part) ? part : QString();
}

struct TFoundAddress {
    QString Address;
    qsizetype At = 0; // where it stands in the text (0-based)
};

// The address parts around every dot of Text: up to three characters in front of the dot, then
// the parts behind it. An address counts where it stands, read from its first dot, so that each
// address of the page is one entry (and the two pages' lists stay in step) and keeps its place.
std::vector<TFoundAddress> FindAddresses(const QString& text) {
    std::vector<TFoundAddress> found;
    for (qsizetype dot = 0; dot < text.size(); ++dot) {
        if (text[dot] != u'.')
            continue;
        const qsizetype from = std::max<qsizetype>(0, dot - 3);
        const QString a = TrimPart(text.mid(from, dot - from), true);
        QString w = text.mid(dot + 1, 11);
        QString b, c, last;
        const auto nextPart = [&w]() {
            const qsizetype next = w.indexOf(u'.');
            const QString part = TrimPart(w.left(next), true);
            w = w.mid(next + 1);
            return part;
        };
        if (!a.isEmpty() && w.contains(u'.'))
            b = nextPart();
        if (!a.isEmpty() && !b.isEmpty() && w.contains(u'.'))
            c = nextPart();
        if (!a.isEmpty() && !b.isEmpty() && !c.isEmpty() && !w.isEmpty())
            last = TrimPart(w.left(3), false);
        if (a.isEmpty() || b.isEmpty() || c.isEmpty() || last.isEmpty())
            continue;
        const QString address = a + u'.' + b + u'.' + c + u'.' + last;
        const qsizetype at = dot - a.size();
        if (text.mid(at, address.size()) == address)
            found.push_back({address, at});
    }
    return found;
}

// At most the kWindow characters in front of position At.
QString TextBefore(const QString& text, qsizetype at) {
    const qsizetype start = std::max<qsizetype>(0, at - kWindow);
    return text.mid(start, at - start);
}

qsizetype CommonTailLength(const QString& a, const QString& b) {
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

void ShowError(const QString& text, TMsgDlgButtons buttons = TMsgDlgButtons::OK) {
    UserInterface().MessageDlg(text, TMsgDlgType::Error, buttons);
}

bool Warned(const QString& text) {
    return UserInterface().MessageDlg(text, TMsgDlgType::Warning, TMsgDlgButtons::OKCancel) ==
           TModalResult::OK;
}

// Chooses the index whose offline address is 0.0.0.0 and that the online page has too; -1 after
// a message when there is none.
qsizetype ChooseAddress(const std::vector<TFoundAddress>& offline, const std::vector<TFoundAddress>& online) {
    const LanguageTable& t = Language();
    std::vector<qsizetype> candidates;
    for (qsizetype i = 0; i < static_cast<qsizetype>(std::min(offline.size(), online.size())); ++i)
        if (offline[i].Address == kOfflineAddress)
            candidates.push_back(i);
    if (candidates.empty()) {
        ShowError(t.Msg_NewRouterNotOnlineAtFirst);
        return -1;
    }
    if (candidates.size() == 1)
        return candidates.front();
    for (const qsizetype i : candidates) {
        const QString question =
            t.Msg_NewRouterIsIPBeforeIP + u' ' + online[i].Address + u' ' + t.Msg_NewRouterIsIPAfterIP;
        if (UserInterface().MessageDlg(question, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) ==
            TModalResult::Yes)
            return i;
    }
    ShowError(t.Msg_NewRouterNotYesOnIP);
    return -1;
}

QString Rooted(const QString& sequence) {
    const QString s = sequence.trimmed();
    return s.isEmpty() || s.startsWith(u'/') ? s : u'/' + s;
}

// The core's login and logout sequences, lent to the detection's two fetches and given back
// however it ends. They stay templates: the executor fills in the router's credentials, and
// only for the router.
class TBorrowedSequences {
public:
    TBorrowedSequences(const QString& login, const QString& logout) {
        frmSettings::State& s = frmSettings::Unit();
        QMutexLocker lock(&s.Shared.Lock);
        savedLogin_ = s.Shared.Router.LoginSite;
        savedLogout_ = s.Shared.Router.LogoutSite;
        s.Shared.Router.LoginSite = Rooted(login);
        s.Shared.Router.LogoutSite = Rooted(logout);
    }
    ~TBorrowedSequences() { GiveBack(); }
    TBorrowedSequences(const TBorrowedSequences&) = delete;
    TBorrowedSequences& operator=(const TBorrowedSequences&) = delete;

    void GiveBack() {
        if (givenBack_)
            return;
        frmSettings::State& s = frmSettings::Unit();
        QMutexLocker lock(&s.Shared.Lock);
        s.Shared.Router.LoginSite = savedLogin_;
        s.Shared.Router.LogoutSite = savedLogout_;
        givenBack_ = true;
    }

private:
    QString savedLogin_, savedLogout_;
    bool givenBack_ = false;
};

// The router fields of the settings window, the stored router access and the active status page.
void StoreRouterAccess(const TNewRouterFields& f) {
    frmSettings::State& s = frmSettings::Unit();
    frmSettings::SettingsFields& c = s.Window.Fields;
    c.RouterAddress.Text = f.Address;
    c.RouterPort.Text = f.Port;
    c.RouterUser.Text = f.UserName;
    c.RouterPassword.Text = f.Password;
    SetRouterAccess({f.Address.trimmed(), f.Port.trimmed(), f.UserName.trimmed(), f.Password.trimmed()});
    TRegistry reg;
    reg.OpenKey(K(ProductKey), true);
    StoreRouterAccess(reg, store::RouterAccess, {f.Address, f.Port, f.UserName, f.Password});
    TIniFile ini(ProgramIniPath());
    ini.WriteString(K(keys::Router), K(keys::StatusSite), f.StatusPage);
    QMutexLocker lock(&s.Shared.Lock);
    s.Shared.Router.StatusSite = f.StatusPage;
}

QString FetchCompacted(const TRequest& request) {
    QString page;
    ExecuteUrl(request, page);
    return CompactText(page);
}

void WriteDump(const QString& path, const QString& title, const QString& page) {
    const QByteArray bytes =
        (title + kLineEnd + QString(title.size(), u'=') + kLineEnd + kLineEnd + kLineEnd + page + kLineEnd)
            .toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write the router page %1: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
}

} // namespace

frmNewRouter::State& frmNewRouter::Unit() {
    return TUnitState<State>::Get();
}

TNewRouterFields OpenNewRouter() {
    TNewRouterFields f;
    TRegistry reg;
    if (reg.OpenKey(K(ProductKey), false) && reg.ValueExists(StoreName(store::RouterAccess.Address))) {
        const TRouterAccess stored = StoredRouterAccess(reg, store::RouterAccess);
        f.Address = stored.Address;
        f.Port = stored.Port;
        f.UserName = stored.User;
        f.Password = stored.Password;
    }
    const TIniFile ini(ProgramIniPath());
    f.StatusPage = ini.ReadString(K(keys::Router), K(keys::StatusSite), QString());
    f.StatusSite = f.StatusPage;
    return f;
}

bool FindAllowed(const TNewRouterFields& fields) {
    QString rest = fields.Address;
    for (int i = 0; i < 3 && !rest.isEmpty(); ++i) {
        const qsizetype dot = rest.indexOf(u'.');
        rest = dot < 0 ? QString() : rest.mid(dot + 1);
    }
    return !rest.isEmpty() && !fields.StatusPage.isEmpty();
}

QStringList MyGetIPs(const QString& text) {
    QStringList list;
    for (const TFoundAddress& a : FindAddresses(text))
        list << a.Address;
    if (list.isEmpty())
        list << QStringLiteral("Error");
    return list;
}

std::optional<TDetectedMarkers> DeriveRouterMarkers(const QString& offlineText, const QString& onlineText) {
    const std::vector<TFoundAddress> online = FindAddresses(onlineText);
    const std::vector<TFoundAddress> offline = FindAddresses(offlineText);
    if (online.empty()) {
        ShowError(Language().Msg_NewRouterCheckEntries, TMsgDlgButtons::OKCancel);
        return std::nullopt;
    }
    const qsizetype i = ChooseAddress(offline, online);
    if (i < 0)
        return std::nullopt;
    // The text both pages share in front of the address, at most kWindow characters.
    const QString onlineBefore = TextBefore(onlineText, online[i].At);
    const QString offlineBefore = TextBefore(offlineText, offline[i].At);
    const QString shared = onlineBefore.right(CommonTailLength(onlineBefore, offlineBefore));
    TDetectedMarkers m;
    m.BeforeIP = shared;
    m.AfterIP = onlineText.mid(online[i].At + online[i].Address.size(), 1);
    m.NotOnlineCheck = shared + kOfflineAddress;
    m.IsOnlineCheck = m.NotOnlineCheck.left(kOnlineMarkerLength);
    return m;
}

QString OfflineDumpPath() {
    return DataPathWithExt(QStringLiteral("_unc.txt"));
}

QString OnlineDumpPath() {
    return DataPathWithExt(QStringLiteral("_con.txt"));
}

bool DetectRouter(TNewRouterFields& fields) {
    const LanguageTable& t = Language();
    if (!Warned(t.Msg_NewRouterMakeOffline))
        return false;
    StoreRouterAccess(fields);
    TBorrowedSequences borrowed(fields.LoginSequence, fields.LogoutSequence);
    const TRequest request = RouterPageRequest(RouterAccess(), fields.StatusPage);
    const QString offline = FetchCompacted(request);
    WriteDump(OfflineDumpPath(), QStringLiteral("STATUS-SITE (UNCONNECTED)"), offline);
    if (!Warned(t.Msg_NewRouterMakeOnline))
        return false;
    const QString online = FetchCompacted(request);
    WriteDump(OnlineDumpPath(), QStringLiteral("STATUS-SITE (CONNECTED)"), online);
    borrowed.GiveBack();

    const std::optional<TDetectedMarkers> m = DeriveRouterMarkers(offline + kLineEnd, online + kLineEnd);
    if (!m)
        return false;
    fields.BeforeIP = m->BeforeIP;
    fields.AfterIP = m->AfterIP;
    fields.NotOnlineCheck = m->NotOnlineCheck;
    fields.IsOnlineCheck = m->IsOnlineCheck;
    fields.LoginSite = fields.LoginSequence;
    fields.LogoutSite = fields.LogoutSequence;
    return true;
}

bool InsertAllowed(const TNewRouterFields& f) {
    // Section names compare without regard to case, as the INI access compares them.
    const bool taken = !f.Name.isEmpty() && TMemIniFile(RoutersIniPath()).SectionExists(f.Name);
    if (taken)
        ShowError(Language().Msg_NewRouterAlreadyExists);
    const QString* required[] = {&f.BeforeIP,   &f.AfterIP, &f.NotOnlineCheck, &f.IsOnlineCheck,
                                 &f.StatusSite, &f.Brand,   &f.Name,           &f.Domain};
    return !taken && std::none_of(std::begin(required), std::end(required),
                                  [](const QString* v) { return v->isEmpty(); });
}

void SaveNewRouter(const TNewRouterFields& f) {
    EnsureRoutersIni();
    TMemIniFile db(RoutersIniPath());
    const QString& s = f.Name;
    const bool dials = f.ConnectionType == TConnectionType::Modem ||
                       (f.ConnectionType == TConnectionType::xDSL && !f.Disconnect.isEmpty());
    const QString connect = dials ? K(settings::DialTriggerPage) : QStringLiteral("none");
    const QString disconnect = dials ? f.Disconnect : QStringLiteral("none");
    const QString never = QStringLiteral("~~");
    const auto typeMarker = [&](TConnectionType type) {
        return f.ConnectionType == type ? f.IsOnlineCheck : never;
    };
    const std::pair<const char*, QString> values[] = {
        {"Release", u'c' + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))},
        {"Brand", f.Brand},
        {"Domain", f.Domain},
        {"xDSLConnect", connect},
        {"xDSLDisconnect", disconnect},
        {"ModemConnect", connect},
        {"ModemDisconnect", disconnect},
        {"Statussite", f.StatusSite},
        {"LoginSite", f.LoginSite},
        {"LogoutSite", f.LogoutSite},
        {"BeforeIP", f.BeforeIP},
        {"AfterIP", f.AfterIP},
        {"NotOnlineCheck", f.NotOnlineCheck},
        {"IsOnlineCheck", f.IsOnlineCheck},
        {"IsDSLCheck", typeMarker(TConnectionType::xDSL)},
        {"IsStaticCheck", typeMarker(TConnectionType::StaticIP)},
        {"IsDynamicCheck", typeMarker(TConnectionType::DynamicIP)},
        {"IsDynamicOffline", f.NotOnlineCheck},
        {"NewINI", QStringLiteral("True")},
    };
    for (const auto& [key, value] : values)
        db.WriteString(s, K(key), value);
    db.UpdateFile();
    frmNewRouter::Unit().NewRouterResult = 2;
}

void AbortNewRouter() {
    frmNewRouter::Unit().NewRouterResult = 1;
}

} // namespace kx
