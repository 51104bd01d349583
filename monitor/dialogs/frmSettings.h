#pragma once
// The main form: the hidden settings window. Its creation runs the monitor's start-up; its
// handlers hand over to the logic in monitor/core.

#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/settings/SettingsView.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class TSettings;
}

namespace kx {

class TSettings : public QWidget, public TSettingsView {
    Q_OBJECT
public:
    // Runs the start-up with StartupUnit().Params.
    explicit TSettings(QWidget* parent = nullptr);
    ~TSettings() override;

    // The process's exit code when the start-up ended it (a batch start), else nothing.
    std::optional<int> EndCode() const { return endCode_; }

    void ControlsChanged() override;
    void CollectControls() override;
    void ShowSettings() override;
    void HideSettings() override;
    void MinimizeSettings() override;
    bool SettingsVisible() const override;
    void FocusRouterAddress() override;
    void Terminate() override;

protected:
    // The window is never closed: its close box is Abort.
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadPictures();

    std::unique_ptr<Ui::TSettings> ui;
    std::optional<int> endCode_;
};

} // namespace kx
