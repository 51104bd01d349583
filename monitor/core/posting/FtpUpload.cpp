#include "monitor/core/posting/FtpUpload.h"

#include "common/LanguageText.h"
#include "common/Secret.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/request/CurlTransfer.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/settings/SettingsState.h"

#include <QFile>
#include <QUrl>

namespace kx {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// After the login, the one failure that passive may mend: an active data connection that could
// not be opened (PORT refused, the server never connected back, or told so with 425). Anything
// the server refused for good stays refused.
bool DataConnectionFailed(const TTransferResult& r) {
    return r.Code == CURLE_FTP_PORT_FAILED || r.Code == CURLE_FTP_ACCEPT_FAILED ||
           r.Code == CURLE_FTP_ACCEPT_TIMEOUT || r.Refusal.startsWith(QLatin1String("425"));
}

struct TFtpTarget {
    QByteArray Url;
    bool Secure = false;
};

TFtpTarget TargetOf(const TFtpSettings& f) {
    TFtpTarget t;
    QString host = f.Host.trimmed();
    if (host.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive)) {
        t.Secure = true;
        host.remove(0, 7);
    }
    const QUrl probe(QStringLiteral("ftp://") + host, QUrl::StrictMode);
    if (host.isEmpty() || !probe.isValid() || probe.host().isEmpty() || !probe.path().isEmpty() ||
        !probe.userInfo().isEmpty() || probe.hasQuery() || probe.hasFragment())
        throw ETransferError(QStringLiteral("FTP: \"%1\" is no server name").arg(f.Host).toStdString());
    if (f.FileName.isEmpty())
        throw ETransferError("FTP: no file name is given");
    // The server path goes as one STOR argument; a leading "%2F" makes it start at the root.
    const QByteArray path = f.Folder.isEmpty() ? "/%2F" + QUrl::toPercentEncoding(f.FileName)
                                               : '/' + QUrl::toPercentEncoding(f.Folder, "/") + '/' +
                                                     QUrl::toPercentEncoding(f.FileName);
    t.Url = "ftp://" + probe.authority(QUrl::FullyEncoded).toUtf8() + path;
    return t;
}

} // namespace

QStringList FtpPageLines(const QStringList& templ, const QString& ip, const QDateTime& now) {
    const QString time = now.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    QStringList page;
    for (QString line : templ)
        page << line.replace(QStringLiteral("[IP]"), ip, Qt::CaseInsensitive)
                    .replace(QStringLiteral("[TIME]"), time, Qt::CaseInsensitive);
    return page;
}

bool UploadFtpPage(const TFtpSettings& f, const QStringList& pageLines, bool pauseOnErrors, QString& log) {
    log += kLineBreak + kLineBreak + QStringLiteral("FTP-Log:") + kLineBreak + QStringLiteral("--------") +
           kLineBreak + kLineBreak;
    const QList<TSecret> secrets{TSecret(f.Password)};
    const auto failed = [&](const QString& text) {
        log += MaskSecrets(text, secrets) + kLineBreak + kLineBreak;
        return false;
    };
    TFtpTarget target;
    try {
        RefuseLineBreaks(f.Host, QStringLiteral("FTP: the server name"));
        RefuseLineBreaks(f.UserName, QStringLiteral("FTP: the user name"));
        RefuseLineBreaks(f.Password, QStringLiteral("FTP: the password"));
        RefuseLineBreaks(f.Folder, QStringLiteral("FTP: the folder"));
        RefuseLineBreaks(f.FileName, QStringLiteral("FTP: the file name"));
        target = TargetOf(f);
    } catch (const ETransferError& e) {
        return failed(QString::fromStdString(e.what()));
    }

    QByteArray page;
    for (const QString& line : pageLines)
        page += line.toUtf8() + "\r\n";
    const QByteArray user = f.UserName.toUtf8();
    const QByteArray password = f.Password.toUtf8();
    TCurlTransfer t;
    CURL* c = t.Handle();
    curl_easy_setopt(c, CURLOPT_URL, target.Url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(RequestExecutorUnit().ConnectTimeoutMs));
    if (target.Secure) {
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    }
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    t.SetUpload(page, QStringLiteral("the page"));
    bool loggedIn = false;
    t.SetDialogue([&loggedIn](bool sent, const QByteArray& line) {
        if (!sent && (line.startsWith("230") || line.startsWith("202")))
            loggedIn = true;
    });

    // This libcurl's active data connection under TLS stores empty files, so FTPS is passive.
    curl_easy_setopt(c, CURLOPT_FTPPORT, target.Secure ? nullptr : "-");
    TTransferResult r = t.Perform();
    if (!r.Ok && loggedIn && !target.Secure && !r.TimedOut && DataConnectionFailed(r)) {
        const QString active = r.Error;
        curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr);
        loggedIn = false;
        r = t.Perform();
        if (!r.Ok)
            r.Error = QStringLiteral("%1 (active: %2)").arg(r.Error, active);
    }
    if (!loggedIn)
        return failed(QStringLiteral("FTP: connecting or logging in to %1 failed: %2").arg(f.Host, r.Error));

    log += PickLanguageText(QStringLiteral("Upload to: "), QStringLiteral("Upload nach: ")) + f.Host + u'/' +
           f.Folder + u'/' + f.FileName + kLineBreak;
    if (!r.Ok) {
        const QString message = Language().Msg_FTPCouldNotUpload;
        log += message + kLineBreak + MaskSecrets(QStringLiteral("FTP: ") + r.Error, secrets) + kLineBreak;
        if (pauseOnErrors)
            UserInterface().MessageDlg(message, TMsgDlgType::Error, TMsgDlgButtons::OK);
    }
    log += kLineBreak;
    return r.Ok;
}

bool frmFTP::UploadIpPage(const QString& ftpUploadIp, bool pauseOnErrors, QString& log) {
    const TFtpSettings fields = LoadFtpSettings();
    const QStringList page = FtpPageLines(TemplateLines(), ftpUploadIp, QDateTime::currentDateTime());
    QFile::remove(LeftoverPagePath());
    log = QStringLiteral("FTP-Upload:") + kLineBreak + QStringLiteral("===========");
    for (const QString& line : page)
        log += kLineBreak + line;
    return UploadFtpPage(CleanFtpFields(fields), page, pauseOnErrors, log);
}

} // namespace kx
