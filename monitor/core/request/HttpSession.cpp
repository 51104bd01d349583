#include "monitor/core/request/HttpSession.h"

#include "monitor/core/request/CurlEventLoop.h"
#include "monitor/core/request/CurlKept.h"
#include "monitor/core/request/CurlTransfer.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kx {

namespace {

using TKeptEasy = TKeptCurl<CURL, &curl_easy_init, &curl_easy_cleanup>;

CURL* TakeHandle() {
    return TKeptEasy::Take();
}

// A handle comes back reset, so that nothing of one session (options, credentials, pointers into
// it) reaches the next.
void GiveBack(CURL* curl) {
    if (!curl)
        return;
    curl_easy_reset(curl);
    TKeptEasy::GiveBack(curl);
}

// The URL as it may appear in an error text: a query may carry a filled-in password.
QString ShownUrl(const QString& url) {
    return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

} // namespace

struct THttpSession::Impl {
    THttpOptions options;
    CURL* curl = nullptr;
    // The name and TLS session caches live as long as the session, not as long as the kept handle.
    CURLSH* share = nullptr;
    curl_slist* headers = nullptr;
    QByteArray userAgent;
    QByteArray accept;
    QByteArray caFile;
    QByteArray user;
    QByteArray password;
    bool http10 = false;
    char errorText[CURL_ERROR_SIZE] = {};

    // Per request.
    QByteArray body;
    QByteArray statusLine;
    bool tooLarge = false;

    static size_t Write(char* data, size_t size, size_t count, void* self) {
        auto* d = static_cast<Impl*>(self);
        const size_t n = size * count;
        const qsizetype cap = d->options.MaxPageBytes;
        if (static_cast<qsizetype>(n) > cap - d->body.size()) {
            d->tooLarge = true;
            return 0; // ends the transfer
        }
        const qsizetype needed = d->body.size() + static_cast<qsizetype>(n);
        if (needed > d->body.capacity())
            d->body.reserve(std::min(cap, std::max(needed, 2 * d->body.capacity())));
        d->body.append(data, static_cast<qsizetype>(n));
        return n;
    }

    static size_t Header(char* data, size_t size, size_t count, void* self) {
        auto* d = static_cast<Impl*>(self);
        const size_t n = size * count;
        const QByteArray line(data, static_cast<qsizetype>(n));
        if (line.startsWith("HTTP/"))
            d->statusLine = line.trimmed();
        return n;
    }

    void SetCommonOptions() {
        curl_easy_setopt(curl, CURLOPT_SHARE, share);
        SetBoundedTransfer(curl, options.ConnectTimeoutMs, options.TimeoutMs, caFile, errorText);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::Write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::Header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxPageBytes));
        curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // The path goes as given: "/a/../b" is a path of its own on the server, not "/b".
        curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
        // Routers answer a POST at once; a wait for "100 Continue" only costs time.
        headers = curl_slist_append(headers, "Expect:");
        if (!accept.isEmpty())
            headers = curl_slist_append(headers, accept.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }

    void SetAuth() {
        if (user.isEmpty() && password.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_NONE);
            curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
            curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        }
    }

    THttpResponse Perform(const QString& url) {
        THttpResponse r;
        body = QByteArray();
        statusLine.clear();
        tooLarge = false;
        errorText[0] = '\0';
        const QByteArray urlBytes = url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                         http10 ? static_cast<long>(CURL_HTTP_VERSION_1_0)
                                : static_cast<long>(CURL_HTTP_VERSION_1_1));
        SetAuth();
        const CURLcode code = PerformServingEvents(curl);

        char* local = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_LOCAL_IP, &local) == CURLE_OK && local)
            r.LocalIP = QString::fromLatin1(local);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.StatusCode);
        r.StatusLine = QString::fromLatin1(statusLine);
        if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            r.TooLarge = true;
            r.Error = QStringLiteral("%1: the page is larger than %2 bytes")
                          .arg(ShownUrl(url))
                          .arg(options.MaxPageBytes);
        } else if (code != CURLE_OK) {
            const QString reason =
                QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)).trimmed();
            r.Error = QStringLiteral("%1: %2").arg(ShownUrl(url), reason);
            r.NoAnswer = statusLine.isEmpty() && body.isEmpty() &&
                         (code == CURLE_COULDNT_CONNECT || code == CURLE_GOT_NOTHING ||
                          code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR);
        } else if (r.StatusCode >= 400) {
            r.Error = QStringLiteral("%1: %2").arg(ShownUrl(url), r.StatusLine);
        } else {
            r.Ok = true;
        }
        r.Body = std::move(body);
        body = QByteArray();
        return r;
    }
};

THttpSession::THttpSession(const THttpOptions& options) : d(std::make_unique<Impl>()) {
    CurlGlobalInit();
    d->options = options;
    d->userAgent = options.UserAgent.toUtf8();
    if (!options.Accept.isEmpty())
        d->accept = "Accept: " + options.Accept.toUtf8();
    d->caFile = options.CaFile.toLocal8Bit();
    d->share = curl_share_init();
    d->curl = TakeHandle();
    if (!d->curl || !d->share ||
        curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
        GiveBack(d->curl);
        if (d->share)
            curl_share_cleanup(d->share);
        throw std::runtime_error("libcurl could not create an HTTP client");
    }
    d->SetCommonOptions();
}

THttpSession::~THttpSession() {
    // A reset keeps the share: it is let go of first, so that it can go.
    curl_easy_setopt(d->curl, CURLOPT_SHARE, nullptr);
    GiveBack(d->curl);
    const CURLSHcode freed = curl_share_cleanup(d->share);
    Q_ASSERT(freed == CURLSHE_OK);
    Q_UNUSED(freed);
    curl_slist_free_all(d->headers);
}

void THttpSession::SetBasicAuth(const QString& user, const QString& password) {
    d->user = user.toUtf8();
    d->password = password.toUtf8();
}

void THttpSession::ClearBasicAuth() {
    d->user.clear();
    d->password.clear();
}

void THttpSession::SetHttp10(bool on) {
    d->http10 = on;
}

bool THttpSession::Http10() const {
    return d->http10;
}

THttpResponse THttpSession::Get(const QString& url) {
    curl_easy_setopt(d->curl, CURLOPT_HTTPGET, 1L);
    return d->Perform(url);
}

THttpResponse THttpSession::PostText(const QString& url, const QByteArray& body) {
    curl_easy_setopt(d->curl, CURLOPT_POST, 1L);
    curl_easy_setopt(d->curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(d->curl, CURLOPT_POSTFIELDS, body.constData());
    THttpResponse r = d->Perform(url);
    curl_easy_setopt(d->curl, CURLOPT_POSTFIELDS, nullptr);
    return r;
}

THttpResponse THttpSession::PostForm(const QString& url, const QList<QPair<QString, QString>>& fields) {
    curl_mime* mime = curl_mime_init(d->curl);
    for (const auto& [name, value] : fields) {
        curl_mimepart* part = curl_mime_addpart(mime);
        const QByteArray n = name.toUtf8();
        const QByteArray v = value.toUtf8();
        curl_mime_name(part, n.constData());
        curl_mime_data(part, v.constData(), static_cast<size_t>(v.size()));
    }
    curl_easy_setopt(d->curl, CURLOPT_MIMEPOST, mime);
    THttpResponse r = d->Perform(url);
    curl_easy_setopt(d->curl, CURLOPT_MIMEPOST, nullptr);
    curl_mime_free(mime);
    return r;
}

} // namespace kx
