#include "monitor/dialogs/frmDnsService.h"

#include "ui_frmDnsService.h"

#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/SaveAbort.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kx {

namespace {

// A picture of Size on a transparent ground, drawn by Paint.
template <class F> QPixmap Drawn(const QSize& size, F&& paint) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(pixmap.rect()));
    return pixmap;
}

// The logo: the service's name on a badge of a colour of its own.
QPixmap LogoPicture(const QString& name, const QSize& size, int hue) {
    return Drawn(size, [&](QPainter& p, const QRectF& area) {
        const QRectF frame = area.adjusted(1, 1, -1, -1);
        p.setPen(QPen(QColor::fromHsv(hue, 200, 120), 2));
        p.setBrush(QColor::fromHsv(hue, 90, 245));
        p.drawRoundedRect(frame, 8, 8);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(size.height() * 2 / 5);
        p.setFont(font);
        p.setPen(QColor::fromHsv(hue, 220, 90));
        p.drawText(frame, Qt::AlignCenter, name);
    });
}

// The small link icon: an arrow out of a box.
QPixmap LinkPicture() {
    return Drawn(QSize(16, 16), [](QPainter& p, const QRectF&) {
        p.setPen(QPen(QColor(30, 80, 170), 1.6));
        p.drawPolyline(QPolygonF({{9, 3}, {2.5, 3}, {2.5, 13.5}, {13, 13.5}, {13, 7}}));
        p.drawLine(QPointF(7, 9), QPointF(14, 2));
        p.drawPolyline(QPolygonF({{9.5, 2}, {14, 2}, {14, 6.5}}));
    });
}

// The lock beside the SSL box.
QPixmap LockPicture() {
    return Drawn(QSize(16, 16), [](QPainter& p, const QRectF&) {
        p.setPen(QPen(QColor(90, 90, 90), 1.6));
        QPainterPath shackle;
        shackle.moveTo(4.5, 8);
        shackle.lineTo(4.5, 5);
        shackle.arcTo(QRectF(4.5, 1.5, 7, 7), 180, -180);
        shackle.lineTo(11.5, 8);
        p.drawPath(shackle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 160, 40));
        p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
    });
}

int HueOf(const TBuiltinService& d) {
    return static_cast<int>(qHash(QLatin1String(d.FormName)) % 360);
}

} // namespace

TDnsServiceForm::TDnsServiceForm(TDialog dialog, QWidget* parent)
    : QDialog(parent), d_(BuiltinService(dialog)), ui(std::make_unique<Ui::TDnsService>()) {
    ui->setupUi(this);
    setObjectName(QLatin1String(d_.FormName));
    const bool basic = d_.Shape == TDnsServiceShape::Basic;
    ui->Label4->setVisible(d_.HasUsername);
    ui->Edit3->setVisible(d_.HasUsername);
    ui->Label5->setVisible(!basic);
    ui->Edit4->setVisible(!basic);
    ui->CheckBox4->setVisible(!basic);
    // The lock of the SSL box; of the extended shape only companity shows a picture there.
    ui->Image2->setVisible(basic || d_.SignUpPage.Page);
    // The hot area over logo and "more" leads to the home page; companity's icon leads elsewhere.
    ui->Image6->setVisible(!d_.SignUpPage.Page);
    if (!basic)
        ui->Image2->setCursor(Qt::ArrowCursor);
    for (QWidget* image : {ui->Image1, ui->Image2, ui->Image3, ui->Image6})
        image->installEventFilter(this);
    WireSaveAbort(
        this, DnsServiceClassName(d_), ui->BitBtn1, ui->BitBtn2,
        [this](const TDnsServiceFields& f) { SaveDnsService(d_, f); },
        [this] { return AbortDnsService(d_); });
    Guarded(&TDnsServiceForm::FormCreate);
}

TDnsServiceForm::~TDnsServiceForm() = default;

void TDnsServiceForm::Guarded(void (TDnsServiceForm::*handler)()) {
    RunGuarded(DnsServiceClassName(d_), [this, handler] { (this->*handler)(); });
}

void TDnsServiceForm::FormCreate() {
    const TDnsServiceTexts texts = DnsServiceTexts(d_);
    FillTexts(texts);
    DrawPictures(texts);
    Fill(OpenDnsService(d_));
}

