#include "monitor/core/posting/PostingPass.h"

#include "common/InstallSettings.h"

#include "common/Secret.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/posting/FtpUpload.h"
#include "monitor/core/posting/MailSender.h"
#include "monitor/core/posting/ServiceTemplates.h"
#include "monitor/core/posting/UserPosting.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

#include <QDateTime>
#include <QLocale>
#include <QMutexLocker>
#include <QUrl>

#include <exception>
#include <string>

namespace kx {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");
const QString kNoIP = QStringLiteral("0.0.0.0");

// Blanks and control characters off both ends.
QString TrimControls(const QString& text) {
    // Characters above 0x20 stay, so a no-break space is kept. A text of blanks alone gives an
    // empty one, which JudgeAnswer relies on.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Whether a built-in target is due: a new WAN IP for it, active, the line not offline, and not
// posted with this IP before. When it is, its subkey is the open key of Reg.
bool TakeUp(PostingTarget target, const QString& subKey, const QString& header, TPostingContext& c,
            TRegistry& reg) {
    QString& last = PostingPassUnit().LastPostedIP[static_cast<size_t>(target)];
    if (last == c.WanIP)
        return false;
    last = c.WanIP;
    if (!reg.OpenKey(ProductSubKey(subKey), false))
        return false;
    if (!StoredFlag(reg, store::TargetActive) || OfflineMarkerShown(c)) {
        reg.CloseKey();
        return false;
    }
    if (!reg.ValueExists(StoreName(store::TargetLastUpdated)))
        Store(reg, store::TargetLastUpdated, QStringLiteral("new"));
    if (StoredText(reg, store::TargetLastUpdated) == c.WanIP || HeldBack(c, reg, header)) {
        reg.CloseKey();
        return false;
    }
    return true;
}

void PostFtp(TPostingContext& c, TRegistry& reg) {
    if (!TakeUp(ptFTP, QLatin1String(keys::FTP), QStringLiteral("FTP-Upload:"), c, reg))
        return;
    QString log;
    bool updated = false;
    const auto report = [&] {
        c.ActionReport += log.isEmpty()
                              ? QStringLiteral("FTP-Upload:") + kLineBreak + QStringLiteral("===========") +
                                    kLineBreak + QStringLiteral("Error!") + kLineBreak + kLineBreak
                              : log;
    };
    try {
        const auto& upload = PostingPassUnit().UploadIpPage;
        updated = upload ? upload(c.WanIP, log) : frmFTP::UploadIpPage(c.WanIP, c.PauseOnErrors, log);
    } catch (...) {
        report();
        reg.CloseKey();
        throw;
    }
    report();
    // Written only once the page is up, so a failed upload is tried again after a restart.
    if (updated)
        Store(reg, store::TargetLastUpdated, c.WanIP);
    reg.CloseKey();
}

void PostSmtp(TPostingContext& c, TRegistry& reg) {
    const QString header = Language().Msg_SMTP_Report;
    if (!TakeUp(ptSMTP, QLatin1String(keys::SMTP), header, c, reg))
        return;
    c.ActionReport += header + kLineBreak + QString(header.size(), u'=');
    QStringList statusLog;
    bool sent = false;
    const auto report = [&] {
        if (statusLog.isEmpty())
            c.ActionReport += kLineBreak + QStringLiteral("Error");
        for (const QString& line : statusLog)
            c.ActionReport += kLineBreak + line;
        c.ActionReport += kLineBreak;
    };
    try {
        const auto& send = PostingPassUnit().SendIt;
        sent = send ? send(c.WanIP, statusLog) : frmSMTP::SendIt(c.WanIP, c.Brand, statusLog);
    } catch (...) {
        report();
        reg.CloseKey();
        throw;
    }
    report();
    if (sent)
        Store(reg, store::TargetLastUpdated, c.WanIP);
    reg.CloseKey();
}

// Like every value a placeholder takes, a mistyped (or, for a switch, missing) one raises: the
// service's setting is damaged.
QString YesNo(const TRegistry& reg, const TStoreEntry& e) {
    return reg.ReadBool(StoreName(e)) ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString MessageOf(const TBuiltinService& d) {
    const LanguageTable& t = Language();
    QString text = t.*d.Message;
    if (d.MessageNames)
        text += t.*d.MessageNames + QLatin1Char(':');
    return text;
}

void PostService(const TBuiltinService& d, TPostingContext& c, TRegistry& reg) {
    const QString header = QString::fromLatin1(d.Header);
    if (!TakeUp(d.Target, QString::fromLatin1(d.SubKey), header, c, reg))
        return;
    const TServiceTemplate& templates = ServiceTemplatesUnit().Of(d);
    // A missing SSL value reads as off.
    const bool secure = HasSecureTemplate(d) && StoredFlag(reg, store::TargetSSL);
    const QString& templ = secure ? templates.Secure : templates.Normal;
    int& errorCount = PostingPassUnit().FailureCount[static_cast<size_t>(d.Target)];
    bool recording = false; // the answer is in: what fails now is a write to the store
    try {
        TTemplateFiller filler(templ, TValueForm::Url);
        QString password;
        for (const QString& ph : QString::fromLatin1(d.Placeholders).split(QLatin1Char(' '))) {
            if (!filler.Contains(ph))
                continue;
            QString value;
            if (ph == u"[id]")
                value = reg.ReadString(StoreName(store::TargetHostname));
            else if (ph == u"[un]")
                value = reg.ReadString(StoreName(store::TargetUsername));
            else if (ph == u"[pw]")
                value = password =
                    ClearSecret(store::TargetPassword, reg.ReadString(StoreName(store::TargetPassword)));
            else if (ph == u"[ip]")
                value = c.WanIP;
            else if (ph == u"[client]")
                value = c.Brand + QStringLiteral("-Monitor");
            else if (ph == u"[wc]")
                value = YesNo(reg, store::TargetWildcard);
            else if (ph == u"[mx]")
                value = reg.ReadString(StoreName(store::TargetMailExchanger));
            else if (ph == u"[bx]")
                value = YesNo(reg, store::TargetBackMX);
            filler.Fill(ph, value);
        }
        QString answer; // never the answer of an earlier request
        const QString error = ExecutePostUrl(filler.Text(), answer);
        const QList<TSecret> secrets{TSecret(password)};
        const bool posted = JudgeAnswer(d.Judge, answer, c.WanIP);
        c.ActionReport += ReportBlock(header, posted ? MaskSecrets(answer, secrets)
                                                     : FailedPostText(error, answer, secrets));
        recording = true;
        if (posted) {
            Store(reg, store::TargetLastUpdated, c.WanIP);
            ForgetFailedPost(reg);
            if (d.CountsFailures)
                errorCount = 0;
        } else {
            c.ActionReport +=
                HoldFailedPost(c, reg, header, MaskSecrets(answer, secrets)) + kLineBreak + kLineBreak;
            if (!d.CountsFailures || errorCount == 0) {
                const QString shown =
                    d.Judge == TJudgeRule::NoBadWord ? CleanDynDnsAnswer(answer, c.WanIP) : answer;
                const QString told = TrimControls(KeptAnswer(MaskSecrets(shown, secrets)));
                ShowPostingError(c, MessageOf(d) + kLineBreak + kLineBreak +
                                        (told.isEmpty() ? FailedPostText(error, answer, secrets) : told));
            }
            if (d.CountsFailures)
                ++errorCount;
        }
    } catch (const std::exception& e) {
        // A store that cannot be written (a full disk) is no damaged setting; its text names the file.
        ReportPostingError(c, recording ? header + u' ' + QString::fromStdString(e.what())
                                        : Language().*d.Corrupted);
    }
    reg.CloseKey();
}

void RunTargets(TPostingContext& c) {
    TRegistry reg;
    PostFtp(c, reg);
    PostSmtp(c, reg);
    for (const TBuiltinService& d : BuiltinServices())
        PostService(d, c, reg);
    PostUserDnsServices(c);
    RunScripts(c);
}

void WriteReport(const TPostingContext& c) {
    if (!c.ActionReport.isEmpty())
        AppendEventLogBlock(Language().Events_ActionsFrom, {c.ActionReport});
}

} // namespace

PostingPassState& PostingPassUnit() {
    return TUnitState<PostingPassState>::Get();
}

// Keeps the text as a row of pieces, at first the whole template as one open piece. Filling splits
// an open piece in three and marks the value as filled. A value that itself contains "[pw]" is
// thus never searched or replaced.
TTemplateFiller::TTemplateFiller(const QString& templ, TValueForm form)
    : pieces_{{templ, false}}, form_(form) {}

bool TTemplateFiller::Contains(const QString& placeholder) const {
    for (const Piece& p : pieces_) {
        if (!p.Filled && p.Text.contains(placeholder, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Replaces the first match in the open pieces, in any case, and returns, so one call uses up one
// occurrence. Without a match nothing changes.
void TTemplateFiller::Fill(const QString& placeholder, const QString& value) {
    for (size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i].Filled)
            continue;
        // A copy, because the piece is overwritten below while its text is still needed for the
        // right part.
        const QString text = pieces_[i].Text;
        const qsizetype at = text.indexOf(placeholder, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        QString written = value;
        if (form_ == TValueForm::Url) {
            written = UrlValue(value);
        } else if (form_ == TValueForm::CharCodes) {
            written.clear();
            // Written character by character, as a second replacement over the whole text would
            // also hit the brackets just inserted. "a[b]" becomes "a[91]b[93]", the numbers being
            // the character codes.
            for (const QChar ch : value) {
                if (ch == u'[')
                    written += QStringLiteral("[91]");
                else if (ch == u']')
                    written += QStringLiteral("[93]");
                else
                    written += ch;
            }
        }
        // With "a=[id]&p=[pw]" and [id] filled, the pieces are "a=", the value and "&p=[pw]". The
        // last one stays open for the placeholders to come.
        pieces_[i] = {text.left(at), false};
        pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       {{written, true}, {text.mid(at + placeholder.size()), false}});
        return;
    }
}

QString TTemplateFiller::Text() const {
    QString text;
    for (const Piece& p : pieces_)
        text += p.Text;
    return text;
}

// Encodes the UTF-8 bytes of everything but letters, digits and "-._~", so "a b&c" becomes
// "a%20b%26c" and cannot split the query. The dots of an IP stay.
QString UrlValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The notice comes on top of the limit, so the result can be longer than kMaxKeptAnswer. Five
// characters too many give "[5 more characters not kept]".
QString KeptAnswer(const QString& answer) {
    if (answer.size() <= kMaxKeptAnswer)
        return answer;
    return answer.left(kMaxKeptAnswer) + kLineBreak +
           QStringLiteral("[%1 more characters not kept]").arg(answer.size() - kMaxKeptAnswer);
}

QString ReportBlock(const QString& header, const QString& body) {
    return header + kLineBreak + QString(header.size(), u'=') + kLineBreak + KeptAnswer(body) + kLineBreak +
           kLineBreak;
}

QString CleanDynDnsAnswer(const QString& answer, const QString& wanIP) {
    QString text = answer;
    const QString mark = QLatin1Char('(') + wanIP + QStringLiteral("):");
    // Everything up to and including the WAN IP in brackets with its colon is dropped. Without
    // that mark the whole answer is kept.
    const qsizetype at = text.indexOf(mark);
    if (at >= 0)
        text = text.mid(at + mark.size());
    static const char* const kTags[] = {"<br>",  "<pre>", "</pre>",   "</body>", "</html>",
                                        "</td>", "</tr>", "</table>", "\n\n"};
    // The double line break comes last in the list, because removing a tag between two line breaks
    // brings them together.
    for (const char* tag : kTags) {
        const QString t = QString::fromLatin1(tag);
        // Removed again until none is left: a removal may bring a new one together.
        while (text.contains(t, Qt::CaseInsensitive))
            text.remove(t, Qt::CaseInsensitive);
    }
    return text;
}

bool JudgeAnswer(TJudgeRule rule, const QString& answer, const QString& wanIP) {
    switch (rule) {
    case TJudgeRule::NowPointsTo:
        return answer.toLower().contains(QLatin1String("now points to"));
    case TJudgeRule::NoBadWord: {
        // An empty answer means the service was not reached: no success.
        if (TrimControls(answer).isEmpty())
            return false;
        // Cleaned first, so a word before the IP mark does not count against the answer.
        const QString cleaned = CleanDynDnsAnswer(answer, wanIP).toLower();
        return !cleaned.contains(QLatin1String("bad")) && !cleaned.contains(QLatin1String("invalid")) &&
               !cleaned.contains(QLatin1String("error"));
    }
    case TJudgeRule::GoodExactCase:
        // "nochg": the address was already set, which is a success too.
        return answer.contains(QLatin1String("good")) || answer.contains(QLatin1String("nochg"));
    }
    return false;
}

bool OfflineMarkerShown(const TPostingContext& c) {
    // Every text contains the empty one, so without the first test an unset marker would make the
    // line look offline for good.
    return !c.NotOnlineCheck.isEmpty() && c.StatusPage.contains(c.NotOnlineCheck);
}

void ShowPostingError(const TPostingContext& c, const QString& text) {
    if (c.PauseOnErrors)
        UserInterface().MessageDlg(text, TMsgDlgType::Error, TMsgDlgButtons::OK);
}

void ReportPostingError(TPostingContext& c, const QString& text) {
    // The text goes to one place only: the box when the user wants to be stopped, otherwise the
    // report.
    if (c.PauseOnErrors)
        ShowPostingError(c, text);
    else
        c.ActionReport += text + kLineBreak + kLineBreak;
}

QString ExecutePostUrl(const QString& requestText, QString& answer) {
    TRequestExecutorState& e = RequestExecutorUnit();
    {
        // The executor keeps only failures: cleared first, what is there after is this request's.
        QMutexLocker lock(&e.Lock);
        e.LastError.clear();
    }
    ExecuteUrl(requestText, answer);
    return LastRequestError();
}

QString FailedPostText(const QString& error, const QString& answer, const QList<TSecret>& secrets) {
    QString text = MaskSecrets(error, secrets);
    if (!answer.isEmpty())
        text += (text.isEmpty() ? QString() : kLineBreak) + MaskSecrets(answer, secrets);
    return text.isEmpty() ? Language().Msg_PostNoAnswer : text;
}

QString HoldFailedPost(TPostingContext& c, TRegistry& reg, const QString& header, const QString& answer) {
    RememberFailedPost(reg, c.WanIP, answer);
    PostingPassUnit().HoldsTold << header + u'|' + c.WanIP;
    return FailedPostHoldText(reg);
}

bool HeldBack(TPostingContext& c, const TRegistry& reg, const QString& header) {
    if (!FailedPostHoldsBack(reg, c.WanIP))
        return false;
    QStringList& told = PostingPassUnit().HoldsTold;
    const QString key = header + u'|' + c.WanIP;
    if (!told.contains(key)) {
        told << key;
        c.ActionReport += ReportBlock(header, c.WanIP + QStringLiteral(": ") + FailedPostHoldText(reg));
    }
    return true;
}

bool IsFatalAnswer(const QString& answer) {
    static const QStringList fatal = {QStringLiteral("badauth"),  QStringLiteral("nohost"),
                                      QStringLiteral("notfqdn"),  QStringLiteral("abuse"),
                                      QStringLiteral("!donator"), QStringLiteral("badagent"),
                                      QStringLiteral("numhost")};
    // Only the first word of each line counts, and as a whole: "nohost" followed by more text is
    // fatal, while the same word later in the line is not.
    for (const QString& line : answer.split(QLatin1Char('\n'))) {
        const QString word = line.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
        if (fatal.contains(word))
            return true;
    }
    return false;
}

void RememberFailedPost(TRegistry& reg, const QString& wanIP, const QString& answer) {
    constexpr int kKeptAnswer = 200; // enough to tell the word; the report has the rest
    Store(reg, store::TargetFailedIP, wanIP);
    Store(reg, store::TargetFailedTime, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    Store(reg, store::TargetFailedAnswer, answer.left(kKeptAnswer));
}

void ForgetFailedPost(TRegistry& reg) {
    for (const TStoreEntry* e :
         {&store::TargetFailedIP, &store::TargetFailedTime, &store::TargetFailedAnswer})
        Forget(reg, *e);
}

bool FailedPostHoldsBack(const TRegistry& reg, const QString& wanIP) {
    if (!Stored(reg, store::TargetFailedIP) || StoredText(reg, store::TargetFailedIP) != wanIP)
        return false;
    if (IsFatalAnswer(StoredText(reg, store::TargetFailedAnswer)))
        return true;
    const QDateTime at = QDateTime::fromString(StoredText(reg, store::TargetFailedTime), Qt::ISODate);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A time in the future (a clock set back) holds back no longer than the pause.
    return at.isValid() && at <= now.addSecs(kFailedPostPauseSecs) && at.secsTo(now) < kFailedPostPauseSecs;
}

QString FailedPostHoldText(const TRegistry& reg) {
    const LanguageTable& t = Language();
    if (IsFatalAnswer(StoredText(reg, store::TargetFailedAnswer)))
        return t.Msg_PostHeldForGood;
    const QDateTime at = QDateTime::fromString(StoredText(reg, store::TargetFailedTime), Qt::ISODate);
    return t.Msg_PostHeldBack + u' ' +
           QLocale::c().toString(at.addSecs(kFailedPostPauseSecs).toLocalTime(),
                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void MarkForcedPostingTargets() {
    PostingPassState& u = PostingPassUnit();
    TRegistry reg;
    for (size_t i = 0; i < u.ForceUpdate.size(); ++i) {
        if (u.ForceUpdate[i] != 1)
            continue;
        u.LastPostedIP[i] = QStringLiteral("#");
        // A saved dialog lifts what a failed post held back.
        for (const TBuiltinService& d : BuiltinServices()) {
            if (static_cast<size_t>(d.Target) == i &&
                reg.OpenKey(ProductSubKey(QString::fromLatin1(d.SubKey)), false)) {
                ForgetFailedPost(reg);
                reg.CloseKey();
            }
        }
    }
}

// Sets only the flag; it takes effect when MarkForcedPostingTargets next runs.
void ForceScriptPosting() {
    PostingPassUnit().ForceUpdate[ptScript] = 1;
}

void PostingPass(int mode, const QString& wanIP, const QString& statusPage,
                 const TPostingSettings& settings) {
    PostingPassState& u = PostingPassUnit();
    if (mode == 2 || wanIP.isEmpty() || wanIP == kNoIP)
        return;
    bool due = false;
    for (const QString& last : u.LastPostedIP)
        due = due || last != wanIP;
    if (!due)
        return;
    // Every flag is cleared, so a forced target that fails is not tried again on every cycle.
    u.ForceUpdate.fill(0);

    TPostingContext c;
    c.WanIP = wanIP;
    c.StatusPage = statusPage;
    c.PauseOnErrors = settings.PauseOnErrors;
    c.NotOnlineCheck = settings.NotOnlineCheck;
    c.Brand = settings.Brand;
    try {
        RunTargets(c);
    } catch (...) {
        // What was gathered up to the failing target still reaches the event log.
        try {
            WriteReport(c);
        } catch (const std::exception&) {
        }
        throw;
    }
    WriteReport(c);
}

} // namespace kx
