#pragma once
// The support dialog: the case ID with its check, Send Report and the forum link. The report
// and its hand-over are the logic's (monitor/core/forms/Support).

#include "monitor/core/forms/Support.h"

#include <QDialog>

#include <memory>

namespace Ui {
class Support;
}

namespace kx {

class TSupport : public QDialog {
    Q_OBJECT
public:
    explicit TSupport(QWidget* parent = nullptr);
    ~TSupport() override;

    void Fill(const TSupportFields& fields);
    TSupportFields Collect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Edit1Change();
    void BitBtn1Click();

    std::unique_ptr<Ui::Support> ui;
};

} // namespace kx
