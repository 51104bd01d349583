#pragma once
// The HTTP and HTTPS client of the request executor: one session lives for one call, on a libcurl
// handle that its thread keeps for the next session (reset, unless that has the same options). Every request
// opens a fresh connection, is bounded by a connect and an overall time-out and reads at most MaxPageBytes of
// body; certificates are always verified. Blocking: on the main thread a request waits in the event
// loop (CurlEventLoop.h), elsewhere it blocks its thread.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace kx {

struct THttpOptions {
    QString UserAgent;
    QString Accept; // the Accept header; empty: the library's own
    QString CaFile; // certificate authorities to trust; empty: the system's
    int ConnectTimeoutMs = 10000;
    int TimeoutMs = 30000;
    qsizetype MaxPageBytes = 16 * 1024 * 1024;

    bool operator==(const THttpOptions&) const = default;
};

struct THttpResponse {
    bool Ok = false;     // an answer came back whole, with a status below 400
    long StatusCode = 0; // 0 when no answer came back
    QString StatusLine;  // "HTTP/1.1 200 OK" of the last answer; empty when none came back
    QByteArray Body;     // never more than MaxPageBytes, also while it is read
    QString Error;       // what failed, without credentials; empty when Ok
    QString LocalIP;     // this PC's address on the connection
    // Failed before any answer came back (refused, dropped or reset before a byte), so another
    // try cannot repeat a request the peer took; never after a time-out or the size cap.
    bool NoAnswer = false;
    bool TooLarge = false; // the page went beyond MaxPageBytes and was read no further
};

class THttpSession {
public:
    explicit THttpSession(const THttpOptions& options);
    ~THttpSession();
    THttpSession(const THttpSession&) = delete;
    THttpSession& operator=(const THttpSession&) = delete;

    // Basic authentication, sent with each request while User or Password is set.
    void SetBasicAuth(const QString& user, const QString& password);
    void ClearBasicAuth();
    // HTTP/1.0 instead of HTTP/1.1 for every later request.
    void SetHttp10(bool on);
    bool Http10() const;

    THttpResponse Get(const QString& url);
    // Body goes as written; the library's default content type stands.
    THttpResponse PostText(const QString& url, const QByteArray& body);
    // multipart/form-data with the library's boundary.
    THttpResponse PostForm(const QString& url, const QList<QPair<QString, QString>>& fields);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kx
