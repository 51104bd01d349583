#pragma once
// The installer's main window: target folder, information text, the two check boxes and the
// OK, Exit and Info buttons. The work is done by setup/core; this form shows it.

#include "setup/core/SetupMain.h"

#include <QWidget>

#include <memory>

namespace Ui {
class Main;
}

namespace kx::setup {

class TInfos;

class TMain : public QWidget {
    Q_OBJECT
public:
    // ProgramFile is the file whose archive is installed (the running program).
    TMain(TSetupUserInterface& ui, const QString& programFile, QWidget* parent = nullptr);
    ~TMain() override;

    void SetInfos(TInfos* infos) { infos_ = infos; }

    void FormCreate();
    void FormShow();
    void FormClose();
    void Edit1Change();
    void SpeedButton1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void Image1Click();

    TMainState State;
    Ui::Main* Form() const { return form_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::Main> form_;
    TSetupUserInterface& ui_;
    QString programFile_;
    TInfos* infos_ = nullptr;
    bool closed_ = false;
};

} // namespace kx::setup
