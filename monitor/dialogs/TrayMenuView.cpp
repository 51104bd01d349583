#include "monitor/dialogs/TrayMenuView.h"

#include "monitor/core/app/GuardedCall.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QTimer>

namespace kx {

namespace {

void Fill(QMenu* menu, const std::vector<TMenuEntry>& entries) {
    for (const TMenuEntry& e : entries) {
        if (!e.Item) {
            menu->addSeparator();
            continue;
        }
        const frmSettings::MenuItem& it = *e.Item;
        // A title is shown as it is: "&" is no shortcut there.
        const QString text =
            e.ProfileItem ? QString(it.Caption).replace(QLatin1Char('&'), QLatin1String("&&")) : it.Caption;
        QAction* action = nullptr;
        if (!e.Children.empty()) {
            auto* sub = new QMenu(text, menu);
            sub->setObjectName(e.Name);
            Fill(sub, e.Children);
            action = menu->addMenu(sub);
        } else {
            action = menu->addAction(text);
            if (e.Click)
                QObject::connect(action, &QAction::triggered, menu,
                                 [click = e.Click] { RunGuarded(QStringLiteral("TSettings"), click); });
        }
        action->setObjectName(e.Name);
        action->setCheckable(it.Checked);
        action->setChecked(it.Checked);
        action->setEnabled(it.Enabled);
        action->setVisible(it.Visible);
        action->setIcon(MenuPicture(it.ImageIndex));
    }
}

} // namespace

QIcon MenuPicture(int imageIndex) {
    const QStyle* style = QApplication::style();
    const auto standard = [style](QStyle::StandardPixmap p) {
        return style ? style->standardIcon(p) : QIcon();
    };
    switch (imageIndex) {
    case 4: // the router's web page, fixed picture
    case 5:
    case 6:
        return standard(QStyle::SP_DriveNetIcon);
    case 24: { // the default browser's own picture
        const QString name = TrayMenuUnit().BrowserIconName;
        return name.isEmpty() ? standard(QStyle::SP_DriveNetIcon)
                              : QIcon::fromTheme(name, standard(QStyle::SP_DriveNetIcon));
    }
    case 7: // disconnect
        return standard(QStyle::SP_MediaStop);
    case 8: // connect
        return standard(QStyle::SP_MediaPlay);
    case 19: // the status proxy, also served by the proxy itself
        return QIcon(QStringLiteral(":/monitor/icons/menu/StatusProxy.png"));
    case 22: // a user DNS service
        return standard(QStyle::SP_ComputerIcon);
    case 26: // a script in run mode
    case 29: // switch to run mode
        return standard(QStyle::SP_MediaSeekForward);
    case 27: // a script in edit mode
    case 28: // switch to edit mode
        return standard(QStyle::SP_FileDialogDetailedView);
    default:
        return {};
    }
}

TBarPopupMenu::TBarPopupMenu(QWidget* parent) : QMenu(parent) {
    setContentsMargins(kBarWidth, 0, 0, 0);
}

void TBarPopupMenu::SetBarCaption(const QString& caption) {
    if (caption == barCaption_)
        return;
    barCaption_ = caption;
    update();
}

void TBarPopupMenu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    QPainter painter(this);
    const QRect bar(0, 0, kBarWidth, height());
    // From the button face at the foot to the window text colour at the head.
    QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
    gradient.setColorAt(0, palette().color(QPalette::Button));
    gradient.setColorAt(1, palette().color(QPalette::WindowText));
    painter.fillRect(bar, gradient);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    font.setItalic(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Read from the foot upwards.
    painter.translate(bar.left(), bar.bottom());
    painter.rotate(-90);
    painter.drawText(QRect(4, 0, bar.height() - 8, bar.width()), Qt::AlignLeft | Qt::AlignVCenter,
                     barCaption_);
}

TTrayPopupMenu::TTrayPopupMenu(QWidget* parent) : TBarPopupMenu(parent) {
    setObjectName(QStringLiteral("PopupMenu1"));
    frmSettings::Unit().Window.MenuView = this;
    // Items change while the menu may be open or inside one of its own clicks: rebuilt afterwards.
    connect(this, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, [this] { Rebuild(); }); });
    connect(this, &QMenu::aboutToShow, this, [this] { Rebuild(); });
    Rebuild();
}

TTrayPopupMenu::~TTrayPopupMenu() {
    if (frmSettings::Unit().Window.MenuView == this)
        frmSettings::Unit().Window.MenuView = nullptr;
}

void TTrayPopupMenu::MenuChanged() {
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            Rebuild();
    });
}

void TTrayPopupMenu::Rebuild() {
    // A click handler of an old item may still be running (a modal dialog): deleted afterwards.
    for (QAction* action : actions()) {
        removeAction(action);
        if (action->parent() == this)
            action->deleteLater();
    }
    for (QMenu* sub : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        sub->setParent(nullptr); // out of the menu at once, so it is found no more
        sub->deleteLater();
    }
    SetBarCaption(frmSettings::Unit().Window.Menu.PopupMenu1SideBar);
    Fill(this, TrayMenuTree());
}

} // namespace kx
