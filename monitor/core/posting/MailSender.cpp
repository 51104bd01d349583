#include "monitor/core/posting/MailSender.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"
#include "common/Secret.h"
#include "monitor/core/request/CurlTransfer.h"
#include "monitor/core/settings/SettingsState.h"

#include <QLocale>
#include <QMutexLocker>
#include <QUrl>
#include <QUuid>

#include <cstring>

namespace kx {

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
// Header lines are folded before this width where they have room for it.
constexpr qsizetype kHeaderWidth = 78;
// Bytes of UTF-8 text in one encoded word (its base64 stays within 75 characters).
constexpr qsizetype kEncodedWordBytes = 45;
// Header lines may not pass 998 characters; a plain text that might is encoded instead.
constexpr qsizetype kMaxPlainHeaderText = 900;
// Counts the lines already in the caller's log too, not just those of one send.
constexpr int kMaxStatusLines = 200;

// Takes the text by value, because QString::replace works in place and the caller's fields must
// keep their placeholder.
QString ReplaceIp(QString text, const QString& wanIP) {
    return text.replace(QStringLiteral("[ip]"), wanIP, Qt::CaseInsensitive);
}

// Control characters fail the test as well, so a tab in a name or subject leads to encoded words
// and not to a raw header byte. An empty text passes.
bool PlainAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// RFC 2047 words of at most kEncodedWordBytes bytes each, never splitting a character.
QByteArray EncodedWords(const QString& text) {
    QByteArray out, chunk;
    // Closes the current word. 45 bytes become 60 base64 characters, and with the 10 before and 2
    // after them the word is 72 long. An empty chunk adds nothing, so the final call after the
    // loop cannot leave an empty word.
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one unit of two QChars, since half a pair has no UTF-8 form
        // of its own.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        // Tested before appending: with 44 bytes gathered, a two-byte character would make 46, so
        // the word is closed at 44 and the character opens the next one.
        if (chunk.size() + bytes.size() > kEncodedWordBytes)
            flush();
        chunk += bytes;
        i += n - 1;
    }
    flush();
    return out;
}

// Plain ASCII as it is; anything else, or a text too long for one header line, as encoded words.
QByteArray HeaderText(const QString& text) {
    // The length limit matters because HeaderLine folds only at blanks. A long text without blanks
    // would stay on one line, while encoded words bring blanks with them.
    return PlainAscii(text) && text.size() <= kMaxPlainHeaderText ? text.toLatin1() : EncodedWords(text);
}

// A display name stands next to address syntax, so a comma or bracket in it would be read as
// structure. Such names go into quotes, plain ones stay bare, and names outside ASCII become
// encoded words, which must not be quoted.
QByteArray DisplayName(const QString& name) {
    if (!PlainAscii(name))
        return EncodedWords(name);
    static const QString kSpecials = QStringLiteral("()<>@,;:\\\".[]");
    for (const QChar c : name) {
        if (kSpecials.contains(c)) {
            QString quoted = name;
            // Backslashes are doubled first. In the other order the backslash just put before a
            // quote would be doubled too, and the quote would end the name early.
            quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            return '"' + quoted.toLatin1() + '"';
        }
    }
    return name.toLatin1();
}

// The ", " between entries also gives HeaderLine a blank to fold at. An empty list gives an empty
// value, which is why BuildNotificationMail tests the list before writing the header.
QByteArray AddressListHeader(const QList<TMailAddress>& list) {
    QByteArray out;
    for (const TMailAddress& a : list) {
        if (!out.isEmpty())
            out += ", ";
        out += a.Name.isEmpty() ? a.Address.toUtf8() : DisplayName(a.Name) + " <" + a.Address.toUtf8() + '>';
    }
    return out;
}

