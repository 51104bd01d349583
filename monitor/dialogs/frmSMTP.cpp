#include "monitor/dialogs/frmSMTP.h"

#include "ui_frmSMTP.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/MemoLines.h"
#include "monitor/dialogs/SaveAbort.h"

#include <QKeyEvent>

namespace kx {

namespace {
const QString kSender = QStringLiteral("TSMTP");
} // namespace

TSMTP::TSMTP() : ui(std::make_unique<Ui::TSMTP>()) {
    ui->setupUi(this);
    const LanguageTable& t = Language();
    setWindowTitle(t.Msg_SMTP);
    ui->grpSettings->setTitle(t.Group_SMTPSettings);
    ui->lblTo->setText(t.Label_SMTPTo);
    ui->lblSubject->setText(t.Label_SMTPSubject);
    ui->lblCC->setText(t.Label_SMTPCC);
    ui->lblBCC->setText(t.Label_SMTPBCC);
    ui->lblPriority->setText(t.Label_SMTPPriority);
    ui->lblOutgoingServer->setText(t.Label_SMTPServer);
    ui->lblOutgoingPort->setText(t.Label_SMTPPort);
    ui->lblOutgoingAuthType->setText(t.Label_SMTPType);
    ui->lblOutgoingAccount->setText(t.Label_SMTPAccount);
    ui->lblOutgoingPassword->setText(t.Label_SMTPPassword);
    ui->lblReturnMail->setText(t.Label_SMTPReturnMail);
    ui->lblBody->setText(t.Label_SMTPBody);
    ui->cbReceipt->setText(t.ChkBox_SMTPReceipt);
    ui->cbActive->setText(t.ChkBox_SMTPActive);
    ui->cbForce->setText(t.ChkBox_ForceUpdate);
    ui->Memo2->setPlainText(t.Memo_SMTP);
    ui->cboPriority->addItems(SmtpPriorityItems());
    ui->cboOutgoingAuthType->addItems(SmtpAuthTypeItems());

    WireSaveAbort(this, kSender, ui->BtnSave, ui->bbtnCancel, &SaveSmtp, &AbortSmtp);
    RunGuarded(kSender, [this] { Fill(OpenSmtp()); });
}

TSMTP::~TSMTP() = default;

void TSMTP::Fill(const TSmtpFields& f) {
    ui->edtTo->setText(f.To);
    ui->edtSubject->setText(f.Subject);
    ui->edtCC->setText(f.CC);
    ui->edtBCC->setText(f.BCC);
    ui->cboPriority->setCurrentIndex(f.Priority >= 0 && f.Priority < ui->cboPriority->count() ? f.Priority
                                                                                              : -1);
    ui->cbReceipt->setChecked(f.Receipt);
    ui->edtOutgoingServer->setText(f.Server);
    ui->edtOutgoingPort->setText(f.Port);
    ui->cboOutgoingAuthType->setCurrentIndex(
        f.AuthType >= 0 && f.AuthType < ui->cboOutgoingAuthType->count() ? f.AuthType : -1);
    ui->edtOutgoingAccount->setText(f.Account);
    ui->edtOutgoingPassword->setText(f.Password);
    ui->edtReturnMail->setText(f.ReturnMail);
    ui->cbActive->setChecked(f.Active);
    ui->cbForce->setChecked(f.Force);
    SetMemoLines(ui->Memo1, f.Body);
}

TSmtpFields TSMTP::Collect() const {
    TSmtpFields f;
    f.To = ui->edtTo->text();
    f.Subject = ui->edtSubject->text();
    f.CC = ui->edtCC->text();
    f.BCC = ui->edtBCC->text();
    f.Priority = ui->cboPriority->currentIndex();
    f.Receipt = ui->cbReceipt->isChecked();
    f.Server = ui->edtOutgoingServer->text();
    f.Port = ui->edtOutgoingPort->text();
    f.AuthType = ui->cboOutgoingAuthType->currentIndex();
    f.Account = ui->edtOutgoingAccount->text();
    f.Password = ui->edtOutgoingPassword->text();
    f.ReturnMail = ui->edtReturnMail->text();
    f.Active = ui->cbActive->isChecked();
    f.Force = ui->cbForce->isChecked();
    f.Body = MemoLines(ui->Memo1);
    return f;
}

void TSMTP::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->bbtnCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kx
