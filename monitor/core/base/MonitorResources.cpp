#include "monitor/core/base/MonitorResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must stand outside any namespace. Referring to it also keeps the resource
// object in every program that links the static kx_core.
static void InitMonitorQrc() {
    Q_INIT_RESOURCE(monitor);
}

namespace kx {

void InitMonitorResources() {
    static const bool done = (InitMonitorQrc(), true);
    (void)done;
}

} // namespace kx
