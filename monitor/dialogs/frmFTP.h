#pragma once
// The FTP page upload dialog: the fields of monitor/core/forms/FTP.h on the screen.

#include "monitor/core/forms/FTP.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFTP;
}

namespace kx {

class TFTP : public QDialog {
    Q_OBJECT
public:
    TFTP();
    ~TFTP() override;

    void Fill(const TFtpFields& fields);
    TFtpFields Collect() const;

private:
    std::unique_ptr<Ui::TFTP> ui;
};

} // namespace kx