// "Name: value" ended by CR LF, folded at blanks to stay within kHeaderWidth where it can.
QByteArray HeaderLine(const char* name, const QByteArray& value) {
    QByteArray out = QByteArray(name) + ':';
    qsizetype width = out.size();
    for (const QByteArray& word : value.split(' ')) {
        if (width + 1 + word.size() > kHeaderWidth && width > qsizetype(std::strlen(name)) + 1) {
            out += kCrLf;
            width = 0;
        }
        // The blank before the word doubles as the leading blank that marks a continuation line
        // after a fold, so unfolding gives back the original value.
        out += ' ' + word;
        width += 1 + word.size();
    }
    return out + kCrLf;
}

// Quoted-printable of text whose lines end in CR LF; no encoded line is longer than 76.
QByteArray QuotedPrintable(const QByteArray& text) {
    QByteArray out;
    for (const QByteArray& line : text.split('\n')) {
        QByteArray body = line;
        // Takes off the carriage return that the split at the line feed left behind. It would
        // otherwise be encoded as =0D, and the line end is written anew below.
        if (body.endsWith('\r'))
            body.chop(1);
        qsizetype column = 0;
        for (qsizetype i = 0; i < body.size(); ++i) {
            const auto c = static_cast<unsigned char>(body.at(i));
            const bool last = i == body.size() - 1;
            QByteArray piece;
            // A blank or tab may stay plain only inside a line, because mail servers may strip it
            // at the end. "=" is the escape sign and becomes =3D, and each byte of a UTF-8
            // character is escaped singly, so "ü" becomes =C3=BC.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, static_cast<char>(c));
            else
                piece = '=' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
            // Column 75 is the last one for text, as the soft break's "=" needs the 76th. A
            // three-character escape at column 73 would reach 76, so it moves whole to the next
            // line and is never cut in two.
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += piece.size();
        }
        out += kCrLf;
    }
    out.chop(kCrLf.size()); // the split gave one line more than the text ends
    return out;
}

// The C locale keeps day and month names English, as mail dates require. The sign comes from the
// whole offset and not from its hours: -210 minutes gives -0330, and -30 gives -0030, where the
// hours alone would be 0 and lose the sign.
QString DateHeader(const QDateTime& date) {
    const int offset = date.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) +
           (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1%2")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

// Only the bare addresses, for the envelope. Duplicates stay, so an address in both To and CC
// appears twice among the recipients.
QStringList Addresses(const QList<TMailAddress>& list) {
    QStringList out;
    for (const TMailAddress& a : list)
        out << a.Address;
    return out;
}

// The commands whose lines the status log shows; the lines of a login never are.
QString ShownCommand(const QByteArray& line) {
    static const char* const kShown[] = {"EHLO", "HELO", "STARTTLS", "MAIL", "RCPT", "DATA", "QUIT", "RSET"};
    // The verb is what stands before the first blank, compared in upper case. Lines with a verb
    // outside the table, such as the base64 answers of a login, give an empty text, which
    // SendNotificationMail leaves out of its log.
    const qsizetype blank = line.indexOf(' ');
    const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
    if (verb == "AUTH") {
        // "AUTH LOGIN", without an initial response.
        const qsizetype second = line.indexOf(' ', blank + 1);
        return QString::fromLatin1(second < 0 ? line : line.left(second));
    }
    for (const char* shown : kShown)
        if (verb == shown)
            return QString::fromUtf8(line);
    return {};
}

} // namespace

