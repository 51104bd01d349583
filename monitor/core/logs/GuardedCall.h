#pragma once
// Event handlers run their work through RunGuarded, so that an exception never unwinds through
// the toolkit: it goes to the application's exception handler with the reporting class's name.
// A dialog's Save runs through RunSave instead.

#include "monitor/core/logs/EventLog.h"

#include <QString>

#include <exception>
#include <functional>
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

// Write runs as one registry update: a kill or a failure leaves the store all old or all new
// (program-ini sections it writes must go out in one UpdateFile of their own). A failure goes
// to the application's exception handler and to an error box that names it; the caller then
// keeps its window open, with what was typed, so that nothing is lost. True when saved.
// Write must not wait for the user: the store's other writers wait until it returns.
bool RunSave(const QString& senderClass, const std::function<void()>& write) noexcept;

} // namespace kx
