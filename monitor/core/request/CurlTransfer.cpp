/*
 * Carries out a bounded libcurl transfer and reports its end as a TTransferResult. The constructor
 * ties a new easy handle to the object, so that libcurl pulls upload bytes through Read and hands
 * protocol lines to Debug. No URL is set here: it has to come in through Handle() before Perform.
 * Perform may run again on the same object, since it rewinds the upload first. SetBoundedTransfer
 * also serves the HTTP sessions, which bring their own handle.
 */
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
    SetBoundedTransfer(curl_, e.ConnectTimeoutMs, e.TimeoutMs, caFile_, errorText_);
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &TCurlTransfer::Read);
    curl_easy_setopt(curl_, CURLOPT_READDATA, this);
    curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &TCurlTransfer::Debug);
    curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
    // libcurl calls the debug function only in verbose mode.
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
}

TCurlTransfer::~TCurlTransfer() {
    curl_easy_cleanup(curl_);
}

void TCurlTransfer::SetUpload(const QByteArray& data) {
    upload_ = data;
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
    // At most a buffer full of what is left: 40000 bytes through a 16384-byte buffer go as 16384,
    // 16384 and 7232, and a further call gives 0, the end of the data.
    const qsizetype n = std::min(static_cast<qsizetype>(size * count), t->upload_.size() - t->uploaded_);
    std::memcpy(buffer, t->upload_.constData() + t->uploaded_, static_cast<size_t>(n));
    t->uploaded_ += n;
    return static_cast<size_t>(n);
}

int TCurlTransfer::Debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* t = static_cast<TCurlTransfer*>(self);
    if (!t->onLine_ || (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT))
        return 0;
    // The data has no closing zero byte, so the size bounds the copy; of one chunk at most 16384
    // bytes are looked at.
    const QByteArray text(data,
                          static_cast<qsizetype>(std::min(size, static_cast<size_t>(16 * kMaxLineBytes))));
    for (QByteArray line : text.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            t->onLine_(type == CURLINFO_HEADER_OUT, line.left(kMaxLineBytes));
    }
    return 0;
}

TTransferResult TCurlTransfer::Perform() {
    TTransferResult r;
    uploaded_ = 0;
    // libcurl may fail without writing a text, and an old one must not pass for this error.
    errorText_[0] = '\0';
    RunServingEvents([&] { r.Code = curl_easy_perform(curl_); });
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &r.ResponseCode);
    r.Ok = r.Code == CURLE_OK;
    if (!r.Ok)
        r.Error = QString::fromUtf8(errorText_[0] ? errorText_ : curl_easy_strerror(r.Code)).trimmed();
    return r;
}

} // namespace kx