void TDnsServiceForm::FillTexts(const TDnsServiceTexts& t) {
    const bool basic = d_.Shape == TDnsServiceShape::Basic;
    setWindowTitle(t.Caption);
    ui->Memo1->setPlainText(t.Description);
    ui->GroupBox1->setTitle(t.Group);
    ui->Label1->setText(t.Hostname);
    ui->Label2->setText(t.Password);
    ui->Label3->setText(t.More);
    ui->Label4->setText(t.Username);
    ui->Label5->setText(t.MailExchanger);
    ui->Label1->setBuddy(ui->Edit1);
    ui->Label2->setBuddy(ui->Edit2);
    ui->Label4->setBuddy(ui->Edit3);
    ui->Label5->setBuddy(ui->Edit4);
    ui->CheckBox1->setText(t.ActiveBox);
    ui->CheckBox2->setText(t.SecondBox);
    ui->CheckBox3->setText(basic ? t.ForceUpdate : t.BackMX);
    ui->CheckBox4->setText(t.ForceUpdate);
    ui->Image1->setToolTip(t.LinkHint);
    ui->Image3->setToolTip(t.SignUpHint.isEmpty() ? t.LinkHint : t.SignUpHint);
    ui->Image6->setToolTip(t.LinkHint);
    ui->CheckBox2->setToolTip(t.SslHint);
    ui->Image2->setToolTip(t.SslHint);
}

void TDnsServiceForm::DrawPictures(const TDnsServiceTexts& t) {
    ui->Image1->setPixmap(LogoPicture(t.Logo, ui->Image1->minimumSize(), HueOf(d_)));
    ui->Image3->setPixmap(LinkPicture());
    ui->Image2->setPixmap(d_.Shape == TDnsServiceShape::Basic
                              ? LockPicture()
                              : LogoPicture(QStringLiteral("DNS"), ui->Image2->minimumSize(), HueOf(d_)));
}

void TDnsServiceForm::Fill(const TDnsServiceFields& f) {
    const bool basic = d_.Shape == TDnsServiceShape::Basic;
    ui->Edit1->setText(f.Hostname);
    ui->Edit2->setText(f.Password);
    ui->Edit3->setText(f.Username);
    ui->Edit4->setText(f.MailExchanger);
    ui->CheckBox1->setChecked(f.Active);
    ui->CheckBox2->setChecked(basic ? f.SSL : f.Wildcard);
    ui->CheckBox3->setChecked(basic ? f.ForceUpdate : f.BackMX);
    ui->CheckBox4->setChecked(!basic && f.ForceUpdate);
}

TDnsServiceFields TDnsServiceForm::Collect() const {
    const bool basic = d_.Shape == TDnsServiceShape::Basic;
    TDnsServiceFields f;
    f.Hostname = ui->Edit1->text();
    f.Password = ui->Edit2->text();
    f.Active = ui->CheckBox1->isChecked();
    if (d_.HasUsername)
        f.Username = ui->Edit3->text();
    if (basic) {
        f.SSL = ui->CheckBox2->isChecked();
        f.ForceUpdate = ui->CheckBox3->isChecked();
    } else {
        f.Wildcard = ui->CheckBox2->isChecked();
        f.MailExchanger = ui->Edit4->text();
        f.BackMX = ui->CheckBox3->isChecked();
        f.ForceUpdate = ui->CheckBox4->isChecked();
    }
    return f;
}

void TDnsServiceForm::Image1Click() {
    OpenDnsServiceLink(d_, TDnsServiceLinkKind::HomePage);
}

void TDnsServiceForm::Image2Click() {
    if (d_.Shape != TDnsServiceShape::Basic)
        return; // only a picture
    TDnsServiceFields f = Collect();
    ToggleSsl(f);
    Fill(f);
}

void TDnsServiceForm::Image3Click() {
    OpenDnsServiceLink(d_, TDnsServiceLinkKind::SignUpPage);
}

bool TDnsServiceForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ui->Image1 || watched == ui->Image6)
            Guarded(&TDnsServiceForm::Image1Click);
        else if (watched == ui->Image2)
            Guarded(&TDnsServiceForm::Image2Click);
        else if (watched == ui->Image3)
            Guarded(&TDnsServiceForm::Image3Click);
        else
            return QDialog::eventFilter(watched, event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDnsServiceForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The hot area covers the logo and the word "more".
    ui->Image6->setGeometry(ui->Image1->geometry().united(ui->Label3->geometry()));
    ui->Image6->raise();
}

} // namespace kx
