#include "monitor/core/request/CurlTransfer.h"

#include "monitor/core/request/AntiFreeze.h"
#include "monitor/core/request/RequestExecutor.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kx {

namespace {
// Bounds for a broken or hostile server: one dialogue line.
constexpr qsizetype kMaxLineBytes = 1024;
} // namespace

void CurlGlobalInit() {
    static std::once_flag once;
    // If the set-up raises, the flag stays unset and the next caller tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl could not be initialised");
    });
}

void SetBoundedTransfer(CURL* curl, int connectTimeoutMs, int timeoutMs, const QByteArray& caFile,
                        char* errorText) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    // Covers the whole transfer, connecting included; libcurl takes 0 as no limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    // The router sits on the local network; a proxy from the environment must not see it (nor
    // the mail and FTP logins).
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host asked for; VERIFYPEER alone would accept a
    // valid certificate of some other host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
}

void RefuseLineBreaks(const QString& value, const QString& what) {
    if (value.contains(u'\r') || value.contains(u'\n'))
        throw ETransferError((what + QStringLiteral(" holds a line break")).toStdString());
}

TCurlTransfer::TCurlTransfer() {
    CurlGlobalInit();
    curl_ = curl_easy_init();
    if (!curl_)
        throw ETransferError("libcurl could not create a client");
    TRequestExecutorState& e = RequestExecutorUnit();
    caFile_ = e.CaFile.toLocal8Bit();
    connectTimeoutMs_ = e.ConnectTimeoutMs;
    timeoutMs_ = e.TimeoutMs;
    clock_.start();
    SetBoundedTransfer(curl_, connectTimeoutMs_, timeoutMs_, caFile_, errorText_);
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &TCurlTransfer::Read);
    curl_easy_setopt(curl_, CURLOPT_READDATA, this);
    curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &TCurlTransfer::Debug);
    curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::Progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
}

TCurlTransfer::~TCurlTransfer() {
    curl_easy_cleanup(curl_);
}

void TCurlTransfer::SetUpload(const QByteArray& data, const QString& what) {
    upload_ = data;
    uploadName_ = what;
    curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
}

// The callback runs inside Perform, thus on another thread when Perform is called on the main
// thread.
void TCurlTransfer::SetDialogue(std::function<void(bool, const QByteArray&)> onLine) {
    onLine_ = std::move(onLine);
}

size_t TCurlTransfer::Read(char* buffer, size_t size, size_t count, void* self) {
    auto* t = static_cast<TCurlTransfer*>(self);
    const qsizetype n = std::min(static_cast<qsizetype>(size * count), t->upload_.size() - t->uploaded_);
    std::memcpy(buffer, t->upload_.constData() + t->uploaded_, static_cast<size_t>(n));
    t->uploaded_ += n;
    t->uploadSent_ = t->uploaded_ == t->upload_.size();
    return static_cast<size_t>(n);
}

int TCurlTransfer::Debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* t = static_cast<TCurlTransfer*>(self);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    const QByteArray text(data,
                          static_cast<qsizetype>(std::min(size, static_cast<size_t>(16 * kMaxLineBytes))));
    for (QByteArray line : text.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        line.truncate(kMaxLineBytes);
        t->Track(type == CURLINFO_HEADER_OUT, line);
        if (t->onLine_)
            t->onLine_(type == CURLINFO_HEADER_OUT, line);
    }
    return 0;
}

// Called at least once a second, also while libcurl waits for a reply in a loop of its own (the
// last reply, the QUIT), where its time-out does not reach.
int TCurlTransfer::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<TCurlTransfer*>(self);
    if (t->clock_.elapsed() < t->timeoutMs_)
        return 0;
    // A QUIT left unanswered ends nothing that had not ended before.
    if (!t->quitting_ && !t->timedOut_) {
        t->timedOut_ = true;
        t->timedOutAtMs_ = t->clock_.elapsed();
    }
    return 1;
}

void TCurlTransfer::Track(bool sent, const QByteArray& line) {
    if (quitting_)
        return;
    if (!sent) {
        lastReply_ = line;
        inLogin_ = inLogin_ && line.startsWith("334");
        return;
    }
    if (inLogin_)
        return;
    const qsizetype blank = line.indexOf(' ');
    const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
    if (verb == "QUIT") {
        quitting_ = true;
        return;
    }
    lastCommand_ = verb;
    lastReply_.clear();
    uploadSent_ = false;
    inLogin_ = verb == "AUTH";
    // libcurl keeps its first complaint only: one the dialogue went on past did not end it.
    if (errorText_[0])
        ++commandsAfterError_;
}

QString TCurlTransfer::Awaited() const {
    if (uploadSent_)
        return uploadName_;
    return lastCommand_.isEmpty() ? QStringLiteral("the connection") : QString::fromLatin1(lastCommand_);
}

QString TCurlTransfer::Cause(TTransferResult& r) const {
    if (timedOut_ || r.Code == CURLE_OPERATION_TIMEDOUT) {
        r.TimedOut = true;
        return QStringLiteral("timed out after %1 s waiting for %2")
            .arg(QString::number((timedOut_ ? timedOutAtMs_ : clock_.elapsed()) / 1000.0, 'f', 1),
                 lastCommand_.isEmpty() && !uploadSent_
                     ? QStringLiteral("the connection and the server's greeting")
                     : QStringLiteral("the server's reply to ") + Awaited());
    }
    if (lastReply_.size() >= 3 && (lastReply_[0] == '4' || lastReply_[0] == '5')) {
        r.Refusal = QString::fromUtf8(lastReply_);
        return QStringLiteral("the server refused %1: %2").arg(Awaited(), r.Refusal);
    }
    if (errorText_[0] && commandsAfterError_ == 0)
        return QString::fromUtf8(errorText_).trimmed();
    return QString::fromUtf8(curl_easy_strerror(r.Code));
}

TTransferResult TCurlTransfer::Perform() {
    TTransferResult r;
    uploaded_ = 0;
    errorText_[0] = '\0';
    timedOut_ = uploadSent_ = inLogin_ = quitting_ = false;
    lastCommand_.clear();
    lastReply_.clear();
    commandsAfterError_ = 0;
    const qint64 leftMs = timeoutMs_ - clock_.elapsed();
    if (leftMs > 0) {
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(leftMs));
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min<qint64>(connectTimeoutMs_, leftMs)));
        RunServingEvents([&] { r.Code = curl_easy_perform(curl_); });
    } else {
        r.Code = CURLE_OPERATION_TIMEDOUT;
    }
    r.Ok = r.Code == CURLE_OK;
    if (!r.Ok)
        r.Error = Cause(r);
    return r;
}

} // namespace kx
