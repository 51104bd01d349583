#pragma once
// Links to the maker's pages go through the maker's link redirect, which counts them. Contact
// settings that hold no real address are not shown, and a link that would lead nowhere opens the
// help page shipped with the program instead.

#include <QString>
#include <QUrl>

namespace kx {

// Whether a contact setting (web or mail address, phone number) holds an address someone
// answers at: not empty, not under a domain reserved for examples (.example, .invalid, .test,
// example.com/.net/.org) and not the placeholder number.
bool IsRealContact(const QString& contact);
// Contact when it is real, else empty: what a line or link shows, hidden when empty.
QString RealContact(const char* setting);

// The help page of the chosen language next to the program (or the address the language's
// Help_Index names).
QUrl HelpPageLink();

// Where a link to Target leads: Redirect + "/redir/prog.php4?url=" + Target, percent-encoded so
// that no character of Target can change the request; Target itself when the redirect is no real
// address; the help page when Target is none.
QUrl LinkThrough(const QString& redirect, const QString& target);
// LinkThrough the maker's site.
QUrl MakerRedirectLink(const QString& target);

} // namespace kx
