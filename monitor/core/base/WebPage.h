#pragma once
// Opening web pages, mail links, documents and the help pages shipped with the program.

#include <QString>
#include <QUrl>

#include <functional>

namespace kx {

struct WebPageState {
    // Opens a web page or a document; empty: the desktop's default handler. False when it could not.
    std::function<bool(const QUrl&)> OpenUrl;
};
WebPageState& WebPageUnit();

// Opens a web page, a mail link or a document through WebPageUnit().OpenUrl or the desktop's
// handler; false when it could not.
bool OpenWebPage(const QUrl& url);
// Where a help topic is: a web address as it stands, else the page of that name next to the program.
QUrl HelpTopicLink(const QString& topic);

} // namespace kx
