#include "monitor/dialogs/Application.h"

#include "monitor/core/logs/GuardedCall.h"

#include <QProxyStyle>

#include <array>
#include <cstdio>

namespace kx {

namespace {
// "kx::TSettings" reports as "TSettings".
QString ClassName(const QObject* receiver) {
    const QString name =
        receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("TApplication");
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// The one place of the password character, whatever style the desktop chose.
class TProgramStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Qt falls back to a private runtime folder on its own; a missing sound server only means silence,
// which the sound player already accepts.
constexpr std::array<const char*, 2> kToolkitNoise = {
    "QStandardPaths: XDG_RUNTIME_DIR not set",
    "PulseAudioService: ",
};

QtMessageHandler previousHandler = nullptr;

void FilteredMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    for (const char* noise : kToolkitNoise) {
        if (message.startsWith(QLatin1String(noise)))
            return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setStyle(new TProgramStyle(style()->name()));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunGuarded(ClassName(receiver), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void FilterToolkitNoise() {
    // Installed once, so that the handler never chains to itself.
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(FilteredMessage);
        return true;
    }();
    (void)installed;
}

} // namespace kx