// Works in two steps: the first loop cuts the text into entries, the second reads name and address
// out of each. Addresses are not checked for form here, and an entry without angle brackets is
// taken whole as the address.
QList<TMailAddress> ParseAddressList(const QString& text) {
    QList<TMailAddress> list;
    QStringList entries;
    QString entry;
    bool quoted = false, angle = false;
    for (const QChar c : text) {
        if (c == u'"' && !angle)
            quoted = !quoted;
        else if (c == u'<' && !quoted)
            angle = true;
        else if (c == u'>' && !quoted)
            angle = false;
        // A separator counts only outside quotes and angle brackets, so the comma in "Sales, East"
        // stays part of the name. A quote that is never closed keeps the rest of the text in one
        // entry.
        if ((c == u',' || c == u';') && !quoted && !angle) {
            entries << entry;
            entry.clear();
        } else {
            entry += c;
        }
    }
    entries << entry;
    for (const QString& e : entries) {
        const QString item = e.trimmed();
        // Doubled or trailing separators give empty entries. Dropping them lets an empty field
        // return an empty list, which the callers test for.
        if (item.isEmpty())
            continue;
        // The last pair of brackets is used, so a "<" inside a quoted name stays in the name.
        const qsizetype open = item.lastIndexOf(u'<');
        const qsizetype close = item.lastIndexOf(u'>');
        TMailAddress a;
        if (open >= 0 && close > open) {
            a.Address = item.mid(open + 1, close - open - 1).trimmed();
            a.Name = item.left(open).trimmed();
            // The size test keeps a name that is a single quote character from counting as both
            // its opening and its closing quote.
            if (a.Name.size() >= 2 && a.Name.startsWith(u'"') && a.Name.endsWith(u'"'))
                a.Name =
                    a.Name.mid(1, a.Name.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
        } else {
            a.Address = item;
        }
        list << a;
    }
    return list;
}

// The body lines go in as they stand, each followed by a line break tag, so tags the user typed
// act as HTML. The "[ip]" placeholders stay in; BuildNotificationMail fills them line by line
// afterwards.
QStringList NotificationPage(const QString& subject, const QStringList& bodyLines, const QString& brand) {
    const QString font = QStringLiteral("\tfont-family:Arial,Helvetica,Geneva,Sans Serif;");
    QStringList page{QStringLiteral("<html>"), QStringLiteral("<head>"),
                     QStringLiteral("<title>") + subject + QStringLiteral("</title>")};
    page << QStringLiteral("<STYLE>");
    page << QStringLiteral("td.text") << QStringLiteral("{") << font << QStringLiteral("\tfont-size:12pt;")
         << QStringLiteral("\tcolor:#000000;") << QStringLiteral("\ttext-decoration:none;")
         << QStringLiteral("}");
    page << QStringLiteral("td.info") << QStringLiteral("{") << font << QStringLiteral("\tfont-size:8pt;")
         << QStringLiteral("\tcolor:#000000;") << QStringLiteral("\ttext-decoration:none;")
         << QStringLiteral("}");
    page << QStringLiteral("a") << QStringLiteral("{") << font << QStringLiteral("\tfont-size:12pt;")
         << QStringLiteral("\tfont-weight:bold;") << QStringLiteral("\tcolor:#000000;")
         << QStringLiteral("\ttext-decoration:none;") << QStringLiteral("}");
    page << QStringLiteral("a:hover") << QStringLiteral("{") << QStringLiteral("\tcolor:#000055;")
         << QStringLiteral("}");
    page << QStringLiteral("a:visited") << QStringLiteral("{") << QStringLiteral("\tcolor:#000000;")
         << QStringLiteral("}");
    page << QStringLiteral("a:visited:hover") << QStringLiteral("{") << QStringLiteral("\tcolor:#000055;")
         << QStringLiteral("}");
    page << QStringLiteral("</STYLE>");
    page << QStringLiteral("</head>") << QStringLiteral("<body bgcolor=\"#FFFFFF\">")
         << QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\" width=\"100%\">")
         << QStringLiteral("<tr height=\"250\"><td valign=top class=\"text\"><font "
                           "face=\"Arial,Helvetica,Geneva,Sans Serif;\">");
    for (const QString& line : bodyLines)
        page << line + QStringLiteral("<br>");
    page << QStringLiteral("</font></td></tr><tr><td valign=top>")
         << QStringLiteral("&nbsp;<br>&nbsp;<br><a href=\"%1\"><img src=\"%2\" border=\"0\"></a>")
                .arg(QLatin1String(settings::MakerWebSite), QLatin1String(settings::MakerBannerImage))
         << QStringLiteral("</td></tr><tr><td valign=top class=\"info\"><font "
                           "face=\"Arial,Helvetica,Geneva,Sans Serif;\">");
    page << PickLanguageText(QStringLiteral("Created with ") + brand + QStringLiteral("-Monitor.") +
                                 QLatin1String(settings::MakerNoticeEnglish),
                             QStringLiteral("Erstellt mit ") + brand + QStringLiteral("-Monitor.") +
                                 QLatin1String(settings::MakerNoticeGerman));
    page << QStringLiteral("</font></td></tr></table>") << QStringLiteral("</body></html>");
    return page;
}

