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

// An easy handle and the options it was set up with. A session with the same options (the status
// request of every cycle) takes it as it is and sets only what is its own; any other resets it
// first, so that nothing of one setup reaches another. Credentials, the address and pointers into
// a session go with the session.
struct TSetUpHandle {
    CURL* Curl = nullptr;
    bool SetUp = false;
    THttpOptions SetUpFor;
    curl_slist* Headers = nullptr; // the header lines of that setup
};
TSetUpHandle* MakeSetUpHandle() {
    CURL* curl = curl_easy_init();
    return curl ? new TSetUpHandle{curl, false, {}, nullptr} : nullptr;
}
void FreeSetUpHandle(TSetUpHandle* h) {
    curl_easy_cleanup(h->Curl);
    curl_slist_free_all(h->Headers);
    delete h;
}
using TKeptEasy = TKeptCurl<TSetUpHandle, &MakeSetUpHandle, &FreeSetUpHandle>;

// The receive buffer that a thread keeps between sessions, so that a page is read into memory
// that is already there; a session nested in another gets one of its own. Only a buffer that the
// last page filled well and that a status page fits is kept, not that of a big download.
constexpr qsizetype kKeptBodyBytes = 4 * 1024 * 1024;
QByteArray& KeptBody() {
    thread_local QByteArray kept;
    return kept;
}
void KeepBody(QByteArray& body) {
    const qsizetype capacity = body.capacity();
    if (!body.isDetached() || capacity > kKeptBodyBytes ||
        (capacity > 64 * 1024 && body.size() * 4 < capacity))
        return;
    if (KeptBody().capacity() < capacity)
        KeptBody() = std::move(body);
}

// The URL as it may appear in an error text: a query may carry a filled-in password.
QString ShownUrl(const QString& url) {
    return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

} // namespace

struct THttpSession::Impl {
    THttpOptions options;
    TSetUpHandle* handle = nullptr;
    CURL* curl = nullptr;
    // The name and TLS session caches live as long as the session, not as long as the kept handle.
    CURLSH* share = nullptr;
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
        // Subtracting from the cap cannot overflow. With a cap of 1000 and 900 bytes held, 100
        // more fit, while 101 end the transfer and are dropped whole.
        if (static_cast<qsizetype>(n) > cap - d->body.size()) {
            d->tooLarge = true;
            return 0; // ends the transfer
        }
        const qsizetype needed = d->body.size() + static_cast<qsizetype>(n);
        // Doubling avoids many small growths, but stops at the cap: with a capacity of 16384 and
        // 20000 needed, 32768 are reserved if the cap allows.
        if (needed > d->body.capacity())
            d->body.reserve(std::min(cap, std::max(needed, 2 * d->body.capacity())));
        d->body.append(data, static_cast<qsizetype>(n));
        return n;
    }

    static size_t Header(char* data, size_t size, size_t count, void* self) {
        auto* d = static_cast<Impl*>(self);
        const size_t n = size * count;
        const QByteArrayView line(data, static_cast<qsizetype>(n));
        if (line.startsWith("HTTP/"))
            d->statusLine = line.trimmed().toByteArray();
        return n;
    }

    // What the options make of the handle.
    void SetUp() {
        if (handle->SetUp && handle->SetUpFor == options)
            return;
        // Also a setup that failed half-way is undone.
        curl_easy_reset(curl);
        curl_slist_free_all(handle->Headers);
        handle->Headers = nullptr;
        handle->SetUp = false;
        SetBoundedTransfer(curl, options.ConnectTimeoutMs, options.TimeoutMs, options.CaFile.toLocal8Bit(),
                           errorText);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::Write);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::Header);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxPageBytes));
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // The path goes as given: "/a/../b" is a path of its own on the server, not "/b".
        curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
        // Routers answer a POST at once; a wait for "100 Continue" only costs time.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        // libcurl writes its own User-Agent line a byte at a time, which costs a tenth of a GET;
        // one of ours goes in whole.
        if (headers && !options.UserAgent.isEmpty())
            headers = curl_slist_append(headers, ("User-Agent: " + options.UserAgent.toUtf8()).constData());
        if (headers && !options.Accept.isEmpty())
            headers = curl_slist_append(headers, ("Accept: " + options.Accept.toUtf8()).constData());
        if (!headers)
            throw std::runtime_error("libcurl could not make the header lines of an HTTP client");
        handle->Headers = headers;
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        handle->SetUpFor = options;
        handle->SetUp = true;
    }

    // What belongs to this session.
    void SetOwn(bool on) {
        curl_easy_setopt(curl, CURLOPT_SHARE, on ? share : nullptr);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, on ? errorText : nullptr);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, on ? this : nullptr);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, on ? this : nullptr);
        if (!on) {
            curl_easy_setopt(curl, CURLOPT_URL, nullptr);
            curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
            curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
        }
    }

    // Set anew for each request, since the handle would otherwise keep the login after
    // ClearBasicAuth. A user name or a password alone is enough for a login to be sent.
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
        // The last answer's storage, unless its caller still holds it.
        if (body.isDetached())
            body.truncate(0);
        else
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
        // Shared with the answer: the next request reads into it again once the caller lets go.
        r.Body = body;
        return r;
    }
};

THttpSession::THttpSession(const THttpOptions& options) : d(std::make_unique<Impl>()) {
    CurlGlobalInit();
    d->options = options;
    // Every session has a share: a handle that went without one would lose its own TLS session
    // cache to the first share it is given.
    d->share = curl_share_init();
    d->handle = TKeptEasy::Take();
    if (!d->handle || !d->share ||
        curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
        TKeptEasy::GiveBack(d->handle);
        if (d->share)
            curl_share_cleanup(d->share);
        throw std::runtime_error("libcurl could not create an HTTP client");
    }
    d->curl = d->handle->Curl;
    try {
        d->SetUp();
    } catch (...) {
        TKeptEasy::GiveBack(d->handle);
        curl_share_cleanup(d->share);
        throw;
    }
    d->SetOwn(true);
    // Never more room than the session may read.
    if (KeptBody().capacity() <= options.MaxPageBytes)
        d->body = std::exchange(KeptBody(), QByteArray());
}

THttpSession::~THttpSession() {
    // The share is let go of first, so that it can go.
    d->SetOwn(false);
    TKeptEasy::GiveBack(d->handle);
    const CURLSHcode freed = curl_share_cleanup(d->share);
    Q_ASSERT(freed == CURLSHE_OK);
    Q_UNUSED(freed);
    KeepBody(d->body);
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
    // The handle keeps its method between requests; this undoes an earlier POST.
    curl_easy_setopt(d->curl, CURLOPT_HTTPGET, 1L);
    return d->Perform(url);
}

THttpResponse THttpSession::PostText(const QString& url, const QByteArray& body) {
    curl_easy_setopt(d->curl, CURLOPT_POST, 1L);
    // With the size given, the body may hold zero bytes; libcurl would otherwise measure it as a C
    // string. It keeps only the pointer, hence the null after Perform.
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
        // Name and data are copied into the part, so the local byte arrays may go at the end of
        // each round.
        curl_mime_name(part, n.constData());
        curl_mime_data(part, v.constData(), static_cast<size_t>(v.size()));
    }
    curl_easy_setopt(d->curl, CURLOPT_MIMEPOST, mime);
    THttpResponse r = d->Perform(url);
    // Taken off the handle before the form is freed, or a later request could find a dangling
    // pointer.
    curl_easy_setopt(d->curl, CURLOPT_MIMEPOST, nullptr);
    curl_mime_free(mime);
    return r;
}

} // namespace kx
