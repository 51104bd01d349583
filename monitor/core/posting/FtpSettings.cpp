#include "monitor/core/posting/FtpSettings.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QFile>

namespace kx {

namespace {

// Longer passwords are cut when stored and when read.
constexpr qsizetype kMaxPassword = 255;

QString FtpKey() {
    return StoreKeyPath(store::FtpHostname);
}
QString Section() {
    return QLatin1String(keys::IPtoFTP);
}

// The clear password cut so that its scrambled form fits the stored length: the scrambler's
// steps depend on the whole length, so a cut scrambled value would no longer restore.
QString StorablePassword(QString password) {
    while (password.toUtf8().size() > kMaxPassword)
        password.chop(password.size() >= 2 && password.at(password.size() - 1).isLowSurrogate() ? 2 : 1);
    return password;
}

void WriteTemplate(TCustomIniFile& ini, const QStringList& lines) {
    for (qsizetype n = 0; n < lines.size(); ++n)
        ini.WriteString(Section(), QLatin1String(keys::LinePrefix) + QString::number(n), lines.at(n));
}

// An older version kept the template in a file of its own: it moves into the program ini once.
void MoveLegacyTemplate() {
    QFile file(LegacyTemplatePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QString text = DecodeTextBytes(file.readAll());
    file.close();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The whole template in one replacement of the file, before its old file goes.
    TMemIniFile ini(ProgramIniPath());
    if (!ini.SectionExists(Section())) {
        WriteTemplate(ini, lines);
        ini.UpdateFile();
    }
    QFile::remove(LegacyTemplatePath());
}

} // namespace

QStringList DesignFtpTemplate() {
    return {QStringLiteral("var MyIP = \"[IP]\";"), QStringLiteral("var LastUpdatet = \"[TIME]\";")};
}

TFtpSettings CleanFtpFields(TFtpSettings f) {
    if (f.Host.startsWith(QLatin1String("FTP://"), Qt::CaseInsensitive))
        f.Host.remove(0, 6);
    if (f.Host.endsWith(u'/'))
        f.Host.chop(1);
    if (f.Folder.startsWith(u'/'))
        f.Folder.remove(0, 1);
    if (f.Folder.endsWith(u'/'))
        f.Folder.chop(1);
    if (f.FileName.startsWith(u'/'))
        f.FileName.remove(0, 1);
    return f;
}

QString LegacyTemplatePath() {
    return ProgramPathWithExt(QStringLiteral(".web"));
}

QString LeftoverPagePath() {
    return ProgramPathWithExt(QStringLiteral(".tmp"));
}

QStringList TemplateLines() {
    QStringList lines;
    const TIniFile ini(ProgramIniPath());
    for (const QString& entry : ini.ReadSectionValues(Section()))
        lines << entry.mid(entry.indexOf(u'=') + 1);
    return lines;
}

TFtpSettings LoadFtpSettings() {
    TFtpSettings f;
    TRegistry reg;
    if (reg.OpenKey(FtpKey(), true)) {
        f.Host = StoredText(reg, store::FtpHostname);
        f.UserName = StoredText(reg, store::FtpUsername);
        f.Password = StoredText(reg, store::FtpPassword).left(kMaxPassword);
        f.Folder = StoredText(reg, store::FtpDirectory);
        f.FileName = StoredText(reg, store::FtpFilename);
        f.Active = StoredFlag(reg, store::FtpActive);
    }
    MoveLegacyTemplate();
    const TIniFile ini(ProgramIniPath());
    f.Lines = ini.SectionExists(Section()) ? TemplateLines() : DesignFtpTemplate();
    return f;
}

void SaveFtpSettings(const TFtpSettings& fields) {
    const TFtpSettings f = CleanFtpFields(fields);
    TRegistry reg;
    if (!reg.OpenKey(FtpKey(), true))
        throw ERegistryException("the FTP settings key cannot be created");
    Store(reg, store::FtpHostname, f.Host);
    Store(reg, store::FtpUsername, f.UserName);
    Store(reg, store::FtpPassword, StorablePassword(f.Password));
    Store(reg, store::FtpDirectory, f.Folder);
    Store(reg, store::FtpFilename, f.FileName);
    StoreFlag(reg, store::FtpActive, f.Active);
    reg.CloseKey();
    // The whole template in one replacement of the file: a kill leaves the old one or the new.
    TMemIniFile ini(ProgramIniPath());
    ini.EraseSection(Section());
    WriteTemplate(ini, f.Lines);
    ini.UpdateFile();
    if (f.Active)
        PostingPassUnit().ForceUpdate[ptFTP] = 1;
}

} // namespace kx
