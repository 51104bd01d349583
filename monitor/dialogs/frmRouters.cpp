#include "monitor/dialogs/frmRouters.h"

#include "ui_frmRouters.h"

#include "monitor/core/app/CopyCommands.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/forms/NewRouter.h"
#include "monitor/core/forms/Routers.h"
#include "monitor/core/forms/SubmitProfile.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/SaveAbort.h"
#include "monitor/dialogs/frmNewRouter.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace kx {

namespace {

const QString kSender = QStringLiteral("TRouters");
constexpr int kBrandIconCount = 26;

// ImageList1: one small router picture per brand, told apart by colour.
QIcon BrandIcon(int index) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = QColor::fromHsv((index * 360 / kBrandIconCount) % 360, 170, 200);
    p.setPen(body.darker(160));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 7.5, 13, 6), 1.5, 1.5);
    p.drawLine(QPointF(4, 7.5), QPointF(3, 2));
    p.drawLine(QPointF(12, 7.5), QPointF(13, 2));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(5, 10.5), 1, 1);
    p.drawEllipse(QPointF(8, 10.5), 1, 1);
    return QIcon(picture);
}

void InfoTip(QLabel* label) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    label->setPalette(pal);
}

} // namespace

TRouters::TRouters() : ui(std::make_unique<Ui::TRouters>()), newRouter_(std::make_unique<TNewRouter>()) {
    ui->setupUi(this);
    const LanguageTable& t = Language();
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Send1 = PopupMenu1->addAction(SendCaption());
    Send1->setObjectName(QStringLiteral("Send1"));
    Export1 = PopupMenu1->addAction(t.Menu_ExportToFile);
    Export1->setObjectName(QStringLiteral("Export1"));

    setWindowTitle(t.Title_Routers);
    ui->Label1->setText(t.Label_RoutersSelect);
    ui->BitBtn1->setText(t.Btn_RoutersActivate);
    ui->BitBtn4->setText(t.Btn_RoutersNew);
    ui->BitBtn5->setText(t.Btn_Export);
    ui->BitBtn1->setEnabled(false);
    ui->BitBtn5->setEnabled(false);
    InfoTip(ui->Label5);
    InfoTip(ui->Label2);
    QFont link = ui->Label2->font();
    link.setUnderline(true);
    ui->Label2->setFont(link);
    QPalette linkColour = ui->Label2->palette();
    linkColour.setColor(QPalette::WindowText, Qt::blue);
    ui->Label2->setPalette(linkColour);
    // The info line keeps its place while hidden: a list that shrank under a click would re-flow
    // its columns and put another entry under the mouse.
    ui->Label5->setText(QStringLiteral(" "));
    const int infoHeight = ui->Label5->sizeHint().height();
    ui->Label5->clear();
    for (QLabel* label : {ui->Label5, ui->Label2}) {
        QSizePolicy policy = label->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        label->setSizePolicy(policy);
        label->setMinimumHeight(infoHeight);
        label->hide();
    }
    ui->Label2->installEventFilter(this);
    // Dropped router profiles.
    ui->ListView1->setAcceptDrops(true);
    ui->ListView1->viewport()->setAcceptDrops(true);
    ui->ListView1->viewport()->installEventFilter(this);

    // The selection, not the current entry: the list makes its first entry current when it gets the
    // focus, and that is no choice of the user's.
    connect(ui->ListView1, &QListWidget::itemSelectionChanged, this,
            [this] { RunGuarded(kSender, [this] { MyInfo(SelectedIndex()); }); });
    connect(ui->ListView1, &QListWidget::itemDoubleClicked, this, [this] { BitBtn1Click(); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    WireAbort(this, kSender, ui->BitBtn2, &AbortRouters);
    connect(ui->BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(ui->BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(Export1, &QAction::triggered, this, [this] { Export1Click(); });
    connect(Send1, &QAction::triggered, this, [this] { Send1Click(); });

    // The "RenewRouters" command of another copy refills the open list.
    frmRouters::Unit().RefillRouterList = [this] { FillRouterList(); };
    RunGuarded(kSender, [this] {
        const TRoutersGeometry g = LoadRoutersGeometry();
        if (g.Stored) {
            resize(g.Width, g.Height);
            move(g.Left, g.Top);
        } else if (const QScreen* s = screen()) {
            move(s->availableGeometry().center() - rect().center());
        }
    });
    RunGuarded(kSender, [] { CheckRouterDatabase(); });
    RunGuarded(kSender, [this] { FillRouterList(); });
}

TRouters::~TRouters() {
    frmRouters::Unit().RefillRouterList = nullptr;
}

int TRouters::ResultFlag() const {
    return frmRouters::Unit().RouterActivated;
}

void TRouters::FillRouterList() {
    // Read first, so that a failure leaves the list as it was.
    const std::vector<TRouterEntry> entries = ReadRouterList();
    QListWidget* list = ui->ListView1;
    list->setUpdatesEnabled(false);
    list->clear();
    for (const TRouterEntry& e : entries)
        list->addItem(new QListWidgetItem(BrandIcon(e.Icon), e.Caption));
    list->setUpdatesEnabled(true);
    ui->BitBtn1->setEnabled(false);
    ui->BitBtn5->setEnabled(false);
    ui->Label5->hide();
    ui->Label2->hide();
}

const QListWidgetItem* TRouters::SelectedItem() const {
    const QList<QListWidgetItem*> selected = ui->ListView1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

int TRouters::SelectedIndex() const {
    const QListWidgetItem* item = SelectedItem();
    return item ? ui->ListView1->row(item) : -1;
}

QString TRouters::SelectedCaption() const {
    const QListWidgetItem* item = SelectedItem();
    return item ? item->text() : QString();
}

void TRouters::MyInfo(int index) {
    ui->Label2->hide();
    ui->BitBtn1->setEnabled(index >= 0);
    if (index < 0) {
        ui->Label5->hide();
        ui->BitBtn5->setEnabled(false);
        return;
    }
    const TRouterInfo info = kx::MyInfo(index, SelectedCaption());
    ui->Label5->setText(info.Info);
    ui->Label5->setVisible(info.InfoVisible);
    // The hint quotes imported texts: shown as they are, never as markup.
    ui->ListView1->setToolTip(QStringLiteral("<qt>") + info.Hint.toHtmlEscaped() + QStringLiteral("</qt>"));
    ui->BitBtn5->setEnabled(info.ExportEnabled);
    author_ = info.Author;
    ui->Label2->setText(info.Author);
    ui->Label2->setVisible(!info.Author.isEmpty());
}

void TRouters::BitBtn1Click() {
    RunGuarded(kSender, [this] {
        if (ActivateRouter(SelectedIndex(), SelectedCaption()))
            accept();
    });
}

void TRouters::BitBtn4Click() {
    newRouter_->exec();
    if (frmNewRouter::Unit().NewRouterResult != 0) {
        frmNewRouter::Unit().NewRouterResult = 0;
        RunGuarded(kSender, [this] { FillRouterList(); });
    }
}

void TRouters::BitBtn5Click() {
    PopupMenu1->popup(QCursor::pos());
}

void TRouters::Export1Click() {
    RunGuarded(kSender, [this] {
        if (SelectedIndex() >= kFirstDatabaseEntry)
            ExportRouterProfile(SelectedCaption());
    });
}

void TRouters::Send1Click() {
    RunGuarded(kSender, [this] {
        if (SelectedIndex() >= kFirstDatabaseEntry)
            SendRouterProfile(SelectedCaption());
    });
}

void TRouters::Label2Click() {
    RunGuarded(kSender, [this] { kx::Label2Click(author_, SelectedCaption()); });
}

bool TRouters::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Label2 && event->type() == QEvent::MouseButtonRelease) {
        Label2Click();
        return true;
    }
    if (watched != ui->ListView1->viewport())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls())
            break;
        const QList<QUrl> urls = drop->mimeData()->urls();
        drop->acceptProposedAction();
        RunGuarded(kSender, [&] { ImportDroppedProfiles(urls); });
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TRouters::done(int result) {
    RunGuarded(kSender, [this] { SaveRoutersGeometry({true, width(), height(), x(), y()}); });
    QDialog::done(result);
}

} // namespace kx
