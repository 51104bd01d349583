#pragma once
// The support report: the case-ID check, the report's blocks (system, the product key's values,
// the router section, the two saved detection pages, the IP configuration, each with every
// secret masked), the hand-over of the mail to the desktop's mail program (xdg-email) and
// support.txt with its message when that fails. Main thread only.

#include "common/Secret.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <exception>
#include <stdexcept>

namespace kx {

// The mail could not be handed to the mail program, or support.txt could not be written.
class ESupportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace frmSupport {

struct State {
    // How long the hand-over waits for xdg-email; one still running then holds the mail open in
    // the mail program and counts as handed over.
    int MailWaitMs = 15000;
};
State& Unit();

// The longest command line xdg-email can still turn into one mail link (a single argument of
// the system's command line holds 128 KiB).
inline constexpr qsizetype kMaxMailLinkBytes = 120 * 1024;

} // namespace frmSupport

// The case ID of the support hotline: 4 digits of a year from CurrentYear - 1 to CurrentYear + 1,
// a month letter (A to M without J, either case), 6 digits and the check letter of the twelve
// digits year, month and number (their EAN-13 check digit as one of "abcdefghik", either case).
bool CaseIdValid(const QString& caseId, int currentYear);
// The same against the year of the local date.
bool CaseIdValid(const QString& caseId);

// What the dialog's controls hold.
struct TSupportFields {
    QString CaseId;
    bool operator==(const TSupportFields&) const = default;
};

// The running system: distribution and kernel.
QString GetWindowsVersionName();
// The locale's language as that language names itself, at most 49 characters.
QString GetSystemLanguageName(const QLocale& locale = QLocale::system());

// The blocks of the report, each line ended by CR LF.
struct TSupportReport {
    QString System;
    QString Registry;
    QString Router;
    QString OnlinePage;
    QString OfflinePage;
    QString IpConfig;
};
// Every block but System shows what it copies through MaskSecrets with Secrets.
QString SystemBlock();
// Appends the product key's values to Block; raises where the store cannot be read, leaving what
// was appended so far.
void AppendRegistryBlock(QString& block, const QList<TSecret>& secrets);
QString RouterBlock(const QList<TSecret>& secrets);
// A saved page: each of its lines, then an empty line; empty when the file is missing or empty.
QString PageBlock(const QString& path, const QList<TSecret>& secrets);
QString IpConfigBlock(const QList<TSecret>& secrets);
// All blocks in the report's order, masked with every secret of the store: each password
// unscrambled, the router's user names and the credentials of the router address in its older
// "user:password@host" form. An error of the product key ends the report where it stands; Error
// then tells what failed and the blocks after it are empty.
TSupportReport BuildSupportReport(std::exception_ptr& error);

QString SupportSubject(const QString& caseId);
QString SupportMailBody(const TSupportReport& report);
// What support.txt holds.
QString SupportFileText(const TSupportReport& report);
QString SupportFilePath();

// The event log to attach: while the router address is another copy's status proxy, that copy's
// log fetched and saved beside the program (raises when it cannot be fetched); else eventlog.txt
// when it exists; else none (empty).
QString SupportEventLog(const QString& routerAddress, const QString& port);

struct TMailData {
    QString To;
    QString Subject;
    QString Body;
    QStringList Attachments;
};
// Hands the mail to the desktop's mail program, which shows it for the user to send. Raises
// ESupportError when there is no xdg-email, it fails, or the mail is too long for its command line.
void SendMapiMail(const TMailData& mail);

// Send Report: builds the report, finds the event log, hands the mail over, and writes
// support.txt and tells the user how to send it by hand when the hand-over fails. RouterAddress
// and Port are the settings window's fields.
void SendSupportReport(const QString& caseId, const QString& routerAddress, const QString& port);
// The same with the settings window's router address and port as the user sees them.
void SendSupportReport(const QString& caseId);

} // namespace kx
