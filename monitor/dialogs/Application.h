#pragma once
// The monitor's application object: every exception that escapes an event handler goes to the
// application's exception handler instead of ending the program.

#include <QApplication>

namespace kx {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kx
