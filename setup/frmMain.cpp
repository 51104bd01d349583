/*
 * Connects the window with the logic in setup/core. The constructor builds the form, wires the
 * signals and runs FormCreate, where MainFormCreate fills State and returns the view to show. The
 * OK button passes the same State to MainInstall, and closing passes it to MainFormClose. The Info
 * button does nothing until SetInfos has been called.
 */
#include "setup/frmMain.h"

#include "setup/core/SetupTexts.h"
#include "setup/frmInfos.h"
#include "ui_frmInfos.h"
#include "ui_frmMain.h"

#include "common/InstallSettings.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>

namespace kx::setup {

TMain::TMain(TSetupUserInterface& ui, const QString& programFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      form_(std::make_unique<Ui::Main>()), ui_(ui), programFile_(programFile) {
    form_->setupUi(this);
    setObjectName(QStringLiteral("Main"));
    form_->Memo1->setBackgroundRole(QPalette::Button);
    form_->Memo1->viewport()->setBackgroundRole(QPalette::Button);
    form_->Image1->installEventFilter(this);
    connect(form_->Edit1, &QLineEdit::textChanged, this, &TMain::Edit1Change);
    connect(form_->SpeedButton1, &QToolButton::clicked, this, &TMain::SpeedButton1Click);
    connect(form_->BitBtn1, &QPushButton::clicked, this, &TMain::BitBtn1Click);
    connect(form_->BitBtn2, &QPushButton::clicked, this, &TMain::BitBtn2Click);
    connect(form_->BitBtn3, &QPushButton::clicked, this, &TMain::BitBtn3Click);
    // Comes last because it writes to the finished form. It may already show a message box, before
    // the window itself is visible.
    FormCreate();
}

// Covers a window that is destroyed without having been closed.
TMain::~TMain() {
    FormClose();
}

void TMain::FormCreate() {
    form_->Label1->setText(texts::TargetFolderLabel());
    form_->BitBtn1->setText(texts::OkButton());
    form_->BitBtn2->setText(texts::ExitButton());
    form_->BitBtn3->setText(texts::InfoButton());
    form_->CheckBox1->setText(texts::CloseIfFinished());
    form_->Image1->setToolTip(texts::CompressedHint());

    // After an exception the view keeps its defaults. The empty path then leaves OK disabled, and
    // the badge and the autorun box stay hidden.
    TMainView view;
    try {
        view = MainFormCreate(State, programFile_, ui_);
    } catch (const std::exception& e) {
        ui_.MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::Error, TMsgDlgButtons::OK);
    }
    setWindowTitle(view.Caption);
    form_->Image1->setVisible(view.ShowCompressedBadge);
    for (const QString& line : view.InfoLines)
        form_->Memo1->appendPlainText(line);
    if (!view.AutoStart.isEmpty())
        form_->CheckBox2->setText(texts::Autorun(view.AutoStart));
    form_->CheckBox2->setVisible(!view.AutoStart.isEmpty());
    form_->Edit1->setText(view.Path);
    // Called directly because setText sends no textChanged when the text stays the same, as with
    // an empty path in an empty field.
    Edit1Change();
    // Has to follow Edit1Change, which would disable OK again for an empty path that the user
    // cannot fill in here.
    if (view.Locked) {
        form_->BitBtn1->setEnabled(true);
        form_->Edit1->setReadOnly(true);
        form_->Edit1->setBackgroundRole(QPalette::Button);
        QPalette palette = form_->Edit1->palette();
        // A line edit paints its field with the Base colour, so that is set to the button grey
        // too.
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        form_->Edit1->setPalette(palette);
        form_->SpeedButton1->setEnabled(false);
    }
    // The size must be final before centring. On a screen area of 1920 by 1080 at 0,0, a window of
    // 400 by 300 goes to 760,390.
    adjustSize();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Moves the focus from a locked path field, where typing has no effect, to OK.
void TMain::FormShow() {
    if (form_->Edit1->isReadOnly() && form_->Edit1->hasFocus())
        form_->BitBtn1->setFocus();
}

void TMain::FormClose() {
    if (closed_)
        return;
    // Set before the clean-up, so that closeEvent followed by the destructor runs it once, even if
    // it raises the first time.
    closed_ = true;
    MainFormClose(State);
}

void TMain::Edit1Change() {
    // Blanks count as empty: a field with three spaces disables OK.
    form_->BitBtn1->setEnabled(!form_->Edit1->text().trimmed().isEmpty());
}

void TMain::SpeedButton1Click() {
    const QString chosen = ui_.SelectFolder(texts::FolderBrowserCaption(), form_->Edit1->text()).trimmed();
    // An empty result means cancelled and keeps the typed folder.
    if (!chosen.isEmpty())
        form_->Edit1->setText(chosen);
}

void TMain::BitBtn1Click() {
    // isVisibleTo asks whether the box itself is hidden, whatever the state of the window. A
    // hidden box thus never starts a program, even if it is checked.
    const bool startAfter = form_->CheckBox2->isVisibleTo(this) && form_->CheckBox2->isChecked();
    const TInstallOutcome outcome = MainInstall(State, programFile_, form_->Edit1->text(), startAfter, ui_);
    // Declined and Failed keep the window open, so another folder can be tried.
    if (outcome == TInstallOutcome::Installed && form_->CheckBox1->isChecked())
        close();
}

void TMain::BitBtn2Click() {
    close();
}

void TMain::BitBtn3Click() {
    if (!infos_)
        return;
    infos_->Form()->Label1->setText(texts::AboutProgram());
    infos_->Form()->Label2->setText(texts::AboutBuilder());
    infos_->adjustSize();
    infos_->move(geometry().center() - infos_->rect().center());
    infos_->exec();
}

void TMain::Image1Click() {
    // The page travels as a query value, so its ":" and "/" must become %3A and %2F.
    const QString page =
        QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(settings::UpxProjectPage)));
    ui_.OpenDocument(QString::fromLatin1(settings::MakerWebSite) + QStringLiteral("/redir/prog.php?url=") +
                     page);
}

void TMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_->Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kx::setup
