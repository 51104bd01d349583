#pragma once
// The FTP page upload's settings: the server, the account, the target folder and file name, kept
// in the FTP subkey, and the page template, kept in the section IPtoFTP of the program ini. The
// FTP dialog (monitor/core/forms/FTP.h) edits them; the upload (FtpUpload.h) reads them.

#include <QString>
#include <QStringList>

namespace kx {

struct TFtpSettings {
    QString Host; // "host", "host:port"; "ftps://host" for a TLS connection
    QString UserName, Password;
    QString Folder, FileName;
    QStringList Lines; // the page template; [IP] and [TIME] mark the IP and the upload time
    bool Active = false;

    bool operator==(const TFtpSettings&) const = default;
};

// The template a new installation starts with.
QStringList DesignFtpTemplate();

// The fields as Save stores them: no leading "FTP://" (any case) and one trailing "/" less on
// the host, one leading and one trailing "/" less on the folder, one leading "/" less on the
// file name.
TFtpSettings CleanFtpFields(TFtpSettings fields);

// The template file of older versions (the program's name with the extension "web"), moved into
// the program ini once, and the leftover page file of older versions ("tmp").
QString LegacyTemplatePath();
QString LeftoverPagePath();

// The values of the section IPtoFTP in file order; empty when there is no section.
QStringList TemplateLines();
// The stored settings and template (the design template when there is none); moves a legacy
// template file into the program ini first.
TFtpSettings LoadFtpSettings();
// Save: the cleaned fields and the template (an empty one erases the section); arms the target
// when it is active.
void SaveFtpSettings(const TFtpSettings& fields);

} // namespace kx
