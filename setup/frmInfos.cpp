/*
 * Fills in the maker's addresses and turns clicks on two labels and a picture into OpenDocument
 * calls. An event filter catches these clicks, while the button uses its own signal. The program
 * and builder lines are set by the main window just before it opens the dialog.
 */
#include "setup/frmInfos.h"

#include "setup/core/SetupUserInterface.h"
#include "ui_frmInfos.h"

#include "common/InstallSettings.h"

#include <QMouseEvent>

namespace kx::setup {

// Keeps ui as a reference, so it must outlive the dialog.
TInfos::TInfos(TSetupUserInterface& ui, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      form_(std::make_unique<Ui::Infos>()), ui_(ui) {
    form_->setupUi(this);
    setObjectName(QStringLiteral("Infos"));
    form_->Label4->setText(QString::fromLatin1(settings::MakerWebSite));
    form_->Label6->setText(QString::fromLatin1(settings::MakerMailAddress));
    for (QWidget* w : {static_cast<QWidget*>(form_->Label4), static_cast<QWidget*>(form_->Label6),
                       static_cast<QWidget*>(form_->Image8)})
        w->installEventFilter(this);
    connect(form_->BitBtn1, &QPushButton::clicked, this, &TInfos::BitBtn1Click);
}

// Defined here because the header only declares Ui::Infos, and unique_ptr needs the complete type
// to delete it.
TInfos::~TInfos() = default;

void TInfos::BitBtn1Click() {
    accept();
}

void TInfos::Label5Click() {
    ui_.OpenDocument(QString::fromLatin1(settings::MakerWebSite));
}

void TInfos::Label6Click() {
    ui_.OpenDocument(QStringLiteral("mailto:") + QString::fromLatin1(settings::MakerMailAddress));
}

bool TInfos::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Label6 is the mail link; Label4 and Image8 both lead to the web site.
        if (watched == form_->Label6)
            Label6Click();
        else
            Label5Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kx::setup
