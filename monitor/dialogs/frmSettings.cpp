#include "monitor/dialogs/frmSettings.h"

#include "ui_frmSettings.h"

#include "monitor/core/app/Startup.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayIcon.h"
#include "monitor/core/tray/TrayMenu.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QStyle>

namespace kx {

namespace {

const QString kSender = QStringLiteral("TSettings");

void Show(QWidget* w, const frmSettings::Control& c) {
    w->setVisible(c.Visible);
    w->setEnabled(c.Enabled);
}

// A disabled router field takes the colour of button faces.
void ShowEdit(QLineEdit* edit, const frmSettings::EditControl& c) {
    Show(edit, c);
    if (edit->text() != c.Text)
        edit->setText(c.Text);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base,
                 edit->style()->standardPalette().color(c.Enabled ? QPalette::Base : QPalette::Button));
    edit->setPalette(pal);
}

void ShowCheck(QCheckBox* box, const frmSettings::CheckControl& c, const QString& caption) {
    Show(box, c);
    box->setChecked(c.Checked);
    box->setText(caption);
    QFont f = box->font();
    f.setStrikeOut(c.StruckOut);
    box->setFont(f);
}

void ShowLabel(QLabel* label, const frmSettings::LabelControl& c) {
    Show(label, c);
    label->setText(c.Caption);
}

} // namespace

TSettings::TSettings(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TSettings>()) {
    ui->setupUi(this);
    frmSettings::Unit().Window.View = this;
    LoadPictures();

    connect(ui->BitBtn1, &QPushButton::clicked, this, [] { RunGuarded(kSender, [] { BitBtn1Click(); }); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, [] { RunGuarded(kSender, [] { BitBtn2Click(); }); });
    connect(ui->BitBtn3, &QPushButton::clicked, this, [] { RunGuarded(kSender, [] { Exit1Click(); }); });
    connect(ui->BitBtn4, &QPushButton::clicked, this, [] { RunGuarded(kSender, [] { Help1Click(); }); });
    connect(ui->BitBtn5, &QPushButton::clicked, this, [] { RunGuarded(kSender, [] { OpenRouterList(); }); });
    connect(ui->Button1, &QPushButton::clicked, this, [] { RunGuarded(kSender, [] { OpenEventSounds(); }); });
    auto* action1 = new QAction(this);
    action1->setObjectName(QStringLiteral("Action1"));
    action1->setShortcut(QKeySequence(Qt::Key_F1));
    action1->setShortcutContext(Qt::WindowShortcut);
    addAction(action1);
    connect(action1, &QAction::triggered, this, [] { RunGuarded(kSender, [] { Action1Execute(); }); });

    RunGuarded(kSender, [this] { endCode_ = SettingsFormCreate(); });
}

TSettings::~TSettings() {
    if (frmSettings::Unit().Window.View == this)
        frmSettings::Unit().Window.View = nullptr;
}

void TSettings::LoadPictures() {
    // The direct-connection picture and the state icons that the status proxy serves.
    const auto load = [](QLabel* label, const QString& resource) {
        const QPixmap picture(resource);
        if (!picture.isNull())
            label->setPixmap(picture);
    };
    load(ui->Img_NIC, QStringLiteral(":/monitor/images/Img_NIC.png"));
    for (QLabel* image : {ui->I_Offline, ui->I_Online, ui->I_Error, ui->I_NetError, ui->I_Disabled,
                          ui->I_Searching, ui->I_Dialing, ui->I_Online2})
        load(image, StateIconPath(image->objectName() + IconSuffix()));
}

void TSettings::ControlsChanged() {
    const frmSettings::State& s = frmSettings::Unit();
    const frmSettings::SettingsFields& c = s.Window.Fields;
    const LanguageTable& t = Language();
    setWindowTitle(s.Window.Caption);
    ui->Button1->setText(t.Btn_more);
    ui->BitBtn1->setText(t.Btn_OK);
    ui->BitBtn2->setText(t.Btn_Abort);
    ui->BitBtn3->setText(t.Btn_Exit);
    ui->BitBtn4->setText(t.Btn_Help);
    ui->BitBtn5->setText(t.Btn_Routers);
    ShowLabel(ui->Label1, c.AddressLabel);
    ShowLabel(ui->Label2, c.IntervalLabel);
    ShowLabel(ui->Label4, c.UserLabel);
    ShowLabel(ui->Label5, c.PasswordLabel);
    ShowLabel(ui->Label6, c.PortLabel);
    ShowLabel(ui->Label7, c.AutostartNote);
    ShowEdit(ui->Edit1, c.RouterAddress);
    ShowEdit(ui->Edit2, c.RouterUser);
    ShowEdit(ui->Edit3, c.RouterPassword);
    ShowEdit(ui->Edit4, c.RouterPort);
    Show(ui->SpinEdit1, c.Interval);
    ui->SpinEdit1->setValue(c.Interval.Value);
    ShowCheck(ui->CheckBox1, c.Autostart, t.ChkBox_AutoStart);
    ShowCheck(ui->CheckBox2, c.PauseOnErrors, t.ChkBox_StopOnErrors);
    ShowCheck(ui->CheckBox3, c.PlaySounds, t.ChkBox_PlaySounds);
    ShowCheck(ui->CheckBox5, c.AskBeforeDialing, t.ChkBox_AskBefore);
    ui->Img_NIC->setVisible(c.DirectPicture.Visible);
    // Until their dialogs are part of the program, "more" and Routers open nothing.
    ui->Button1->setEnabled(DialogRegistered(TDialog::Sounds));
    ui->BitBtn5->setEnabled(DialogRegistered(TDialog::Routers));
}

void TSettings::CollectControls() {
    frmSettings::SettingsFields& c = frmSettings::Unit().Window.Fields;
    c.RouterAddress.Text = ui->Edit1->text();
    c.RouterUser.Text = ui->Edit2->text();
    c.RouterPassword.Text = ui->Edit3->text();
    c.RouterPort.Text = ui->Edit4->text();
    c.Interval.Value = ui->SpinEdit1->value();
    c.Autostart.Checked = ui->CheckBox1->isChecked();
    c.PauseOnErrors.Checked = ui->CheckBox2->isChecked();
    c.PlaySounds.Checked = ui->CheckBox3->isChecked();
    c.AskBeforeDialing.Checked = ui->CheckBox5->isChecked();
}

void TSettings::ShowSettings() {
    // show() alone leaves a minimised window minimised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TSettings::HideSettings() {
    hide();
}

void TSettings::MinimizeSettings() {
    showMinimized();
}

bool TSettings::SettingsVisible() const {
    return isVisible() && !isMinimized();
}

void TSettings::FocusRouterAddress() {
    if (ui->Edit1->isVisible() && ui->Edit1->isEnabled()) {
        ui->Edit1->setFocus();
        ui->Edit1->selectAll();
    } else {
        ui->BitBtn1->setFocus();
    }
}

void TSettings::Terminate() {
    QCoreApplication::exit(0);
}

void TSettings::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunGuarded(kSender, [] { BitBtn2Click(); });
}

} // namespace kx
