#pragma once
// The Info window: created once at start, only shown and hidden, modeless. It shows the router
// lines and links of its logic (monitor/core/forms/Infos), and the legend, version and addresses
// that the tray and the status cycle keep in frmInfos::Unit().

#include "monitor/core/base/InfosState.h"
#include "monitor/core/forms/Infos.h"

#include <QDialog>

#include <memory>

namespace Ui {
class Infos;
}

namespace kx {

class TInfos : public QDialog, public TInfosView {
    Q_OBJECT
public:
    // The form's creation: captions, hints, icon and whether "more" is there.
    explicit TInfos(QWidget* parent = nullptr);
    ~TInfos() override;

    void Fill(const TInfosFields& fields);
    TInfosFields Collect() const;

    void InfosChanged() override;
    void ShowInfos() override;
    bool InfosVisible() const override;

protected:
    // The router lines from the program ini, each time the window is shown.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Button1Click();

    std::unique_ptr<Ui::Infos> ui;
};

} // namespace kx