// The part after the last "@" becomes the domain of the message id. Without an "@", or with
// nothing after it, "localhost" stands in, so the id keeps its left@right form. The UUID makes
// each id different even for mails of the same second.
TMailStamp CurrentMailStamp(const QString& senderAddress) {
    // The part after the last "@" becomes the domain of the message id. Without an "@", or with
    // nothing after it, "localhost" stands in, so the id keeps its left@right form.
    const qsizetype at = senderAddress.lastIndexOf(u'@');
    const QString domain =
        at >= 0 && at + 1 < senderAddress.size() ? senderAddress.mid(at + 1) : QStringLiteral("localhost");
    return {QDateTime::currentDateTime(), QUuid::createUuid().toString(QUuid::WithoutBraces) + u'@' + domain};
}

TMailMessage BuildNotificationMail(const TMailSettings& f, const QString& wanIP, const QString& brand,
                                   const TMailStamp& stamp) {
    const QString subject = ReplaceIp(f.Subject, wanIP);
    RefuseLineBreaks(subject, QStringLiteral("Mail: the subject"));
    RefuseLineBreaks(f.ReturnMail, QStringLiteral("Mail: the sender address"));
    RefuseLineBreaks(f.To, QStringLiteral("Mail: the recipient list"));
    RefuseLineBreaks(f.CC, QStringLiteral("Mail: the copy list"));
    RefuseLineBreaks(f.BCC, QStringLiteral("Mail: the blind copy list"));
    const QList<TMailAddress> from = ParseAddressList(f.ReturnMail);
    const QList<TMailAddress> to = ParseAddressList(f.To);
    const QList<TMailAddress> cc = ParseAddressList(f.CC);
    const QList<TMailAddress> bcc = ParseAddressList(f.BCC);

    TMailMessage m;
    m.Sender = from.isEmpty() ? QString() : from.first().Address;
    m.Recipients = Addresses(to) + Addresses(cc) + Addresses(bcc);
    if (m.Recipients.isEmpty())
        throw ETransferError("Mail: no recipient address is given");

    QByteArray& d = m.Data;
    if (!from.isEmpty())
        d += HeaderLine("From", AddressListHeader(from));
    if (!to.isEmpty())
        d += HeaderLine("To", AddressListHeader(to));
    if (!cc.isEmpty())
        d += HeaderLine("Cc", AddressListHeader(cc));
    d += HeaderLine("Subject", HeaderText(subject));
    d += HeaderLine("Date", DateHeader(stamp.Date).toLatin1());
    d += HeaderLine("Message-ID", '<' + stamp.MessageId.toUtf8() + '>');
    d += HeaderLine("MIME-Version", "1.0");
    d += HeaderLine("Content-Type", "text/html; charset=utf-8");
    d += HeaderLine("Content-Transfer-Encoding", "quoted-printable");
    if (f.Priority >= 0 && f.Priority <= 4)
        d += HeaderLine("X-Priority", QByteArray::number(f.Priority + 1));
    if (f.Receipt && !m.Sender.isEmpty())
        d += HeaderLine("Disposition-Notification-To", '<' + m.Sender.toUtf8() + '>');
    d += kCrLf;

    QByteArray body;
    for (const QString& line : NotificationPage(subject, f.Body, brand))
        body += ReplaceIp(line, wanIP).toUtf8() + kCrLf;
    d += QuotedPrintable(body);
    return m;
}

// Blanks around the number are allowed. Text, an empty field, 0, 70000 and numbers too large for
// an int all fall back to 25.
int SmtpPort(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : 25;
}

