#pragma once
// The event sounds dialog: eight rows, each a path edit with a browse and a try button, always on
// top. Its logic is monitor/core/forms/Sounds.

#include "monitor/core/forms/Sounds.h"

#include <QDialog>

#include <array>
#include <memory>

class QLineEdit;
class QToolButton;

namespace Ui {
class TSounds;
}

namespace kx {

class TSounds : public QDialog {
    Q_OBJECT
public:
    // Captions and the stored paths (FormCreate).
    explicit TSounds(QWidget* parent = nullptr);
    ~TSounds() override;

    void Fill(const TSoundsFields& fields);
    TSoundsFields Collect() const;

protected:
    // A double click into a path edit browses, as its button does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Browse(int row);
    // The edit's background tells whether its path is a usable sound file.
    void ShowUsable(int row);

    std::unique_ptr<Ui::TSounds> ui;
    std::array<QLineEdit*, kSoundRows> edits_{};
};

} // namespace kx
