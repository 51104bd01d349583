#include "monitor/dialogs/frmFreeDNS.h"

#include "monitor/dialogs/ProfileEditorForm.h"
#include "ui_frmFreeDNS.h"

namespace kx {

namespace {
const QString kSender = QStringLiteral("TFreeDNS");
const TProfileEditorActions<TFreeDnsFields> kActions{FreeDnsProfile(), &SaveFreeDns, &CheckFreeDns,
                                                     &FreeDnsProfileLines};
} // namespace

TFreeDNS::TFreeDNS() : ui(std::make_unique<Ui::TFreeDNS>()) {
    FormCreate();
    Edit1Change();
}

TFreeDNS::TFreeDNS(const TDialogPreset& preset) : TFreeDNS() {
    if (ApplyProfilePreset(this, preset, Controls(), &FreeDnsFieldsOf))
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
    WireProfileEditor(this, kSender, Controls(), kActions);

    for (QLineEdit* edit : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5})
        connect(edit, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox2})
        connect(box, &QCheckBox::toggled, this, [this] { Edit1Change(); });
}

TProfileEditorControls TFreeDNS::Controls() const {
    return {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3, ui->BitBtn5, ui->Image1, ui->Edit4};
}

void TFreeDNS::Edit1Change() {
    RunGuarded(kSender, [this] { ShowProfileCheck(Collect(), Controls(), kActions); });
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
