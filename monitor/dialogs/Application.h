#pragma once
// The monitor's application object: every exception that escapes an event handler goes to the
// application's exception handler instead of ending the program, and every password field echoes
// '*'.

#include <QApplication>

namespace kx {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Drops the toolkit's notes that a normal start on a plain desktop prints (no runtime folder
// variable, no sound server) and hands every other message to the handler installed before.
// Called before the application object exists, which already prints some of them.
void FilterToolkitNoise();

} // namespace kx
