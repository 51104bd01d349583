#include "monitor/core/forms/NetTime.h"

#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/servers/TimeClient.h"
#include "monitor/core/servers/TimeSync.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <exception>

namespace kx::frmNetTime {

State& Unit() {
    return TUnitState<State>::Get();
}

} // namespace kx::frmNetTime

namespace kx {

namespace {

QString TimeSyncKey() {
    return StoreKeyPath(store::TimeSyncActive);
}

QString TimeServersSection() {
    return QString::fromLatin1(keys::TimeServers);
}

// Removes the temporary copy of the built-in list however the seeding ends.
class TTempFile {
public:
    explicit TTempFile(QString path) : path_(std::move(path)) {}
    ~TTempFile() { QFile::remove(path_); }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const QString& Path() const { return path_; }

private:
    QString path_;
};

} // namespace

QString ProbeIntranetTimeServer() {
    const frmSettings::State& s = frmSettings::Unit();
    if (TrayShownUnit().Menu.StatusProxy1.Visible)
        return {};
    const QString lan = s.Window.Fields.RouterAddress.Text;
    const QString port = s.Window.Fields.RouterPort.Text;
    bool numeric = false;
    const int number = port.toInt(&numeric);
    QString answer;
    ExecuteUrl(HttpGetRequest(lan, numeric ? number : 80, QStringLiteral("/dasquo_kestrix/timeserver.txt")),
               answer);
    return answer == QLatin1String("online") ? lan : QString();
}

void AskReseedTimeServers(bool fromTray) {
    TIniFile ini(ProgramIniPath());
    if (!ini.SectionExists(TimeServersSection()))
        return;
    QString stored;
    {
        TRegistry reg;
        if (reg.OpenKey(StoreKeyPath(store::TimeSyncVersion), false))
            stored = StoredText(reg, store::TimeSyncVersion, stored);
    }
    if (!fromTray)
        stored = GetVersion();
    if (stored == GetVersion())
        return;
    if (UserInterface().MessageDlg(Language().Msg_TimeSyncReplace, TMsgDlgType::Confirmation,
                                   TMsgDlgButtons::YesNo) == TModalResult::Yes)
        ini.EraseSection(TimeServersSection());
}

void SeedTimeServers() {
    const QString section = TimeServersSection();
    if (TIniFile(ProgramIniPath()).SectionExists(section))
        return;
    QFile resource(QStringLiteral(":/monitor/TimeServers.ini"));
    if (!resource.open(QIODevice::ReadOnly))
        throw std::runtime_error("the built-in time-server list is missing");
    const QByteArray text = resource.readAll();
    {
        const TTempFile temp(GetTempFileNameWithExt(QStringLiteral("~kx")));
        QFile out(temp.Path());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
            throw std::runtime_error(
                QStringLiteral("cannot write the time-server list to %1").arg(temp.Path()).toStdString());
        out.close();
        const TMemIniFile builtIn(temp.Path());
        TMemIniFile program(ProgramIniPath());
        for (const QString& key : builtIn.ReadSection(section))
            program.WriteString(section, key, builtIn.ReadString(section, key, QString()));
        program.UpdateFile();
    }
    TRegistry reg;
    reg.OpenKey(StoreKeyPath(store::TimeSyncVersion), true);
    Store(reg, store::TimeSyncVersion, GetVersion());
}

TTimeServerRegions TimeServerRegions(const QStringList& keys, bool intranet) {
    TTimeServerRegions r;
    QString last = QStringLiteral("#");
    for (const QString& key : keys) {
        if (key.startsWith(last) || !key.endsWith(QLatin1Char('0')))
            continue;
        last = key.chopped(1);
        if (r.Selected == -1)
            r.Selected = 0;
        if (last == QLatin1String("EU-Germany"))
            r.Selected = static_cast<int>(r.Regions.size());
        r.Regions << last;
    }
    if (intranet) {
        r.Regions.prepend(QLatin1String(kIntranetRegion));
        r.Selected = 0;
    }
    return r;
}

QStringList TimeServersOf(const QString& region) {
    const QString intranet = frmNetTime::Unit().IntranetTimeServer;
    if (region == QLatin1String(kIntranetRegion) && !intranet.isEmpty())
        return {intranet};
    const TMemIniFile ini(ProgramIniPath());
    const QString section = TimeServersSection();
    const qsizetype keyCount = ini.ReadSection(section).size();
    QStringList servers;
    for (qsizetype n = 0; n < keyCount; ++n) {
        const QString key = region + QString::number(n);
        if (!ini.ValueExists(section, key))
            break;
        servers << ini.ReadString(section, key, QString());
    }
    return servers;
}

TNetTimeFields LoadNetTimeFields() {
    TNetTimeFields f;
    TRegistry reg;
    reg.OpenKey(TimeSyncKey(), true);
    f.Hostname = StoredText(reg, store::TimeSyncHostname, f.Hostname);
    if (Stored(reg, store::TimeSyncInterval))
        f.Interval = std::clamp(StoredInteger(reg, store::TimeSyncInterval), TNetTimeFields::MinInterval,
                                TNetTimeFields::MaxInterval);
    f.Active = StoredFlag(reg, store::TimeSyncActive, f.Active);
    f.Server = StoredFlag(reg, store::TimeSyncServer, f.Server);
    f.NotRun = StoredText(reg, store::TimeSyncNotRun, f.NotRun);
    return f;
}

void SaveNetTime(const TNetTimeFields& fields) {
    TRegistry reg;
    reg.OpenKey(TimeSyncKey(), true);
    Store(reg, store::TimeSyncHostname, fields.Hostname);
    Store(reg, store::TimeSyncInterval, fields.Interval);
    StoreFlag(reg, store::TimeSyncActive, fields.Active);
    StoreFlag(reg, store::TimeSyncServer, fields.Server);
    Store(reg, store::TimeSyncNotRun, fields.NotRun);
    TimeSyncUnit().TimeSyncChanged = 1;
}

TNetTimeOpening OpenNetTime(bool fromTray) {
    frmNetTime::State& u = frmNetTime::Unit();
    u.IntranetTimeServer = ProbeIntranetTimeServer();
    TimeSyncUnit().TimeSyncChanged = 0;
    AskReseedTimeServers(fromTray);
    SeedTimeServers();
    TNetTimeOpening opening;
    opening.Keys = TMemIniFile(ProgramIniPath()).ReadSection(TimeServersSection());
    opening.Regions = TimeServerRegions(opening.Keys, !u.IntranetTimeServer.isEmpty());
    opening.Fields = LoadNetTimeFields();
    TimeSyncUnit().TimeSyncChanged = 1;
    return opening;
}

void CheckTimeServer(const QString& host) {
    TIdTime client;
    client.Host = host;
    bool connected = false;
    try {
        connected = client.Connect();
    } catch (const std::exception&) {
        connected = false;
    }
    const LanguageTable& t = Language();
    if (connected)
        UserInterface().MessageDlg(t.Msg_TimeConnetionSucessfull, TMsgDlgType::Information,
                                   TMsgDlgButtons::OK);
    else
        UserInterface().MessageDlg(t.Msg_TimeConnectionRefused, TMsgDlgType::Error, TMsgDlgButtons::OK);
}

void SynchronizeNow(const TNetTimeFields& fields, const std::function<void(bool)>& highlight) {
    const LanguageTable& t = Language();
    if (AnyWindowTitleExists(SplitNotRun(fields.NotRun))) {
        if (highlight)
            highlight(true);
        const TModalResult answer = UserInterface().MessageDlg(
            t.Msg_TimeExcludetProgRuns, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo);
        if (highlight)
            highlight(false);
        if (answer != TModalResult::Yes)
            return;
    }
    TIdTime client;
    client.Host = fields.Hostname;
    const QString format =
        PickLanguageText(QLatin1String(kTimeTextFormat), QLatin1String(kGermanTimeTextFormat));
    const QString old = TimeText(NowUtcSeconds(), format) + QLatin1Char(' ') + t.Msg_TimeSyncSucessfullOld;
    const TTimeAnswer answer = client.Ask();
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    const QString now = TimeText(answer.ServerUtcSeconds) + QLatin1Char(' ') + t.Msg_TimeSyncSucessfullNew;
    const auto refused = [&](const QString& lead, const QString& why) {
        UserInterface().MessageDlg(lead + QStringLiteral("\r\r") + why, TMsgDlgType::Error,
                                   TMsgDlgButtons::OK);
    };
    switch (answer.Kind) {
    case TTimeAnswer::TKind::NoAnswer:
        refused(t.Msg_TimeConnectionRefused, answer.Why);
        return;
    case TTimeAnswer::TKind::Refused:
        ReportTimeAnswerRefused(answer.Why);
        refused(t.Msg_TimeAnswerRefused, answer.Why);
        return;
    case TTimeAnswer::TKind::ZeroCount:
        refused(t.Msg_TimeAnswerRefused, answer.Why);
        return;
    case TTimeAnswer::TKind::BigStep:
        if (UserInterface().MessageDlg(t.Msg_TimeBigStep + QStringLiteral("\r\r") + old + QLatin1Char('\r') +
                                           now,
                                       TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) != TModalResult::Yes)
            return;
        break;
    case TTimeAnswer::TKind::Time:
        break;
    }
    // The server's time as it is now, after the user took time to answer the question.
    TTimeAnswer current = answer;
    current.ServerUtcSeconds += sinceAnswer.elapsed() / 1000;
    const TTimeSyncResult result = SetClockFrom(current);
    if (result.Set) {
        UserInterface().MessageDlg(t.Msg_TimeSyncSucessfull + QStringLiteral("\r\r") + old +
                                       QLatin1Char('\r') + now,
                                   TMsgDlgType::Information, TMsgDlgButtons::OK);
        return;
    }
    if (result.NotPermitted) {
        ReportClockNotSet(result);
        UserInterface().MessageDlg(t.Msg_TimeClockNotSet + ProgramPath(), TMsgDlgType::Error,
                                   TMsgDlgButtons::OK);
        return;
    }
    refused(t.Msg_TimeConnectionRefused, result.Error);
}

TServerPings::TServerPings() = default;

TServerPings::~TServerPings() {
    ++generation_;
    for (QThread* t : threads_) {
        t->wait();
        delete t;
    }
}

void TServerPings::Start(const QStringList& hosts) {
    ++generation_;
    hosts_ = hosts;
    frmNetTime::State& u = frmNetTime::Unit();
    u.PingIndex = 0;
    u.PingLast = static_cast<int>(hosts.size()) - 1;
    running_ = !hosts.isEmpty();
    if (running_)
        PingNext();
    else if (OnDone)
        OnDone();
}

void TServerPings::PingNext() {
    const int generation = generation_;
    const int index = frmNetTime::Unit().PingIndex;
    const QString host = hosts_.value(index);
    auto result = std::make_shared<TPingResult>();
    QThread* thread = QThread::create([host, result] {
        try {
            *result = Pinger().Ping(host, kPingTimeoutMs);
        } catch (...) {
            *result = TPingResult{}; // a ping that could not start counts as unreachable
        }
    });
    threads_.push_back(thread);
    connect(
        thread, &QThread::finished, this,
        [this, thread, generation, index, result] {
            thread->wait();
            threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
            thread->deleteLater();
            if (generation != generation_)
                return;
            if (OnReply)
                OnReply(index, *result);
            frmNetTime::State& u = frmNetTime::Unit();
            u.PingIndex += 1;
            if (u.PingIndex <= u.PingLast && u.PingIndex < hosts_.size()) {
                PingNext();
            } else {
                running_ = false;
                if (OnDone)
                    OnDone();
            }
        },
        Qt::QueuedConnection);
    thread->start();
}

} // namespace kx
