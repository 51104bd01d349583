#pragma once
// The IP posting pass, the last step of a status cycle: a new WAN IP goes, in a fixed order, to
// the FTP page upload, the notification mail, the five built-in dynamic-DNS services, every user
// DNS service and every script. Each target posts one IP once; what the targets answered becomes
// one "Actions from:" block of the event log.

#include "common/Secret.h"
#include "monitor/core/base/LanguageTable.h"

#include "monitor/core/base/UnitState.h"
#include "monitor/core/posting/BuiltinServices.h"
#include "monitor/core/posting/PostingTarget.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace kx {

class TRegistry;

// A setting the pass needs is missing or damaged (a target's error guard catches it).
class EPostingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PostingPassState {
    // The WAN IP of the last pass that took the target up; "#" forces the next one.
    std::array<QString, kPostingTargetCount> LastPostedIP;
    // Set to 1 by a target's dialog when it saves; the next WAN-IP step forces the target.
    std::array<int, kPostingTargetCount> ForceUpdate{};

    // The senders of the FTP page upload and the notification mail; empty ones use the real
    // routines. Each returns true when its target was updated.
    std::function<bool(const QString& ftpUploadIp, QString& log)> UploadIpPage;
    std::function<bool(const QString& wanIP, QStringList& smtpStatusLog)> SendIt;
    // The holds on a failed IP already told in the event log in this run ("header|IP").
    QStringList HoldsTold;

    // The failures in a row of each target whose row counts them (CountsFailures).
    std::array<int, kPostingTargetCount> FailureCount{};
};
PostingPassState& PostingPassUnit();

// How a filled value is written: percent-encoded into a URL, with "[" and "]" as character
// codes into a telnet line (whose codes the executor expands), or as it is.
enum class TValueForm { Url, CharCodes, Plain };

// Fills the first occurrence (found without regard to case) of each placeholder in turn; a
// placeholder is looked for only in the template's own text, never inside a value filled before.
class TTemplateFiller {
public:
    TTemplateFiller(const QString& templ, TValueForm form);
    // Whether the placeholder stands in the template's own text.
    bool Contains(const QString& placeholder) const;
    void Fill(const QString& placeholder, const QString& value);
    QString Text() const;

private:
    struct Piece {
        QString Text;
        bool Filled;
    };
    std::vector<Piece> pieces_;
    TValueForm form_;
};

// A value as it goes into a URL: letters, digits and "-._~" stay, everything else "%XX".
QString UrlValue(const QString& value);

// What the report and the log keep of a service's answer: at most this many characters, and a
// note of how many more there were.
inline constexpr qsizetype kMaxKeptAnswer = 4096;
QString KeptAnswer(const QString& answer);
// The report block of one target: Header, a line of "=" as long, Body (KeptAnswer), two line breaks.
QString ReportBlock(const QString& header, const QString& body);

// The DynDNS.com answer without what precedes "(" + WanIP + "):" and without its layout tags.
QString CleanDynDnsAnswer(const QString& answer, const QString& wanIP);
bool JudgeAnswer(TJudgeRule rule, const QString& answer, const QString& wanIP);

// A failed post stays in the target's open key, so that the same IP is not posted again before
// kFailedPostPause has passed, and never after a fatal answer, which services punish as abuse
// when repeated. A new IP or a save of the target's dialog (its ForceUpdate flag) lifts it.
inline constexpr int kFailedPostPauseSecs = 30 * 60;
// A dynamic-DNS answer that no repeat can mend: badauth, nohost, notfqdn, abuse, !donator,
// badagent or numhost as the first word of a line.
bool IsFatalAnswer(const QString& answer);
void RememberFailedPost(TRegistry& reg, const QString& wanIP, const QString& answer);
void ForgetFailedPost(TRegistry& reg);
bool FailedPostHoldsBack(const TRegistry& reg, const QString& wanIP);
// The line that tells the hold in the open key: until when, or until the IP or the settings change.
QString FailedPostHoldText(const TRegistry& reg);

// The WAN-IP step: each ForceUpdate flag that is 1 makes its target's LastPostedIP "#".
void MarkForcedPostingTargets();
// The script menu's forced run: ForceUpdate of ptScript := 1.
void ForceScriptPosting();

// What the pass takes of the settings and the router profile.
struct TPostingSettings {
    bool PauseOnErrors = false; // a failed target's message waits for the user
    QString Brand;              // the router maker, in the mail and the FTP page
    QString NotOnlineCheck;     // the profile's offline marker
};

// The pass (Mode 2, the batch check, never posts). Exceptions of the FTP upload and the mail
// leave it, after the report gathered so far has been written to the event log.
void PostingPass(int mode, const QString& wanIP, const QString& statusPage, const TPostingSettings& settings);

// Where the pass and the user steps meet (the user DNS services and the scripts).
struct TPostingContext {
    QString WanIP;
    QString StatusPage;     // compacted status page of the cycle
    QString NotOnlineCheck; // compacted offline marker
    bool PauseOnErrors = false;
    QString Brand; // the router maker
    QString ActionReport;
};
bool OfflineMarkerShown(const TPostingContext& c);
void ShowPostingError(const TPostingContext& c, const QString& text);
// An error that ends a target before it got an answer: shown with Pause on Errors, else written
// into the report, so that the event log tells why the target was not posted.
void ReportPostingError(TPostingContext& c, const QString& text);

// A target's request: ExecuteUrl, and what its transport met (empty when nothing failed).
QString ExecutePostUrl(const QString& requestText, QString& answer);
// The report body of a failed post, masked: the transport error, then the service's answer, or
// that nothing came back.
QString FailedPostText(const QString& error, const QString& answer, const QList<TSecret>& secrets);
// A failed post holds its IP back: remembered in the open key, and the line that tells it.
QString HoldFailedPost(TPostingContext& c, TRegistry& reg, const QString& header, const QString& answer);
// Whether a hold on the WAN IP is in force in the open key; the first time a run meets it (a start
// after the failure), the report tells it under Header.
bool HeldBack(TPostingContext& c, const TRegistry& reg, const QString& header);

} // namespace kx
