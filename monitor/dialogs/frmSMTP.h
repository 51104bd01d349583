#pragma once
// The notification mail dialog: the fields of monitor/core/forms/SMTP.h on the screen.

#include "monitor/core/forms/SMTP.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TSMTP;
}

namespace kx {

class TSMTP : public QDialog {
    Q_OBJECT
public:
    TSMTP();
    ~TSMTP() override;

    void Fill(const TSmtpFields& fields);
    TSmtpFields Collect() const;

protected:
    // Escape is the Cancel button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TSMTP> ui;
};

} // namespace kx
