#include "monitor/dialogs/frmFreeDNS.h"

#include "monitor/dialogs/ProfileEditorForm.h"
#include "ui_frmFreeDNS.h"

namespace kx {

namespace {
const QString kSender = QStringLiteral("TFreeDNS");
}

TFreeDNS::TFreeDNS() : ui(std::make_unique<Ui::TFreeDNS>()) {
    FormCreate();
    Edit1Change();
}

TFreeDNS::TFreeDNS(const TDialogPreset& preset) : TFreeDNS() {
    const auto* p = std::get_if<TFreeDnsPreset>(&preset);
    if (!p)
        return;
    setWindowTitle(p->Caption);
    ShowReadOnly(ui->Edit4, p->TitleReadOnly);
    ui->BitBtn3->setEnabled(p->DeleteEnabled);
    Fill(FreeDnsFieldsOf(*p));
    Edit1Change();
}

TFreeDNS::~TFreeDNS() = default;

void TFreeDNS::FormCreate() {
    ui->setupUi(this);
    const LanguageTable& t = Language();
    setWindowTitle(t.Title_FreeDNS);
    ui->Memo1->setPlainText(t.Memo_FreeDNS);
    ui->GroupBox1->setTitle(t.Group_FreeDNSSettings);
    ui->Label1->setText(t.Label_FreeDNSURL);
    ui->Label2->setText(t.Label_Password);
    ui->Label3->setText(t.Label_Username);
    ui->Label4->setText(t.Label_Title);
    ui->Label5->setText(t.Label_Hostname);
    ui->CheckBox1->setText(t.ChkBox_FreeDNSActive);
    ui->CheckBox2->setText(t.ChkBox_ForceUpdate);
    ui->BitBtn1->setText(t.Btn_Save);
    ui->BitBtn2->setText(t.Btn_Abort);
    ui->BitBtn3->setText(t.Btn_Delete);
    ui->BitBtn5->setText(t.Btn_Export);
    WireProfileEditor(
        this, kSender, {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3, ui->BitBtn5, ui->Image1},
        TProfileEditorActions<TFreeDnsFields>{&SaveFreeDns, &DeleteFreeDns, &ExportFreeDns, &SendFreeDns});

    for (QLineEdit* edit : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5})
        connect(edit, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox2})
        connect(box, &QCheckBox::toggled, this, [this] { Edit1Change(); });
}

// An enabled Delete button marks a stored service.
bool TFreeDNS::Existing() const {
    return ui->BitBtn3->isEnabled();
}

void TFreeDNS::Edit1Change() {
    RunGuarded(kSender, [this] {
        const TFreeDnsCheck check = CheckFreeDns(Collect(), Existing());
        ShowTitleCheck(ui->Image1, check.Title);
        ui->BitBtn1->setEnabled(check.SaveEnabled);
        ui->BitBtn5->setEnabled(check.SaveEnabled);
    });
}

void TFreeDNS::Fill(const TFreeDnsFields& f) {
    ui->Edit4->setText(f.Title);
    ui->Edit1->setText(f.Url);
    ui->Edit3->setText(f.Username);
    ui->Edit2->setText(f.Password);
    ui->Edit5->setText(f.Hostname);
    ui->CheckBox1->setChecked(f.Active);
    ui->CheckBox2->setChecked(f.ForceUpdate);
}

TFreeDnsFields TFreeDNS::Collect() const {
    TFreeDnsFields f;
    f.Title = ui->Edit4->text();
    f.Url = ui->Edit1->text();
    f.Username = ui->Edit3->text();
    f.Password = ui->Edit2->text();
    f.Hostname = ui->Edit5->text();
    f.Active = ui->CheckBox1->isChecked();
    f.ForceUpdate = ui->CheckBox2->isChecked();
    return f;
}

} // namespace kx
