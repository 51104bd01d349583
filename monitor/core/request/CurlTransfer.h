#pragma once
// One mail or FTP transfer through libcurl, bounded like every request of the executor (its
// connect and overall time-outs, its certificate authorities), never through a proxy, with
// certificates always verified. A call on the main thread keeps the event loop running.

#include <QByteArray>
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
    long ResponseCode = 0; // the server's last reply code
    QString Error;         // what failed; empty when Ok
};

class TCurlTransfer {
public:
    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    CURL* Handle() const { return curl_; }
    // What goes up (the message, the page); sent again by each Perform.
    void SetUpload(const QByteArray& data);
    // Called with each line of the dialogue: Sent for a command, else a reply line (no CR LF).
    void SetDialogue(std::function<void(bool sent, const QByteArray& line)> onLine);

    // Runs the transfer to its end.
    TTransferResult Perform();

private:
    static size_t Read(char* buffer, size_t size, size_t count, void* self);
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* self);

    CURL* curl_ = nullptr;
    QByteArray caFile_;
    QByteArray upload_;
    qsizetype uploaded_ = 0;
    std::function<void(bool, const QByteArray&)> onLine_;
    char errorText_[CURL_ERROR_SIZE] = {};
};

} // namespace kx
