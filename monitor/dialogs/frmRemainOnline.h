#pragma once
// The keep-online dialog: created once at start, shown modally from the tray menu each time and
// released at exit. Its controls mirror the logic's (monitor/core/forms/RemainOnline), which owns
// the timer.

#include "monitor/core/forms/RemainOnline.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TRemainOnline;
}

namespace kx {

class TRemainOnline : public QDialog {
    Q_OBJECT
public:
    // Runs the form's creation: captions, the stored values, the timer armed.
    explicit TRemainOnline(QWidget* parent = nullptr);
    ~TRemainOnline() override;

    void Fill(const TRemainOnlineFields& fields);
    TRemainOnlineFields Collect() const;

    // Closing without Save or Abort (close box, Escape) keeps the edits for the next tick.
    void reject() override;

protected:
    // Shows the controls as the logic holds them (the hang-up may have changed them meanwhile).
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TRemainOnline> ui;
};

} // namespace kx
