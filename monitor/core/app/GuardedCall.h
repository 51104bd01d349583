#pragma once
// Event handlers run their work through RunGuarded, so that an exception never unwinds through
// the toolkit: it goes to the application's exception handler with the reporting class's name.

#include "monitor/core/logs/EventLog.h"

#include <QString>

#include <exception>
#include <utility>

namespace kx {

template <class F> void RunGuarded(const QString& senderClass, F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        ApplicationException(senderClass, QString::fromUtf8(e.what()));
    } catch (...) {
        ApplicationException(senderClass, QStringLiteral("unknown exception"));
    }
}

} // namespace kx
