#include "monitor/dialogs/Application.h"

#include "monitor/core/app/GuardedCall.h"

namespace kx {

namespace {
// "kx::TSettings" reports as "TSettings".
QString ClassName(const QObject* receiver) {
    const QString name =
        receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("TApplication");
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunGuarded(ClassName(receiver), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace kx
