#include "monitor/dialogs/frmNewRouter.h"

#include "ui_frmNewRouter.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/SaveAbort.h"

#include <QStyle>

namespace kx {

namespace {

const QString kSender = QStringLiteral("TNewRouter");

// Filled by the detection, but still editable.
void Grey(QLineEdit* edit) {
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, edit->style()->standardPalette().color(QPalette::Button));
    edit->setPalette(pal);
}

} // namespace

TNewRouter::TNewRouter() : ui(std::make_unique<Ui::TNewRouter>()) {
    ui->setupUi(this);
    const LanguageTable& t = Language();
    setWindowTitle(t.Title_NewRouter);
    ui->PageControl1->setTabText(0, t.Tab_NewRouterIPDetect);
    ui->PageControl1->setTabText(1, t.Tab_NewRouterINI);
    ui->Memo1->setPlainText(t.Memo_NewRouter);
    ui->Label1->setText(t.Label_IPAddress_NewRouter);
    ui->Label14->setText(QStringLiteral("Port"));
    ui->Label2->setText(t.Label_Username);
    ui->Label3->setText(t.Label_Password);
    ui->Label4->setText(t.Label_Statussite);
    ui->Label15->setText(t.Label_Loginsite);
    ui->Label18->setText(t.Label_Logoutsite);
    ui->BitBtn1->setText(t.Btn_Find);
    ui->Label10->setText(t.Label_NewRouterShortname);
    ui->Edit10->setToolTip(t.Label_NewRouterShornameExample);
    ui->Edit10->setMaxLength(kMaxBrandLength);
    ui->Label11->setText(t.Label_NewRouterRoutertype);
    ui->Label12->setText(t.Label_NewRouterManufacturer);
    ui->Label5->setText(QStringLiteral("BeforeIP"));
    ui->Label6->setText(QStringLiteral("AfterIP"));
    ui->Label7->setText(QStringLiteral("NotOnlineCheck"));
    ui->Label8->setText(QStringLiteral("IsOnlineCheck"));
    ui->Label9->setText(QStringLiteral("StatusSite"));
    ui->Label16->setText(QStringLiteral("LoginSite"));
    ui->Label17->setText(QStringLiteral("LogoutSite"));
    ui->Label13->setText(t.Label_NewRouterDisconnect);
    ui->Label19->setText(t.Label_ConnectionType);
    ui->ComboBox1->addItems({QStringLiteral("xDSL"), QStringLiteral("Modem"), QStringLiteral("Dynamic IP"),
                             QStringLiteral("Static IP")});
    for (QLineEdit* edit : {ui->Edit8, ui->Edit9, ui->Edit16, ui->Edit17})
        Grey(edit);

    for (QLineEdit* edit : {ui->Edit1, ui->Edit4, ui->Edit14})
        connect(edit, &QLineEdit::textEdited, this, [this] { Edit1Change(); });
    for (QLineEdit* edit : {ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8, ui->Edit9, ui->Edit10, ui->Edit11,
                            ui->Edit12, ui->Edit16, ui->Edit17})
        connect(edit, &QLineEdit::textEdited, this, [this] { Edit5Change(); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    WireSave(this, kSender, ui->BitBtn3, &SaveNewRouter, &LanguageTable::Btn_Insert);
    WireAbort(this, kSender, ui->BitBtn2, &AbortNewRouter);

    RunGuarded(kSender, [this] { Fill(OpenNewRouter()); });
    Edit1Change();
}

TNewRouter::~TNewRouter() = default;

void TNewRouter::Fill(const TNewRouterFields& f) {
    ui->Edit1->setText(f.Address);
    ui->Edit14->setText(f.Port);
    ui->Edit2->setText(f.UserName);
    ui->Edit3->setText(f.Password);
    ui->Edit4->setText(f.StatusPage);
    ui->Edit15->setText(f.LoginSequence);
    ui->Edit18->setText(f.LogoutSequence);
    ui->Edit10->setText(f.Brand);
    ui->Edit11->setText(f.Name);
    ui->Edit12->setText(f.Domain);
    ui->Edit5->setText(f.BeforeIP);
    ui->Edit6->setText(f.AfterIP);
    ui->Edit7->setText(f.NotOnlineCheck);
    ui->Edit8->setText(f.IsOnlineCheck);
    ui->Edit9->setText(f.StatusSite);
    ui->Edit16->setText(f.LoginSite);
    ui->Edit17->setText(f.LogoutSite);
    ui->Edit13->setText(f.Disconnect);
    ui->ComboBox1->setCurrentIndex(static_cast<int>(f.ConnectionType));
}

TNewRouterFields TNewRouter::Collect() const {
    TNewRouterFields f;
    f.Address = ui->Edit1->text();
    f.Port = ui->Edit14->text();
    f.UserName = ui->Edit2->text();
    f.Password = ui->Edit3->text();
    f.StatusPage = ui->Edit4->text();
    f.LoginSequence = ui->Edit15->text();
    f.LogoutSequence = ui->Edit18->text();
    f.Brand = ui->Edit10->text();
    f.Name = ui->Edit11->text();
    f.Domain = ui->Edit12->text();
    f.BeforeIP = ui->Edit5->text();
    f.AfterIP = ui->Edit6->text();
    f.NotOnlineCheck = ui->Edit7->text();
    f.IsOnlineCheck = ui->Edit8->text();
    f.StatusSite = ui->Edit9->text();
    f.LoginSite = ui->Edit16->text();
    f.LogoutSite = ui->Edit17->text();
    f.Disconnect = ui->Edit13->text();
    f.ConnectionType = static_cast<TConnectionType>(std::max(0, ui->ComboBox1->currentIndex()));
    return f;
}

void TNewRouter::Edit1Change() {
    if (FindAllowed(Collect()))
        findEnabled_ = true;
    ui->BitBtn1->setEnabled(findEnabled_ && !detecting_);
    if (ui->Edit9->text() != ui->Edit4->text()) {
        ui->Edit9->setText(ui->Edit4->text());
        Edit5Change();
    }
}

void TNewRouter::Edit5Change() {
    RunGuarded(kSender, [this] { ui->BitBtn3->setEnabled(InsertAllowed(Collect())); });
}

void TNewRouter::BitBtn1Click() {
    if (detecting_)
        return;
    // The fetches keep the event loop running: no second detection meanwhile.
    detecting_ = true;
    ui->BitBtn1->setEnabled(false);
    bool filled = false;
    TNewRouterFields f = Collect();
    RunGuarded(kSender, [&] { filled = DetectRouter(f); });
    detecting_ = false;
    ui->BitBtn1->setEnabled(findEnabled_);
    if (!filled)
        return;
    Fill(f);
    ui->PageControl1->setCurrentWidget(ui->TabSheet2);
    Edit5Change();
}

} // namespace kx
