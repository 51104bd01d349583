#include "monitor/dialogs/frmFTP.h"

#include "ui_frmFTP.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/MemoLines.h"
#include "monitor/dialogs/SaveAbort.h"

namespace kx {

namespace {
const QString kSender = QStringLiteral("TFTP");
} // namespace

TFTP::TFTP() : ui(std::make_unique<Ui::TFTP>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    const LanguageTable& t = Language();
    setWindowTitle(t.Title_FTP);
    ui->Label1->setText(t.Label_Hostname);
    ui->Label4->setText(t.Label_Username);
    ui->Label5->setText(t.Label_Password);
    ui->Label2->setText(t.Label_Folder);
    ui->Label3->setText(t.Label_Filename);
    ui->Label6->setText(t.Label_FTPLines);
    ui->CheckBox1->setText(t.ChkBox_FTPActive);
    WireSaveAbort(this, kSender, ui->BitBtn1, ui->BitBtn2, &SaveFtp, &AbortFtp);
    RunGuarded(kSender, [this] { Fill(OpenFtp()); });
}

TFTP::~TFTP() = default;

void TFTP::Fill(const TFtpFields& f) {
    ui->Edit1->setText(f.Host);
    ui->Edit2->setText(f.UserName);
    ui->Edit3->setText(f.Password);
    ui->Edit4->setText(f.Folder);
    ui->Edit5->setText(f.FileName);
    SetMemoLines(ui->Memo1, f.Lines);
    ui->CheckBox1->setChecked(f.Active);
}

TFtpFields TFTP::Collect() const {
    TFtpFields f;
    f.Host = ui->Edit1->text();
    f.UserName = ui->Edit2->text();
    f.Password = ui->Edit3->text();
    f.Folder = ui->Edit4->text();
    f.FileName = ui->Edit5->text();
    f.Lines = MemoLines(ui->Memo1);
    f.Active = ui->CheckBox1->isChecked();
    return f;
}

} // namespace kx
