#pragma once
// The dialogs of the five built-in dynamic-DNS services: one form in two shapes, and one thin
// class per service that picks its row (monitor/core/posting/BuiltinServices.h) for the logic
// (monitor/core/forms/DnsService).

#include "monitor/core/forms/DnsService.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TDnsService;
}

namespace kx {

class TDnsServiceForm : public QDialog {
    Q_OBJECT
public:
    explicit TDnsServiceForm(TDialog dialog, QWidget* parent = nullptr);
    ~TDnsServiceForm() override;

    const TBuiltinService& Descriptor() const { return d_; }
    void Fill(const TDnsServiceFields& fields);
    TDnsServiceFields Collect() const;

    void FormCreate();
    void Image1Click();
    void Image2Click();
    void Image3Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillTexts(const TDnsServiceTexts& texts);
    void DrawPictures(const TDnsServiceTexts& texts);
    void Guarded(void (TDnsServiceForm::*handler)());

    const TBuiltinService& d_;
    std::unique_ptr<Ui::TDnsService> ui;
};

// One class per service; each picks its row.
template <TDialog Dialog> class TDnsServiceDialog : public TDnsServiceForm {
public:
    TDnsServiceDialog() : TDnsServiceForm(Dialog) {}
};
using TDtDNS = TDnsServiceDialog<TDialog::DtDNS>;
using TDynDNS = TDnsServiceDialog<TDialog::DynDNS>;
using TDynDNS_org = TDnsServiceDialog<TDialog::DynDNS_org>;
using TORGDNS = TDnsServiceDialog<TDialog::ORGDNS>;
using TCompanity = TDnsServiceDialog<TDialog::Companity>;

} // namespace kx
