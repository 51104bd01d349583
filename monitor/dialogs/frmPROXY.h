#pragma once
// The status proxy dialog (TPROXY): port, extensions, the proxy and its telnet routing.

#include "monitor/core/forms/PROXY.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class TPROXY;
}

namespace kx {

class TPROXY : public QDialog {
    Q_OBJECT
public:
    explicit TPROXY(QWidget* parent = nullptr);
    ~TPROXY() override;

    void Fill(const TProxyFields& fields);
    TProxyFields Collect() const;

private:
    void FormCreate();
    void Timer1Timer();
    void CheckBox1Click();

    std::unique_ptr<Ui::TPROXY> ui;
    QTimer* Timer1 = nullptr;
    QString shownInformation_; // as given: the memo turns its "\r\n" into "\n"
};

} // namespace kx
