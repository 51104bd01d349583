#include "monitor/dialogs/frmInfos.h"

#include "ui_frmInfos.h"

#include "monitor/core/app/ProfileFiles.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/forms/MakerLinks.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/tray/TrayIcon.h"
#include "monitor/core/tray/TrayMenu.h"

#include <QAction>
#include <QMouseEvent>

namespace kx {

namespace {
const QString kSender = QStringLiteral("TInfos");
}

TInfos::TInfos(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Infos>()) {
    ui->setupUi(this);
    const LanguageTable& t = Language();
    setWindowTitle(t.Title_Infos);
    ui->Image1->setPixmap(QPixmap(QStringLiteral(":/monitor/icons/app/48/MAINICON.png")));
    ui->Image8->setPixmap(QPixmap(QStringLiteral(":/monitor/icons/app/32/MAINICON.png")));
    ui->Image8->setCursor(Qt::PointingHandCursor);
    const std::pair<QLabel*, std::pair<QString, QString>> legend[] = {
        {ui->L1, {t.Label_InfoSearching, t.Hint_InfoSearching}},
        {ui->L2, {t.Label_InfoOffline, t.Hint_InfoOffline}},
        {ui->L3, {t.Label_InfoOnline, t.Hint_InfoOnline}},
        {ui->L4, {t.Label_InfoError, t.Hint_InfoError}},
        {ui->L5, {t.Label_InfoNoAnswer, t.Hint_InfoNoAnswer}},
        {ui->L6, {t.Label_InfoNoRouter, t.Hint_InfoNoRouter}},
    };
    for (const auto& [label, texts] : legend) {
        label->setText(texts.first);
        label->setToolTip(texts.second);
    }
    ui->Label11->setText(t.Label_InfoISPIP);
    ui->Label12->setText(t.Label_InfoLocalIP);
    ui->Button1->setText(t.Btn_InfoMore);
    ui->BitBtn1->setText(t.Btn_OK);
    ui->LIP->hide();
    ui->NIP->hide();
    for (QWidget* link : {static_cast<QWidget*>(ui->Label4), static_cast<QWidget*>(ui->Label5),
                          static_cast<QWidget*>(ui->Label6), static_cast<QWidget*>(ui->Image8)})
        link->installEventFilter(this);

    auto* help = new QAction(this);
    help->setObjectName(QStringLiteral("Action1"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(help);
    connect(help, &QAction::triggered, this, [] { RunGuarded(kSender, [] { Help1Click(); }); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QWidget::hide);
    connect(ui->Button1, &QPushButton::clicked, this, &TInfos::Button1Click);

    TInfosFields fields;
    RunGuarded(kSender, [&fields] { fields = OpenInfos(); });
    Fill(fields);
    frmInfos::Unit().View = this;
    InfosChanged();
}

TInfos::~TInfos() {
    if (frmInfos::Unit().View == this)
        frmInfos::Unit().View = nullptr;
}

void TInfos::Fill(const TInfosFields& f) {
    ui->Label1->setText(f.Title);
    ui->Label3->setText(f.Hint);
    ui->Label4->setText(f.RouterLink);
    ui->Label4->setVisible(f.RouterLinkVisible);
    ui->Label5->setText(f.MakerLink);
    ui->Label5->setVisible(f.MakerLinkVisible);
    ui->Image8->setVisible(f.LogoVisible);
    ui->Label6->setText(f.MailLink);
    ui->Label6->setVisible(f.MailLinkVisible);
    ui->Button1->setVisible(f.MoreVisible);
}

TInfosFields TInfos::Collect() const {
    TInfosFields f;
    f.Title = ui->Label1->text();
    f.Hint = ui->Label3->text();
    f.RouterLink = ui->Label4->text();
    f.RouterLinkVisible = !ui->Label4->isHidden();
    f.MakerLink = ui->Label5->text();
    f.MakerLinkVisible = !ui->Label5->isHidden();
    f.LogoVisible = !ui->Image8->isHidden();
    f.MailLink = ui->Label6->text();
    f.MailLinkVisible = !ui->Label6->isHidden();
    f.MoreVisible = !ui->Button1->isHidden();
    return f;
}

void TInfos::InfosChanged() {
    const frmInfos::State& s = frmInfos::Unit();
    ui->Label7->setText(s.Label7);
    ui->LIP->setText(s.LIP);
    ui->Memo1->setText(s.LIP);
    ui->NIP->setText(s.NIP);
    ui->Memo2->setText(s.NIP);
    QLabel* const labels[] = {ui->L1, ui->L2, ui->L3, ui->L4, ui->L5, ui->L6};
    QLabel* const images[] = {ui->I_Searching, ui->I_Offline,  ui->I_Online,
                              ui->I_Error,     ui->I_NetError, ui->I_Disabled};
    for (int i = 0; i < 6; ++i) {
        QFont font = labels[i]->font();
        font.setBold(s.BoldLegend == i + 1);
        labels[i]->setFont(font);
        if (s.LegendLoaded && images[i]->pixmap().isNull())
            images[i]->setPixmap(QPixmap(StateIconPath(images[i]->objectName() + s.LegendSuffix)));
    }
}

void TInfos::ShowInfos() {
    show();
    raise();
    activateWindow();
}

bool TInfos::InfosVisible() const {
    return isVisible();
}

void TInfos::showEvent(QShowEvent* event) {
    RunGuarded(kSender, [this] {
        TInfosFields fields = Collect();
        RefreshInfos(fields);
        Fill(fields);
    });
    // While hidden the window was not kept up to date.
    InfosChanged();
    QDialog::showEvent(event);
}

bool TInfos::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QDialog::eventFilter(watched, event);
    RunGuarded(kSender, [this, watched] {
        if (watched == ui->Label6)
            OpenWebPage(InfosMailTarget());
        else if (watched == ui->Label4)
            OpenWebPage(MakerRedirectLink(ui->Label4->text()));
        else
            OpenWebPage(MakerRedirectLink(ui->Label5->text()));
    });
    return true;
}

void TInfos::Button1Click() {
    hide();
    RunGuarded(kSender, [] { ShowIpConfig(); });
    ShowInfos();
    ui->BitBtn1->setFocus();
}

} // namespace kx