void SendNotificationMail(const TMailSettings& f, const TMailMessage& message, QStringList& statusLog) {
    RefuseLineBreaks(f.Server, QStringLiteral("Mail: the server name"));
    RefuseLineBreaks(f.Account, QStringLiteral("Mail: the account"));
    const QString host = f.Server.trimmed();
    const int port = SmtpPort(f.Port);
    const QString where = QStringLiteral("%1:%2").arg(host).arg(port);
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(host);
    url.setPort(port);
    if (host.isEmpty() || !url.isValid())
        throw ETransferError(QStringLiteral("Mail: \"%1\" is no mail server name").arg(host).toStdString());
    const bool login = f.AuthType == 1;
    const QList<TSecret> secrets{TSecret(f.Password)};
    const auto status = [&](const QString& line) {
        if (statusLog.size() < kMaxStatusLines)
            statusLog << MaskSecrets(line, secrets);
    };

    TCurlTransfer t;
    CURL* c = t.Handle();
    const QByteArray urlText = url.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray sender = '<' + message.Sender.toUtf8() + '>';
    const QByteArray user = f.Account.toUtf8();
    const QByteArray pass = f.Password.toUtf8();
    curl_slist* recipients = nullptr;
    for (const QString& r : message.Recipients)
        recipients = curl_slist_append(recipients, ('<' + r.toUtf8() + '>').constData());
    curl_easy_setopt(c, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    // TLS is required first, so that a server that offers STARTTLS and then fails it gets
    // nothing in the clear; only a server that does not offer it is asked again without.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    t.SetUpload(message.Data, QStringLiteral("the message"));
    QStringList dialogue;
    bool offered = false;
    t.SetDialogue([&dialogue, &offered](bool sent, const QByteArray& line) {
        if (!sent) {
            // "250-STARTTLS" or "250 STARTTLS" among the lines of the reply to EHLO.
            offered = offered || (line.startsWith("250") && line.mid(4).trimmed().toUpper() == "STARTTLS");
            // The last line of each reply: "250 OK" after the "250-" lines.
            if (line.size() <= 3 || line.at(3) != '-')
                dialogue << QString::fromUtf8(line);
        } else if (const QString shown = ShownCommand(line); !shown.isEmpty()) {
            dialogue << shown;
        }
    });

    status(QStringLiteral("Connecting to %1.").arg(where));
    TTransferResult r = t.Perform();
    // Without the offer libcurl stops after EHLO (or, when EHLO is refused, before HELO).
    if (!r.Ok && !offered && (r.Code == CURLE_USE_SSL_FAILED || r.Code == CURLE_REMOTE_ACCESS_DENIED)) {
        dialogue << QStringLiteral("The server offers no STARTTLS; connecting again without encryption.");
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
        r = t.Perform();
    }
    curl_slist_free_all(recipients);
    for (const QString& line : dialogue)
        status(line);
    status(QStringLiteral("Disconnected."));
    if (!r.Ok) {
        const QString cause = offered && r.Code == CURLE_USE_SSL_FAILED
                                  ? r.Error + QStringLiteral("; the mail was not sent unencrypted")
                                  : r.Error;
        throw ETransferError(
            MaskSecrets(QStringLiteral("Mail through %1 failed: %2").arg(where, cause), secrets)
                .toStdString());
    }
}

bool frmSMTP::SendIt(const QString& wanIP, const QString& brand, QStringList& smtpStatusLog) {
    const TMailSettings fields = LoadSmtpSettings();
    const QList<TMailAddress> from = ParseAddressList(fields.ReturnMail);
    const TMailStamp stamp = CurrentMailStamp(from.isEmpty() ? QString() : from.first().Address);
    try {
        SendNotificationMail(fields, BuildNotificationMail(fields, wanIP, brand, stamp), smtpStatusLog);
    } catch (const ETransferError& e) {
        // The report tells what failed.
        smtpStatusLog << QString::fromStdString(e.what());
        throw;
    }
    return true;
}

} // namespace kx
