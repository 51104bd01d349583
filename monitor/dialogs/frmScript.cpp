#include "monitor/dialogs/frmScript.h"

#include "monitor/dialogs/ProfileEditorForm.h"
#include "ui_frmScript.h"

namespace kx {

namespace {
const QString kSender = QStringLiteral("TScript");
const TProfileEditorActions<TScriptFields> kActions{ScriptProfile(), &SaveScript, &CheckScript,
                                                    &ScriptProfileLines};
} // namespace

TScript::TScript() : ui(std::make_unique<Ui::TScript>()) {
    FormCreate();
    ApplyProtocolView(spHTTP);
    Edit1Change();
}

TScript::TScript(const TDialogPreset& preset) : TScript() {
    if (ApplyProfilePreset(this, preset, Controls(), &ScriptFieldsOf))
        Edit1Change();
}

TScript::~TScript() = default;

void TScript::FormCreate() {
    ui->setupUi(this);
    const LanguageTable& t = Language();
    ui->Label1->setText(t.Label_ScriptTitle);
    ui->Label2->setText(t.Label_ScriptProtocol);
    ui->Label3->setText(t.Label_Port);
    ui->Label4->setText(t.Label_ScriptAction);
    ui->Label5->setText(t.Label_Domain);
    ui->Label6->setText(t.Label_Username);
    ui->Label7->setText(t.Label_Password);
    ui->CheckBox1->setText(t.Label_ScriptAutorun);
    ui->BitBtn4->setText(t.Btn_Add);
    ui->BitBtn5->setText(t.Btn_Change);
    ui->BitBtn6->setText(t.Btn_Remove);
    ui->ComboBox1->addItems(ScriptProtocolItems());
    WireProfileEditor(this, kSender, Controls(), kActions);

    connect(ui->Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(ui->ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1Change(index); });
    for (QLineEdit* edit : {ui->Edit2, ui->Edit3, ui->Edit4})
        connect(edit, &QLineEdit::textChanged, this, [this] { Edit3Change(); });
    connect(ui->ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(ui->BitBtn4, &QPushButton::clicked, this, [this] {
        EditLines([](TScriptFields& f, int, const QString& line) { AddScriptLine(f, line); });
    });
    connect(ui->BitBtn5, &QPushButton::clicked, this, [this] {
        EditLines([](TScriptFields& f, int row, const QString& line) { ChangeScriptLine(f, row, line); });
    });
    connect(ui->BitBtn6, &QPushButton::clicked, this, [this] {
        EditLines([](TScriptFields& f, int row, const QString&) { RemoveScriptLine(f, row); });
    });
}

TProfileEditorControls TScript::Controls() const {
    return {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3, ui->BitBtn7, ui->Image1, ui->Edit1};
}

void TScript::Edit1Change() {
    RunGuarded(kSender, [this] { ShowProfileCheck(Collect(), Controls(), kActions); });
}

void TScript::ComboBox1Change(int protocol) {
    TScriptFields f = Collect();
    ChangeScriptProtocol(f, protocol);
    Fill(f);
    ShowLineButtons(ScriptLineClicked(f, ui->ListBox1->currentRow()));
}

void TScript::ApplyProtocolView(int protocol) {
    const TScriptProtocolView v = ScriptProtocolView(protocol);
    ui->Label4->setText(v.LineLabel);
    ui->Label4->setEnabled(v.LineLabelEnabled);
    ui->Label5->setText(v.HostLabel);
    ShowReadOnly(ui->Edit3, v.PortReadOnly);
    ui->Label3->setEnabled(v.PortLabelEnabled);
    for (QLineEdit* edit : {ui->Edit5, ui->Edit6})
        ShowReadOnly(edit, v.AccountReadOnly);
    ui->Label6->setEnabled(!v.AccountReadOnly);
    ui->Label7->setEnabled(!v.AccountReadOnly);
    ShowReadOnly(ui->Edit2, v.LinesReadOnly);
    ShowReadOnly(ui->ListBox1, v.LinesReadOnly);
}

void TScript::Edit3Change() {
    ShowLineButtons(ScriptLineButtons(Collect(), ui->Edit2->text(), ui->ListBox1->currentRow()));
}

void TScript::ListBox1Click() {
    const int row = ui->ListBox1->currentRow();
    if (row >= 0)
        ui->Edit2->setText(ui->ListBox1->item(row)->text());
    TScriptFields f = Collect();
    const TLineButtons buttons = ScriptLineClicked(f, row);
    // Only what the click changes: a rebuilt list would lose its scroll position.
    ui->Edit3->setText(f.Port);
    if (f.Lines.isEmpty())
        ui->ListBox1->clear();
    ShowLineButtons(buttons);
}

void TScript::ShowLineButtons(const TLineButtons& b) {
    ui->BitBtn4->setEnabled(b.Add);
    ui->BitBtn5->setEnabled(b.Change);
    ui->BitBtn6->setEnabled(b.Remove);
}

void TScript::EditLines(void (*edit)(TScriptFields&, int, const QString&)) {
    TScriptFields f = Collect();
    const int row = ui->ListBox1->currentRow();
    edit(f, row, ui->Edit2->text());
    Fill(f);
    ui->ListBox1->setCurrentRow(std::min(row, static_cast<int>(f.Lines.size()) - 1));
    Edit3Change();
    Edit1Change();
}

void TScript::Fill(const TScriptFields& f) {
    ui->Edit1->setText(f.Title);
    protocol_ = f.Protocol;
    ui->ComboBox1->setCurrentIndex(f.Protocol >= 0 && f.Protocol < kScriptProtocolCount ? f.Protocol : -1);
    ApplyProtocolView(f.Protocol);
    ui->Edit4->setText(f.Host);
    ui->Edit3->setText(f.Port);
    ui->ListBox1->clear();
    ui->ListBox1->addItems(f.Lines);
    ui->CheckBox1->setChecked(f.Active);
    ui->Edit5->setText(f.Username);
    ui->Edit6->setText(f.Password);
}

TScriptFields TScript::Collect() const {
    TScriptFields f;
    f.Title = ui->Edit1->text();
    const int index = ui->ComboBox1->currentIndex();
    f.Protocol = index >= 0 ? index : protocol_;
    f.Host = ui->Edit4->text();
    f.Port = ui->Edit3->text();
    for (int i = 0; i < ui->ListBox1->count(); ++i)
        f.Lines << ui->ListBox1->item(i)->text();
    f.Active = ui->CheckBox1->isChecked();
    f.Username = ui->Edit5->text();
    f.Password = ui->Edit6->text();
    return f;
}

} // namespace kx
