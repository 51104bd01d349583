#include "monitor/dialogs/frmSupport.h"

#include "ui_frmSupport.h"

#include "common/InstallSettings.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/forms/MakerLinks.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/tray/TrayMenu.h"

#include <QAction>
#include <QMouseEvent>
#include <QStyle>

namespace kx {

namespace {
const QString kSender = QStringLiteral("TSupport");
}

TSupport::TSupport(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Support>()) {
    ui->setupUi(this);
    const LanguageTable& t = Language();
    setWindowTitle(t.Title_Support);
    ui->GroupBox1->setTitle(t.Group_SupportMail);
    ui->GroupBox2->setTitle(t.Group_SupportForum);
    ui->Memo1->setPlainText(t.Memo_SupportMail);
    ui->Memo2->setPlainText(t.Memo_SupportForum);
    ui->Label1->setText(RealContact(settings::SupportHotline));
    ui->Label2->setText(t.Label_SupportDates);
    ui->Label3->setText(RealContact(settings::SupportForumAddress));
    // No hotline: neither its number nor its prices and hours; no forum: no forum box.
    ui->Label1->setVisible(!ui->Label1->text().isEmpty());
    ui->Label2->setVisible(!ui->Label1->text().isEmpty());
    ui->GroupBox2->setVisible(!ui->Label3->text().isEmpty());
    ui->BitBtn1->setText(t.Btn_SupportSend);
    const QPixmap logo(QStringLiteral(":/monitor/icons/app/48/MAINICON.png"));
    ui->Image1->setPixmap(logo);
    ui->Image2->setPixmap(logo);
    ui->Image3->setPixmap(style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(32));
    ui->Image4->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32));
    ui->Label3->installEventFilter(this);

    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("Action1"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(escape);
    connect(escape, &QAction::triggered, this, &QDialog::reject);
    connect(ui->Edit1, &QLineEdit::textChanged, this, &TSupport::Edit1Change);
    connect(ui->Edit1, &QLineEdit::returnPressed, this, [this] {
        if (ui->BitBtn1->isEnabled())
            BitBtn1Click();
    });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TSupport::BitBtn1Click);
    Edit1Change();
}

TSupport::~TSupport() = default;

void TSupport::Fill(const TSupportFields& f) {
    ui->Edit1->setText(f.CaseId);
}

TSupportFields TSupport::Collect() const {
    return {ui->Edit1->text()};
}

void TSupport::Edit1Change() {
    const bool valid = CaseIdValid(Collect().CaseId);
    ui->BitBtn1->setEnabled(valid);
    ui->Image4->setVisible(valid);
    ui->Image3->setVisible(!valid);
}

void TSupport::BitBtn1Click() {
    // The event loop runs while the mail program takes the mail: no second report meanwhile.
    setEnabled(false);
    bool sent = false;
    RunGuarded(kSender, [this, &sent] {
        SendSupportReport(Collect().CaseId);
        sent = true;
    });
    setEnabled(true);
    if (sent)
        accept();
}

bool TSupport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Label3 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        RunGuarded(kSender, [this] { OpenWebPage(MakerRedirectLink(ui->Label3->text())); });
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kx
