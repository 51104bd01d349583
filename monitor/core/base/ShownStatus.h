#pragma once
// What the status proxy's threads read of the last status page and of what the tray shows;
// touched only while Lock is held.

#include <QMutex>
#include <QString>

namespace kx {

struct TShownStatus {
    QMutex Lock;
    QString CachedStatusPage; // raw text of the last router status page
    int IconState = 6;        // 6: searching
    QString TrayTip;
};
TShownStatus& ShownStatus();

} // namespace kx
