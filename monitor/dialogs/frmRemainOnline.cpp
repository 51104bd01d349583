#include "monitor/dialogs/frmRemainOnline.h"

#include "ui_frmRemainOnline.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/SaveAbort.h"

namespace kx {

namespace {
const QString kSender = QStringLiteral("TRemainOnline");
}

TRemainOnline::TRemainOnline(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TRemainOnline>()) {
    ui->setupUi(this);
    const LanguageTable& t = Language();
    setWindowTitle(t.Title_Remain);
    ui->GroupBox1->setTitle(t.Group_RemainSettings);
    ui->Label1->setText(t.Label_RemainInterval);
    ui->Label2->setText(t.Label_RemainIntervalSec);
    ui->Label3->setText(t.Label_RemainSite);
    ui->CheckBox1->setText(t.ChkBox_RemainActive);
    ui->SpinEdit1->setRange(frmRemainOnline::MinInterval, frmRemainOnline::MaxInterval);

    WireSaveAbort(this, kSender, ui->BitBtn1, ui->BitBtn2, &SaveRemainOnline, &AbortRemainOnline);

    TRemainOnlineFields opened = frmRemainOnline::Unit().Controls;
    RunGuarded(kSender, [&opened] { opened = OpenRemainOnline(); });
    Fill(opened);
}

// The timer is the form's: it ends with it.
TRemainOnline::~TRemainOnline() {
    frmRemainOnline::Unit().Timer1.SetEnabled(false);
}

void TRemainOnline::Fill(const TRemainOnlineFields& f) {
    ui->SpinEdit1->setValue(f.Interval);
    ui->CheckBox1->setChecked(f.Active);
    ui->Edit1->setText(f.Site);
}

TRemainOnlineFields TRemainOnline::Collect() const {
    TRemainOnlineFields f;
    f.Interval = ui->SpinEdit1->value();
    f.Active = ui->CheckBox1->isChecked();
    f.Site = ui->Edit1->text();
    return f;
}

void TRemainOnline::reject() {
    frmRemainOnline::Unit().Controls = Collect();
    QDialog::reject();
}

void TRemainOnline::showEvent(QShowEvent* event) {
    Fill(frmRemainOnline::Unit().Controls);
    QDialog::showEvent(event);
}

} // namespace kx
