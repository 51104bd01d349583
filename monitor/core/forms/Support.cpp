#include "monitor/core/forms/Support.h"

#include "common/InstallSettings.h"
#include "common/Secret.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/RunCaptured.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/forms/MakerLinks.h"
#include "monitor/core/forms/NewRouter.h"
#include "monitor/core/forms/WinIPCONFIG.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <exception>

namespace kx {

namespace frmSupport {
State& Unit() {
    return TUnitState<State>::Get();
}
} // namespace frmSupport

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr qint64 kMaxPageBytes = 1024 * 1024;

std::string Text(const QString& s) {
    return s.toStdString();
}

bool Digits(const QString& s) {
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The scrambler key of the passwords under a subkey of the product key (its first name; empty
// for the product key itself): router and scripts, the mail, or a posting service.
QString PasswordKey(const QString& topKey) {
    if (topKey.isEmpty() || topKey.startsWith(QLatin1String(keys::ScriptPrefix), Qt::CaseInsensitive))
        return QString::fromLatin1(settings::ProfileKey);
    if (topKey.compare(QLatin1String(keys::SMTP), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(settings::MailKey);
    return QString::fromLatin1(settings::ServiceKey);
}

// A router address in the older "user:password@host" form, which the program still reads: its
// credentials as a whole (up to the "@" the one URL rule finds) and as the program splits them.
void AddAddressSecrets(const QString& address, QList<TSecret>& secrets) {
    const qsizetype at = UrlCredentialsEnd(address);
    if (at < 0)
        return;
    const CombinedLanIP parts = SplitCombinedLanIP(address);
    secrets << TSecret(address.left(at)) << TSecret(parts.Username) << TSecret(parts.Password);
}

void AddStoredSecrets(TRegistry& reg, const QString& path, const QString& topKey, QList<TSecret>& secrets) {
    if (!reg.OpenKeyReadOnly(path))
        return;
    const QString lanIP = StoreName(store::RouterAccess.Address);
    for (const QString& name : reg.GetValueNames()) {
        if (reg.GetDataType(name) != RegDataType::String)
            continue;
        const QString value = reg.ReadString(name);
        if (IsPasswordValueName(name))
            secrets << TSecret(ScrambleText(value, 0, PasswordKey(topKey)));
        else if (IsSecretValueName(name))
            secrets << TSecret(value);
        else if (topKey.isEmpty() &&
                 (name.compare(lanIP, Qt::CaseInsensitive) == 0 ||
                  name.compare(lanIP + QLatin1String("_backup"), Qt::CaseInsensitive) == 0))
            AddAddressSecrets(value, secrets);
    }
    const QStringList subKeys = reg.GetKeyNames();
    for (const QString& sub : subKeys)
        AddStoredSecrets(reg, path + u'\\' + sub, topKey.isEmpty() ? sub : topKey, secrets);
}

// Every secret of the store as the program reads it.
QList<TSecret> StoredSecrets() {
    QList<TSecret> secrets;
    TRegistry reg;
    AddStoredSecrets(reg, QString::fromLatin1(ProductKey), QString(), secrets);
    return secrets;
}

QString Heading(const QString& title, qsizetype underline) {
    return title + kCrLf + QString(underline, u'=') + kCrLf;
}

// The report without its leading note: what the mail and support.txt share.
QString ReportText(const TSupportReport& r) {
    const QString gap = kCrLf + kCrLf;
    return r.System + gap + r.Registry + gap + r.Router + r.OnlinePage + r.OfflinePage + gap + r.IpConfig;
}

} // namespace

bool CaseIdValid(const QString& id, int currentYear) {
    static const QString kMonths = QStringLiteral("abcdefghiklm");
    static const QString kCheckLetters = QStringLiteral("abcdefghik");
    if (id.size() != 12 || !Digits(id.left(4)) || !Digits(id.mid(5, 6)))
        return false;
    const int year = id.left(4).toInt();
    if (year < currentYear - 1 || year > currentYear + 1)
        return false;
    // Only ASCII letters: some other letters lower-case to one of them.
    if (id.at(4).unicode() > 0x7f || id.at(11).unicode() > 0x7f)
        return false;
    const qsizetype month = kMonths.indexOf(id.at(4).toLower());
    if (month < 0)
        return false;
    const QString digits =
        id.left(4) + QStringLiteral("%1").arg(month + 1, 2, 10, QLatin1Char('0')) + id.mid(5, 6);
    int total = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        total += (digits.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    const int check = (10 - total % 10) % 10;
    return id.at(11).toLower() == kCheckLetters.at(check);
}

bool CaseIdValid(const QString& caseId) {
    return CaseIdValid(caseId, QDate::currentDate().year());
}

QString GetWindowsVersionName() {
    const QString product = QSysInfo::prettyProductName();
    const QString kernel = QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
    if (product.isEmpty() || product == QLatin1String("unknown"))
        return kernel.trimmed().isEmpty() ? QStringLiteral("Linux (unbekannte Version)") : kernel.trimmed();
    return product + QStringLiteral(", ") + kernel.trimmed();
}

QString GetSystemLanguageName(const QLocale& locale) {
    QString language = locale.nativeLanguageName();
    QString territory = locale.nativeTerritoryName();
    if (language.isEmpty()) {
        language = QLocale::languageToString(locale.language());
        territory = locale.territory() == QLocale::AnyTerritory
                        ? QString()
                        : QLocale::territoryToString(locale.territory());
    }
    if (!territory.isEmpty())
        language += QStringLiteral(" (") + territory + u')';
    return language.left(49);
}

QString SystemBlock() {
    return Heading(QStringLiteral("SYSTEM"), 6) + QStringLiteral("Betriebssystem: ") +
           GetWindowsVersionName() + kCrLf + QStringLiteral("Sprache: ") + GetSystemLanguageName() + kCrLf +
           QStringLiteral("Quorvex: Version") + GetVersion() + kCrLf;
}

void AppendRegistryBlock(QString& block, const QList<TSecret>& secrets) {
    block += Heading(QStringLiteral("REGISTRY"), 8);
    TRegistry reg;
    const QStringList names =
        reg.OpenKeyReadOnly(QString::fromLatin1(ProductKey)) ? reg.GetValueNames() : QStringList();
    if (names.isEmpty()) {
        block += QStringLiteral("Keine Werte vorhanden!") + kCrLf;
        return;
    }
    for (const QString& name : names) {
        QString value;
        switch (reg.GetDataType(name)) {
        case RegDataType::String:
            value = reg.ReadString(name);
            break;
        case RegDataType::Integer:
            value = QString::number(reg.ReadInteger(name));
            break;
        case RegDataType::Binary:
        case RegDataType::Unknown:
            block += name + QStringLiteral("= ~unbekanntes Datenformat~") + kCrLf;
            continue;
        }
        if (IsSecretValueName(name) && !value.isEmpty())
            value = QStringLiteral("######");
        block += name + u'=' + MaskSecrets(value, secrets) + kCrLf;
    }
}

QString RouterBlock(const QList<TSecret>& secrets) {
    const QString path = ProgramIniPath();
    const QString file = QFileInfo(path).fileName().toUpper();
    QString block = Heading(file, file.size());
    try {
        const TIniFile ini(path);
        const QString section = QString::fromLatin1(keys::Router);
        const QStringList keys = ini.ReadSection(section);
        if (keys.isEmpty())
            block += QStringLiteral("Datei ist leer!") + kCrLf;
        for (const QString& key : keys)
            block += key + u'=' + MaskSecrets(ini.ReadString(section, key, QString()), secrets) + kCrLf;
    } catch (const std::exception&) {
        block += QStringLiteral("Fehler") + kCrLf;
    }
    return block;
}

QString PageBlock(const QString& path, const QList<TSecret>& secrets) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = DecodeTextBytes(file.read(kMaxPageBytes));
    if (text.isEmpty())
        return {};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = MaskSecrets(text, secrets).split(breaks);
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines.join(kCrLf) + kCrLf + kCrLf + kCrLf;
}

QString IpConfigBlock(const QList<TSecret>& secrets) {
    QString block = Heading(QStringLiteral("IPCONFIG"), 7);
    const QString program = IpConfigProgram();
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return block + QStringLiteral("Datei nicht gefunden!") + kCrLf;
    try {
        QStringList lines;
        RunCaptured(ProgramFolder(), program, {QStringLiteral("/all")}, lines);
        if (lines.isEmpty())
            return block + QStringLiteral("Keine Rückmeldung!") + kCrLf;
        return block + MaskSecrets(lines.join(kCrLf), secrets) + kCrLf;
    } catch (const std::exception&) {
        return block + QStringLiteral("Fehler!") + kCrLf;
    }
}

TSupportReport BuildSupportReport(std::exception_ptr& error) {
    TSupportReport r;
    r.System = SystemBlock();
    QList<TSecret> secrets;
    try {
        // Without the secrets nothing else is shown.
        secrets = StoredSecrets();
        AppendRegistryBlock(r.Registry, secrets);
    } catch (...) {
        error = std::current_exception();
        return r;
    }
    r.Router = RouterBlock(secrets);
    r.OnlinePage = PageBlock(OnlineDumpPath(), secrets);
    r.OfflinePage = PageBlock(OfflineDumpPath(), secrets);
    r.IpConfig = IpConfigBlock(secrets);
    return r;
}

QString SupportSubject(const QString& caseId) {
    return QStringLiteral("Support (Case: ") + caseId.toUpper() + u')';
}

QString SupportMailBody(const TSupportReport& report) {
    return kCrLf + kCrLf + Language().Mail_SupportDoNotChange + kCrLf + ReportText(report);
}

QString SupportFileText(const TSupportReport& report) {
    return ReportText(report) + kCrLf;
}

QString SupportFilePath() {
    return DataFolder() + QStringLiteral("support.txt");
}

QString SupportEventLog(const QString& routerAddress, const QString& port) {
    if (RouterIsStatusProxy())
        return SaveRemoteLog(false, routerAddress, port);
    const QString local = EventLogPath();
    return QFileInfo::exists(local) ? local : QString();
}

void SendMapiMail(const TMailData& mail) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        throw ESupportError("Cannot hand the mail to the mail program: xdg-email is not installed");
    QStringList arguments{QStringLiteral("--utf8")};
    // xdg-email makes one mail link of everything, with every special character as %XX.
    qsizetype linkBytes = QByteArray("mailto:").size();
    const auto add = [&](const char* option, const QString& value) {
        arguments << QLatin1String(option) << value;
        linkBytes += qsizetype(std::strlen(option)) + QUrl::toPercentEncoding(value).size();
    };
    if (!mail.Subject.isEmpty())
        add("--subject", mail.Subject);
    if (!mail.Body.isEmpty()) {
        // xdg-email turns every LF into CR LF itself: a CR of ours would double each break.
        QString body = mail.Body;
        body.replace(kCrLf, QStringLiteral("\n")).replace(u'\r', u'\n');
        add("--body", body);
    }
    for (const QString& attachment : mail.Attachments) {
        if (attachment.isEmpty())
            break;
        add("--attach", attachment);
    }
    if (!mail.To.isEmpty()) {
        arguments << mail.To;
        linkBytes += QUrl::toPercentEncoding(mail.To).size();
    }
    if (linkBytes > frmSupport::kMaxMailLinkBytes)
        throw ESupportError(
            Text(QStringLiteral("Cannot hand the mail to the mail program: it is %1 bytes "
                                "long as a mail link, more than the %2 its command line holds")
                     .arg(linkBytes)
                     .arg(frmSupport::kMaxMailLinkBytes)));

    // Owned by the application while the mail program still holds it open after the wait.
    auto* process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    bool failedToStart = false;
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(frmSupport::Unit().MailWaitMs);
    process->start();
    if (!failedToStart && process->state() != QProcess::NotRunning)
        loop.exec();

    if (process->state() != QProcess::NotRunning && !failedToStart) {
        process->setParent(QCoreApplication::instance());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return;
    }
    const QString reason = failedToStart ? process->errorString()
                           : process->exitStatus() != QProcess::NormalExit
                               ? QStringLiteral("it crashed")
                               : QStringLiteral("it ended with exit code %1").arg(process->exitCode());
    const bool handedOver =
        !failedToStart && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    if (!handedOver)
        throw ESupportError(
            Text(QStringLiteral("Cannot hand the mail to the mail program: %1 %2").arg(program, reason)));
}

void SendSupportReport(const QString& caseId, const QString& routerAddress, const QString& port) {
    std::exception_ptr error;
    const TSupportReport report = BuildSupportReport(error);
    const QString eventLog = SupportEventLog(routerAddress, port);
    TMailData mail;
    // No real support address: the user fills in the recipient.
    mail.To = RealContact(settings::SupportMailAddress);
    mail.Subject = SupportSubject(caseId);
    mail.Body = SupportMailBody(report);
    if (!eventLog.isEmpty())
        mail.Attachments << eventLog;
    try {
        SendMapiMail(mail);
    } catch (const std::exception&) {
        const QString path = SupportFilePath();
        const QString written = WriteNewFile(path, SupportFileText(report).toUtf8());
        const LanguageTable& t = Language();
        UserInterface().MessageDlg(t.Msg_SupportErrorBeforeCase + QStringLiteral(" \"") + mail.Subject +
                                       QStringLiteral(" \"") + kCrLf + kCrLf + t.Msg_SupportErrorBeforeFiles +
                                       kCrLf + eventLog + kCrLf + path,
                                   TMsgDlgType::Error, TMsgDlgButtons::OK);
        if (!written.isEmpty())
            throw ESupportError(Text(QStringLiteral("Cannot write %1: %2").arg(path, written)));
    }
    if (error)
        std::rethrow_exception(error);
}

void SendSupportReport(const QString& caseId) {
    frmSettings::State& s = frmSettings::Unit();
    if (s.Window.View && s.Window.View->SettingsVisible())
        frmSettings::CollectControls();
    SendSupportReport(caseId, s.Window.Fields.RouterAddress.Text, s.Window.Fields.RouterPort.Text);
}

} // namespace kx
