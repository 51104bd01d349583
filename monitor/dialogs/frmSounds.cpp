#include "monitor/dialogs/frmSounds.h"

#include "ui_frmSounds.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/SaveAbort.h"

#include <QEvent>
#include <QStyle>

namespace kx {

namespace {
const QString kSender = QStringLiteral("TSounds");
}

TSounds::TSounds(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TSounds>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    edits_ = {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8};
    const std::array<QLabel*, kSoundRows> labels{ui->Label1, ui->Label2, ui->Label3, ui->Label4,
                                                 ui->Label5, ui->Label6, ui->Label7, ui->Label8};
    const std::array<QToolButton*, kSoundRows> browse{ui->SpeedButton1, ui->SpeedButton2, ui->SpeedButton3,
                                                      ui->SpeedButton4, ui->SpeedButton5, ui->SpeedButton6,
                                                      ui->SpeedButton7, ui->SpeedButton8};
    const std::array<QToolButton*, kSoundRows> preview{
        ui->SpeedButton9,  ui->SpeedButton10, ui->SpeedButton11, ui->SpeedButton12,
        ui->SpeedButton13, ui->SpeedButton14, ui->SpeedButton15, ui->SpeedButton16};

    const LanguageTable& t = Language();
    setWindowTitle(t.Title_Sounds);
    ui->GroupBox1->setTitle(t.Group_Sounds);
    for (int row = 0; row < kSoundRows; ++row) {
        labels[row]->setText(t.*SoundRows()[row].Label);
        edits_[row]->installEventFilter(this);
        connect(edits_[row], &QLineEdit::textChanged, this, [this, row] { ShowUsable(row); });
        connect(browse[row], &QToolButton::clicked, this, [this, row] { Browse(row); });
        connect(preview[row], &QToolButton::clicked, this, [this, row] {
            RunGuarded(kSender, [this, row] { PreviewSound(Collect().Paths[row], SoundRows()[row].Sound); });
        });
    }
    WireSaveAbort(this, kSender, ui->BitBtn1, ui->BitBtn2, &SaveSounds);

    TSoundsFields stored;
    RunGuarded(kSender, [&stored] { stored = OpenSounds(); });
    Fill(stored);
}

TSounds::~TSounds() = default;

void TSounds::Fill(const TSoundsFields& fields) {
    for (int row = 0; row < kSoundRows; ++row) {
        edits_[row]->setText(fields.Paths[row]);
        ShowUsable(row);
    }
}

TSoundsFields TSounds::Collect() const {
    TSoundsFields fields;
    for (int row = 0; row < kSoundRows; ++row)
        fields.Paths[row] = edits_[row]->text();
    return fields;
}

bool TSounds::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int row = 0; row < kSoundRows; ++row) {
            if (watched == edits_[row]) {
                Browse(row);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSounds::Browse(int row) {
    RunGuarded(kSender, [this, row] {
        TSoundsFields fields = Collect();
        if (BrowseSound(fields, row))
            Fill(fields);
    });
}

void TSounds::ShowUsable(int row) {
    QLineEdit* edit = edits_[row];
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, style()->standardPalette().color(
                                     SoundPathUsable(edit->text()) ? QPalette::Base : QPalette::Button));
    edit->setPalette(pal);
}

} // namespace kx
