#pragma once
// Links to the maker's pages go through the maker's link redirect, which counts them.

#include <QString>
#include <QUrl>

namespace kx {

// The maker's site + "/redir/prog.php4?url=" + Target, percent-encoded so that no character of
// Target can change the request.
QUrl MakerRedirectLink(const QString& target);

} // namespace kx
