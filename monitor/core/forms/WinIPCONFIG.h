#pragma once
// The logic of the IP configuration window: its geometry in the store, the program runs behind
// its refresh, renew and release buttons, the printout and the logo link.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QTextDocument;

namespace kx::frmWinIPCONFIG {

inline constexpr int kMinWidth = 475;
inline constexpr int kMinHeight = 335;

struct TGeometry {
    int Width = 0;
    int Height = 0;
    int Left = 0;
    int Top = 0;
    bool operator==(const TGeometry&) const = default;
};
// The window's last size and position; nothing when none is stored.
std::optional<TGeometry> LoadGeometry();
void SaveGeometry(const TGeometry& geometry);

enum class TAction { Refresh, Renew, Release };
QString OptionOf(TAction action);     // "/all", "/renew", "/release"
QString StatusTextOf(TAction action); // what the status bar shows meanwhile

// Release asks first; false when the user declined.
bool ConfirmAction(TAction action);
// Runs the IP configuration program with the action's option and returns its lines, without a
// first line that equals Caption (the heading the caption already shows).
QStringList RunAction(TAction action, const QString& caption);
// What the window shows after an action: a refresh replaces the listing; renew and release only
// tell what they did (all they print), so their lines go below the listing that is shown.
QStringList LinesAfter(TAction action, const QStringList& shown, const QStringList& output);

// The printout: two empty lines, the caption in bold, the small "Printed with" line, an empty
// line, then every output line trimmed, each behind one tab.
std::unique_ptr<QTextDocument> BuildPrintout(const QString& caption, const QStringList& lines);

// The maker's home page, by way of the maker's link redirect.
QUrl LogoLink();

} // namespace kx::frmWinIPCONFIG

namespace kx {

// The program that prints the IP configuration, next to Kestrix.
QString IpConfigProgram();

} // namespace kx
