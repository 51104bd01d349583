#include "monitor/dialogs/frmWinIPCONFIG.h"

#include "ui_frmWinIPCONFIG.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/GuardedCall.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QTextDocument>

namespace kx {

namespace {
const QString kSender = QStringLiteral("TWinIPCONFIG");
}

TWinIPCONFIG::TWinIPCONFIG(const TDialogPreset& preset, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::WinIPCONFIG>()) {
    ui->setupUi(this);
    const LanguageTable& t = Language();
    const QStyle* s = style();
    ui->ToolButtonAkt->setText(t.Btn_IPConfigRefresh);
    ui->ToolButtonAkt->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
    ui->ToolButtonRep->setText(t.Btn_IPConfigRenew);
    ui->ToolButtonRep->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
    ui->ToolButtonFrei->setText(t.Btn_IPConfigRelease);
    ui->ToolButtonFrei->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
    ui->ToolButton4->setText(t.Btn_IPConfigPrint);
    ui->ToolButton4->setIcon(s->standardIcon(QStyle::SP_FileIcon));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    ui->Memo1->setFont(mono);
    ui->Image1->setPixmap(QPixmap(QStringLiteral(":/monitor/icons/app/48/MAINICON.png")));
    ui->Image1->installEventFilter(this);

    if (const auto g = frmWinIPCONFIG::LoadGeometry())
        setGeometry(g->Left, g->Top, std::max(g->Width, frmWinIPCONFIG::kMinWidth),
                    std::max(g->Height, frmWinIPCONFIG::kMinHeight));
    if (const auto* shown = std::get_if<TIpConfigPreset>(&preset))
        Fill(*shown);

    using frmWinIPCONFIG::TAction;
    connect(ui->ToolButton1, &QToolButton::clicked, this, [this] { close(); });
    connect(ui->ToolButtonAkt, &QToolButton::clicked, this, [this] { Run(TAction::Refresh); });
    connect(ui->ToolButtonRep, &QToolButton::clicked, this, [this] { Run(TAction::Renew); });
    connect(ui->ToolButtonFrei, &QToolButton::clicked, this, [this] { Run(TAction::Release); });
    connect(ui->ToolButton4, &QToolButton::clicked, this,
            [this] { RunGuarded(kSender, [this] { ToolButton4Click(); }); });
}

TWinIPCONFIG::~TWinIPCONFIG() = default;

void TWinIPCONFIG::Fill(const TIpConfigPreset& shown) {
    const LanguageTable& t = Language();
    exitMode_ = shown.ExitMode;
    setWindowTitle(shown.Caption);
    ui->Memo1->setPlainText(shown.Lines.join(QLatin1Char('\n')));
    ui->ToolButton1->setText(exitMode_ ? t.Btn_IPConfigExit : t.Btn_IpConfigLeave);
    ui->ToolButton1->setIcon(
        style()->standardIcon(exitMode_ ? QStyle::SP_DialogCloseButton : QStyle::SP_ArrowBack));
}

TIpConfigPreset TWinIPCONFIG::Collect() const {
    TIpConfigPreset shown;
    shown.Caption = windowTitle();
    const QString text = ui->Memo1->toPlainText();
    shown.Lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    shown.ExitMode = exitMode_;
    return shown;
}

void TWinIPCONFIG::SetStatus(const QString& text) {
    ui->StatusBar1->showMessage(text);
    ui->StatusBar1->repaint();
}

void TWinIPCONFIG::Run(frmWinIPCONFIG::TAction action) {
    RunGuarded(kSender, [this, action] {
        SetStatus(frmWinIPCONFIG::StatusTextOf(action));
        if (frmWinIPCONFIG::ConfirmAction(action)) {
            TIpConfigPreset shown = Collect();
            const QStringList listing = shown.Lines;
            shown.Lines.clear();
            Fill(shown);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                shown.Lines = frmWinIPCONFIG::LinesAfter(action, listing,
                                                         frmWinIPCONFIG::RunAction(action, windowTitle()));
            } catch (...) {
                QApplication::restoreOverrideCursor();
                SetStatus({});
                throw;
            }
            QApplication::restoreOverrideCursor();
            Fill(shown);
        }
        SetStatus({});
    });
}

void TWinIPCONFIG::PrintOn(QPrinter& printer) {
    const auto doc = frmWinIPCONFIG::BuildPrintout(windowTitle(), Collect().Lines);
    printer.setDocName(QApplication::applicationDisplayName());
    doc->print(&printer);
}

void TWinIPCONFIG::ToolButton4Click() {
    SetStatus(Language().Status_IPCONFIGPrint);
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintOn(printer);
    SetStatus({});
}

void TWinIPCONFIG::StoreGeometry() {
    RunGuarded(kSender, [this] {
        const QRect g = geometry();
        frmWinIPCONFIG::SaveGeometry({g.width(), g.height(), g.x(), g.y()});
    });
}

// Escape, the close box and Leave all end here while the window is shown.
void TWinIPCONFIG::reject() {
    if (isVisible())
        StoreGeometry();
    QDialog::reject();
}

void TWinIPCONFIG::closeEvent(QCloseEvent* event) {
    // A shown window passes through reject().
    if (!isVisible())
        StoreGeometry();
    QDialog::closeEvent(event);
}

bool TWinIPCONFIG::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Image1 && event->type() == QEvent::MouseButtonRelease) {
        QDesktopServices::openUrl(frmWinIPCONFIG::LogoLink());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kx
