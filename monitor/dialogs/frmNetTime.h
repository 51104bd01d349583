#pragma once
// The time synchronisation dialog (TNetTime): fills its controls from the logic's fields,
// collects them back, and hands its buttons to monitor/core/forms/NetTime.

#include "monitor/core/forms/NetTime.h"
#include "monitor/core/tray/DialogLaunch.h"

#include <QDialog>
#include <QIcon>

#include <array>
#include <memory>

namespace Ui {
class TNetTime;
}

namespace kx {

class TNetTime : public QDialog {
    Q_OBJECT
public:
    // The list mark of a server: not pinged yet, reachable, unreachable (item data, Qt::UserRole).
    enum TMark { NotPinged = 0, Reachable = 1, Unreachable = 2 };

    TNetTime();
    explicit TNetTime(const TDialogPreset& preset);
    ~TNetTime() override;

    void Fill(const TNetTimeFields& fields);
    TNetTimeFields Collect() const;
    void FillServerList(const QString& region);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(const TNetTimePreset& preset);
    void SelCountriesClick();
    void ListView1SelectItem();
    void IdIcmpClient1Reply(int index, const TPingResult& result);
    void SpeedButton1Click();
    void SpeedButton2Click();

    std::unique_ptr<Ui::TNetTime> ui;
    TServerPings pings_;
    std::array<QIcon, 3> marks_; // ImageList1 while the line was online at opening, else ImageList2
};

} // namespace kx
