#include "monitor/dialogs/frmNetTime.h"

#include "ui_frmNetTime.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/SaveAbort.h"

#include <QPainter>
#include <QPixmap>

namespace kx {

namespace {

const QString kSender = QStringLiteral("TNetTime");

// A round mark: filled for the set of an online line, a ring for the other.
QIcon Mark(const QColor& colour, bool filled) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), filled ? 1 : 3));
    p.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

} // namespace

TNetTime::TNetTime() : TNetTime(TDialogPreset{}) {}

TNetTime::TNetTime(const TDialogPreset& preset) : ui(std::make_unique<Ui::TNetTime>()) {
    ui->setupUi(this);
    const TNetTimePreset* p = std::get_if<TNetTimePreset>(&preset);
    FormCreate(p ? *p : TNetTimePreset{});
}

TNetTime::~TNetTime() = default;

void TNetTime::FormCreate(const TNetTimePreset& preset) {
    const LanguageTable& t = Language();
    setWindowTitle(t.Title_Time);
    ui->GroupBox1->setTitle(t.Group_TimeSettings);
    ui->Label1->setText(t.Label_Country);
    ui->Label2->setText(t.Label_Timeservers);
    ui->Label3->setText(t.Label_Timeserver);
    ui->Label4->setText(t.Label_TimeInterval);
    ui->Label5->setText(t.Label_TimeNotUpdate);
    ui->Edit2->setToolTip(t.Hint_TimeNotUpdate);
    ui->CheckBox1->setText(t.ChkBox_TimeActive);
    ui->CheckBox2->setText(t.ChkBox_TimeServerActive);
    ui->SpeedButton1->setToolTip(t.Hint_TimeCheckServer);
    ui->SpeedButton2->setToolTip(t.Hint_TimeSyncNow);
    ui->SpinEdit1->setRange(TNetTimeFields::MinInterval, TNetTimeFields::MaxInterval);

    RunGuarded(kSender, [&] {
        const TNetTimeOpening opening = OpenNetTime(DialogBusy(TDialog::NetTime));
        ui->MyCountries->addItems(opening.Keys);
        ui->SelCountries->addItems(opening.Regions.Regions);
        ui->SelCountries->setCurrentRow(opening.Regions.Selected);
        Fill(opening.Fields);
    });
    frmNetTime::Unit().NetTimeConnState = preset.NetTimeConnState;
    const bool online = preset.ReachablePictures;
    marks_ = {Mark(QColor(160, 160, 160), online), Mark(QColor(40, 170, 60), online),
              Mark(QColor(210, 50, 50), online)};

    pings_.OnReply = [this](int index, const TPingResult& r) { IdIcmpClient1Reply(index, r); };
    pings_.OnDone = [this] { setWindowTitle(Language().Title_Time); };
    connect(ui->SelCountries, &QListWidget::currentRowChanged, this, [this] { SelCountriesClick(); });
    connect(ui->ListView1, &QListWidget::currentItemChanged, this, [this] { ListView1SelectItem(); });
    connect(ui->SpeedButton1, &QToolButton::clicked, this,
            [this] { RunGuarded(kSender, [this] { SpeedButton1Click(); }); });
    connect(ui->SpeedButton2, &QToolButton::clicked, this,
            [this] { RunGuarded(kSender, [this] { SpeedButton2Click(); }); });
    WireSaveAbort(this, kSender, ui->BitBtn1, ui->BitBtn2, &SaveNetTime);
}

void TNetTime::Fill(const TNetTimeFields& f) {
    ui->Edit1->setText(f.Hostname);
    ui->SpinEdit1->setValue(f.Interval);
    ui->CheckBox1->setChecked(f.Active);
    ui->CheckBox2->setChecked(f.Server);
    ui->Edit2->setText(f.NotRun);
}

TNetTimeFields TNetTime::Collect() const {
    TNetTimeFields f;
    f.Hostname = ui->Edit1->text();
    f.Interval = ui->SpinEdit1->value();
    f.Active = ui->CheckBox1->isChecked();
    f.Server = ui->CheckBox2->isChecked();
    f.NotRun = ui->Edit2->text();
    return f;
}

void TNetTime::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (ui->ListView1->count() == 0 && ui->SelCountries->count() > 0)
        SelCountriesClick();
}

void TNetTime::SelCountriesClick() {
    if (const QListWidgetItem* item = ui->SelCountries->currentItem())
        RunGuarded(kSender, [&] { FillServerList(item->text()); });
}

void TNetTime::FillServerList(const QString& region) {
    const QStringList servers = TimeServersOf(region);
    ui->ListView1->clear();
    for (const QString& server : servers) {
        auto* item = new QListWidgetItem(marks_[NotPinged], server, ui->ListView1);
        item->setData(Qt::UserRole, NotPinged);
    }
    const int conn = frmNetTime::Unit().NetTimeConnState;
    if (!servers.isEmpty() && (conn == 1 || conn == 4))
        setWindowTitle(Language().Title_TimePinging);
    pings_.Start(servers);
}

void TNetTime::IdIcmpClient1Reply(int index, const TPingResult& result) {
    QListWidgetItem* item = ui->ListView1->item(index);
    if (!item)
        return;
    const TMark mark = result.Reached ? Reachable : Unreachable;
    item->setIcon(marks_[mark]);
    item->setData(Qt::UserRole, mark);
    item->setToolTip(result.ByTcp ? Language().Hint_TimeTcpProbe : QString());
}

void TNetTime::ListView1SelectItem() {
    if (const QListWidgetItem* item = ui->ListView1->currentItem())
        ui->Edit1->setText(item->text());
}

void TNetTime::SpeedButton1Click() {
    CheckTimeServer(ui->Edit1->text());
}

void TNetTime::SpeedButton2Click() {
    SynchronizeNow(Collect(), [this](bool highlight) {
        QPalette palette = ui->Edit2->palette();
        palette.setColor(QPalette::Base,
                         highlight ? QColor(255, 157, 157) : this->palette().color(QPalette::Base));
        ui->Edit2->setPalette(palette);
    });
}

} // namespace kx
