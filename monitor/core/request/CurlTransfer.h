#pragma once
// One mail or FTP transfer through libcurl, bounded like every request of the executor (its
// connect and overall time-outs, its certificate authorities), never through a proxy, with
// certificates always verified. A call on the main thread keeps the event loop running.
// The overall time-out holds for the transfer as a whole: every Perform, every reply (the last
// one too) and the QUIT at the end, which libcurl would otherwise wait for two minutes each.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <curl/curl.h>

#include <functional>
#include <stdexcept>

namespace kx {

// Raised by the mail send; also what a transfer that cannot be set up raises.
class ETransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sets libcurl up once per process; raises when it cannot be.
void CurlGlobalInit();

// The bounds and checks every libcurl transfer of the monitor has: connect and overall time-outs,
// a fresh connection, no proxy, verified certificates (CaFile, when set, names the authorities),
// errors into ErrorText (CURL_ERROR_SIZE bytes, kept as long as the handle).
void SetBoundedTransfer(CURL* curl, int connectTimeoutMs, int timeoutMs, const QByteArray& caFile,
                        char* errorText);

// Raises ETransferError naming What when Value holds a CR or LF: it goes into one line of a
// protocol dialogue, where a line break would add a header or a command.
void RefuseLineBreaks(const QString& value, const QString& what);

struct TTransferResult {
    bool Ok = false;
    CURLcode Code = CURLE_OK;
    bool TimedOut = false; // the transfer's time ran out
    QString Refusal;       // the server's reply line that ended the transfer (4xx, 5xx); else empty
    QString Error;         // what failed; empty when Ok
};

class TCurlTransfer {
public:
    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    CURL* Handle() const { return curl_; }
    // What goes up, named in failure texts by What ("the message"); sent again by each Perform.
    void SetUpload(const QByteArray& data, const QString& what);
    // Called with each line of the dialogue: Sent for a command, else a reply line (no CR LF).
    void SetDialogue(std::function<void(bool sent, const QByteArray& line)> onLine);

    // Runs the transfer to its end, within what is left of the transfer's time.
    TTransferResult Perform();

private:
    static size_t Read(char* buffer, size_t size, size_t count, void* self);
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    void Track(bool sent, const QByteArray& line);
    QString Awaited() const;
    QString Cause(TTransferResult& r) const;

    CURL* curl_ = nullptr;
    QByteArray caFile_;
    int connectTimeoutMs_ = 0;
    int timeoutMs_ = 0;
    QElapsedTimer clock_; // from the construction: the transfer's time
    QByteArray upload_;
    QString uploadName_;
    qsizetype uploaded_ = 0;
    std::function<void(bool, const QByteArray&)> onLine_;
    char errorText_[CURL_ERROR_SIZE] = {};

    // Where one Perform stands, for the failure text (written by libcurl's callbacks).
    bool timedOut_ = false;
    qint64 timedOutAtMs_ = 0;
    bool uploadSent_ = false; // all of the upload went out after the last command
    bool inLogin_ = false;    // the lines after AUTH are credentials
    bool quitting_ = false;
    QByteArray lastCommand_; // its verb only
    QByteArray lastReply_;
    int commandsAfterError_ = 0; // commands sent after libcurl's first complaint
};

} // namespace kx
