#pragma once
// Sending a profile (a user DNS service, a script, a router definition) to the maker, who
// collects them for other users. The user names a mail address for replies; the profile goes as
// one HTTP GET.

#include <QString>
#include <QStringList>

namespace kx {

struct TSubmitProfileState {
    // The maker's web address (scheme and host) that receives the submissions; tests point it at
    // a loopback peer.
    QString MakerWebAddress;
    TSubmitProfileState();
};
TSubmitProfileState& SubmitProfileUnit();

// The caption of the submitting dialogs' send item, and of their input box and answer message.
QString SendCaption();

// The text that is submitted for a profile's lines: each line preceded by the two characters
// backslash and "n".
QString SubmissionText(const QStringList& profileLines);

// A mail address fit for a reply: not empty, with an "@", and a "." after the first "@".
bool AcceptedMailAddress(const QString& address);

// Asks for the user's mail address (proposing the stored one, which a first answer becomes) and
// sends ProfileText; shows SentMessage with the server's status line. A refused address sends
// nothing and shows nothing. Raises when the request fails.
void SubmitProfile(const QString& profileText, const QString& sentMessage, const QString& sendCaption);

} // namespace kx
