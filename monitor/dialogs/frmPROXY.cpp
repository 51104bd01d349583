#include "monitor/dialogs/frmPROXY.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/SaveAbort.h"

#include "ui_frmPROXY.h"

namespace kx {

namespace {
const QString kSender = QStringLiteral("TPROXY");
}

TPROXY::TPROXY(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TPROXY>()) {
    ui->setupUi(this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded(kSender, [this] { Timer1Timer(); }); });
    connect(ui->CheckBox1, &QCheckBox::clicked, this,
            [this] { RunGuarded(kSender, [this] { CheckBox1Click(); }); });
    WireSaveAbort(this, kSender, ui->BitBtn1, ui->BitBtn2, &SaveProxy, &AbortProxy);
    RunGuarded(kSender, [this] { FormCreate(); });
    Timer1->start();
}

TPROXY::~TPROXY() = default;

void TPROXY::Fill(const TProxyFields& fields) {
    ui->Edit1->setText(fields.Port);
    ui->Edit2->setText(fields.Extensions);
    ui->CheckBox1->setChecked(fields.Active);
    ui->CheckBox2->setChecked(fields.TelnetRouting);
    ui->CheckBox2->setEnabled(TelnetRoutingEnabled(fields.Active));
}

TProxyFields TPROXY::Collect() const {
    TProxyFields f;
    f.Port = ui->Edit1->text();
    f.Extensions = ui->Edit2->text();
    f.Active = ui->CheckBox1->isChecked();
    f.TelnetRouting = ui->CheckBox2->isChecked();
    return f;
}

void TPROXY::FormCreate() {
    const LanguageTable& t = Language();
    setWindowTitle(t.Title_PROXY);
    ui->Label1->setText(t.Label_PROXYPort);
    ui->Label2->setText(t.Label_PROXYExtensions);
    ui->CheckBox1->setText(t.ChkBox_PROXYActive);
    ui->CheckBox2->setText(t.ChkBox_PROXYTelnetActive);
    Fill(TProxyFields{});
    Timer1Timer();
    Fill(OpenProxy());
}

void TPROXY::Timer1Timer() {
    // Set again only when it changed, so that a selection in it stays.
    const QString text = ProxyInformationText(ui->Edit1->text());
    if (text == shownInformation_)
        return;
    ui->Memo1->setPlainText(text);
    shownInformation_ = text;
}

void TPROXY::CheckBox1Click() {
    ui->CheckBox2->setEnabled(TelnetRoutingEnabled(ui->CheckBox1->isChecked()));
}

} // namespace kx
