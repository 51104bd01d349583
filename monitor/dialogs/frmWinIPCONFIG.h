#pragma once
// The IP configuration window: the program's output, refresh, renew, release and print.

#include "monitor/core/forms/WinIPCONFIG.h"
#include "monitor/core/tray/DialogLaunch.h"

#include <QDialog>

#include <memory>

class QPrinter;

namespace Ui {
class WinIPCONFIG;
}

namespace kx {

class TWinIPCONFIG : public QDialog {
    Q_OBJECT
public:
    explicit TWinIPCONFIG(const TDialogPreset& preset, QWidget* parent = nullptr);
    ~TWinIPCONFIG() override;

    void Fill(const TIpConfigPreset& shown);
    TIpConfigPreset Collect() const;
    // Prints the window's text on Printer (the print button asks for one first).
    void PrintOn(QPrinter& printer);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Run(frmWinIPCONFIG::TAction action);
    void ToolButton4Click();
    void SetStatus(const QString& text);
    void StoreGeometry();

    std::unique_ptr<Ui::WinIPCONFIG> ui;
    bool exitMode_ = false;
};

} // namespace kx
