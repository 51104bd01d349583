/*
 * Runs a save callback inside one registry update and turns an exception into a log entry, an
 * error box and a false result.
 */
#include "monitor/core/logs/GuardedCall.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UserInterface.h"
#include "platform/Registry.h"

#include <cstdio>

namespace kx {

bool RunSave(const QString& senderClass, const std::function<void()>& write) noexcept {
    QString failure;
    try {
        TRegistryUpdate update;
        write();
        // Reached only when write returned normally; an exception destroys update uncommitted
        // before the catch block runs.
        update.Commit();
        return true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    // The update has ended: the box does not hold the store meanwhile.
    ApplicationException(senderClass, failure);
    // The function is noexcept, so a std::exception from the box is caught and printed here.
    try {
        UserInterface().MessageDlg(Language().Msg_SaveFailed + QStringLiteral("\r\r") + failure,
                                   TMsgDlgType::Error, TMsgDlgButtons::OK);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: %s: %s (%s)\n", qUtf8Printable(senderClass), qUtf8Printable(failure),
                     e.what());
    }
    return false;
}

} // namespace kx
