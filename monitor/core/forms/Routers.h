#pragma once
// The router list: the three built-in entries and every definition of the router database, the
// activation of one of them as the profile the monitor polls, the database replacement after a
// program update, and the export, submission and import of definitions.

#include <QList>
#include <QString>
#include <QUrl>

#include <vector>

namespace kx {

namespace frmRouters {

struct State {
    // 1 after an activation, 0 after Abort; the close box leaves it as it is.
    int RouterActivated = 0;
    // Refills the list while it is open (the open list sets it; the other copies' command asks).
    std::function<void()> RefillRouterList;
};
State& Unit();

} // namespace frmRouters

// How a dropped router profile is imported: the program's profile import, which tells the other
// copies; the program installs it (RoutersHooks), none: nothing is imported.
struct TRoutersHooks {
    std::function<void(const QString& path, const QString& corrupted, const std::function<void()>& refresh)>
        ImportProfile;
};
TRoutersHooks& RoutersHooks();

// A profile larger than this is taken as corrupted.
inline constexpr qint64 kMaxProfileBytes = 1024 * 1024;

// Entries 0 to 2 are built in: the default router, the direct connection and Web-IP.
inline constexpr int kDefaultRouterEntry = 0;
inline constexpr int kDirectEntry = 1;
inline constexpr int kWebIpEntry = 2;
inline constexpr int kFirstDatabaseEntry = 3;

struct TRouterEntry {
    QString Caption;
    int Icon = 2; // picture 0..25 of the brand icons
    bool operator==(const TRouterEntry&) const = default;
};

// The picture of a database entry by the brand keyword in its name.
int RouterIcon(const QString& sectionName);

// The list as it is shown: the built-in entries, then every section of Routers.ini in file order.
// An older permanent-connection entry as the first section is erased from the file first.
std::vector<TRouterEntry> ReadRouterList();

// Refills the open router list (frmRouters::Unit().RefillRouterList, which the open list sets);
// nothing while it is closed.
void FillRouterList();

// Window size and position as the product key keeps them.
struct TRoutersGeometry {
    bool Stored = false;
    int Width = 0, Height = 0, Left = 0, Top = 0;
};
TRoutersGeometry LoadRoutersGeometry();
void SaveRoutersGeometry(const TRoutersGeometry& geometry);

// After a program update: asks whether the router database is to be replaced by the built-in
// one (the user's own sections are kept), remembers that the question was settled for this
// version, and makes sure Routers.ini exists.
void CheckRouterDatabase();

// What the dialog shows for the selected entry.
struct TRouterInfo {
    QString Info; // the info line
    bool InfoVisible = false;
    QString Author; // the author link; empty: hidden
    QString Hint;   // the list's hint
    bool ExportEnabled = false;
    bool operator==(const TRouterInfo&) const = default;
};
TRouterInfo MyInfo(int index, const QString& caption);

// The mail to the author of a definition, with the definition's name as subject.
QUrl AuthorMailUrl(const QString& author, const QString& caption);
// Opens it with the desktop's mail program.
void Label2Click(const QString& author, const QString& caption);

// Asks, then makes entry Index the active router profile of the program ini; true when it did
// (RouterActivated is then 1). Index -1 (nothing selected) does nothing. A failed write is shown
// (RunSave) and gives false, so that the list stays open.
bool ActivateRouter(int index, const QString& caption);
// The activation itself, without the question.
void WriteRouterActivation(int index, const QString& caption);
// Abort: RouterActivated is 0.
void AbortRouters();

// The router profile file of a database entry: "[" + caption + "]" and its keys, CR LF lines.
QByteArray RouterProfileFileText(const QString& caption);
// Export1Click: asks for a file name (".kxr_def" appended when missing) and writes the file.
void ExportRouterProfile(const QString& caption);

// The text that a submission sends for a database entry: "[" + caption + "]" and, for every key
// but NewINI, a backslash, "n", the key, "=" and the value.
QString RouterSubmissionText(const QString& caption);
// Send1Click: submits that text to the maker.
void SendRouterProfile(const QString& caption);

// Files dropped onto the list: each router profile is imported into Routers.ini; anything else,
// a file that is not local and one larger than kMaxProfileBytes is refused.
void ImportDroppedProfiles(const QList<QUrl>& urls);

} // namespace kx
