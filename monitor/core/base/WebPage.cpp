#include "monitor/core/base/WebPage.h"

#include "monitor/core/base/UnitState.h"
#include "platform/ProgramPaths.h"

#include <QDesktopServices>

namespace kx {

WebPageState& WebPageUnit() {
    return TUnitState<WebPageState>::Get();
}

QUrl HelpTopicLink(const QString& topic) {
    if (topic.contains(QLatin1String("http://")) || topic.contains(QLatin1String("https://")))
        return QUrl(topic.trimmed());
    // The help file's topics are pages next to the program, where setup installs them.
    return QUrl::fromLocalFile(ProgramFolder() + topic + QStringLiteral(".html"));
}

bool OpenWebPage(const QUrl& url) {
    const auto& hook = WebPageUnit().OpenUrl;
    return hook ? hook(url) : QDesktopServices::openUrl(url);
}

} // namespace kx
