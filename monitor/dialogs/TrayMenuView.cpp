#include "monitor/dialogs/TrayMenuView.h"

#include "monitor/core/base/TrayShown.h"
#include "monitor/core/logs/GuardedCall.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QTimer>

namespace kx {

namespace {

// A title is shown as it is: "&" is no shortcut there.
QString TextOf(const TMenuEntry& e) {
    const QString& caption = e.Item->Caption;
    return e.ProfileItem ? QString(caption).replace(QLatin1Char('&'), QLatin1String("&&")) : caption;
}

// The picture an image index stands for; the browser's picture follows its icon name.
QString PictureKey(int imageIndex) {
    return imageIndex == 24 ? QStringLiteral("24/") + TrayMenuUnit().BrowserIconName
                            : QString::number(imageIndex);
}

// True when Menu holds the entries' items in their order: the same names, separators and submenus.
bool SameShape(const QMenu* menu, const std::vector<TMenuEntry>& entries) {
    const QList<QAction*> actions = menu->actions();
    if (actions.size() != static_cast<qsizetype>(entries.size()))
        return false;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const TMenuEntry& e = entries[static_cast<size_t>(i)];
        const QAction* a = actions[i];
        if (!e.Item ? !a->isSeparator()
                    : a->isSeparator() || a->objectName() != e.Name ||
                          (a->menu() != nullptr) != !e.Children.empty())
            return false;
    }
    return true;
}

void Clear(QMenu* menu) {
    // A click handler of an old item may still be running (a modal dialog): deleted afterwards.
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        if (action->parent() == menu)
            action->deleteLater();
    }
    for (QMenu* sub : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        sub->setParent(nullptr); // out of the menu at once, so it is found no more
        sub->deleteLater();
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
    TrayShownUnit().MenuView = this;
    // Items change while the menu may be open or inside one of its own clicks: shown afterwards.
    connect(this, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, [this] { Refresh(); }); });
    connect(this, &QMenu::aboutToShow, this, [this] { Refresh(); });
    Refresh();
}

TTrayPopupMenu::~TTrayPopupMenu() {
    if (TrayShownUnit().MenuView == this)
        TrayShownUnit().MenuView = nullptr;
}

void TTrayPopupMenu::MenuChanged() {
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        if (!isVisible())
            Refresh();
    });
}

void TTrayPopupMenu::Refresh() {
    SetBarCaption(TrayShownUnit().Menu.PopupMenu1SideBar);
    Sync(this, TrayMenuTree());
}

void TTrayPopupMenu::Sync(QMenu* menu, const std::vector<TMenuEntry>& entries) {
    if (!SameShape(menu, entries)) {
        Clear(menu);
        Fill(menu, entries);
        return;
    }
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const TMenuEntry& e = entries[static_cast<size_t>(i)];
        if (!e.Item)
            continue;
        Show(actions[i], e);
        if (!e.Children.empty())
            Sync(actions[i]->menu(), e.Children);
    }
}

void TTrayPopupMenu::Fill(QMenu* menu, const std::vector<TMenuEntry>& entries) {
    for (const TMenuEntry& e : entries) {
        if (!e.Item) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!e.Children.empty()) {
            auto* sub = new QMenu(TextOf(e), menu);
            sub->setObjectName(e.Name);
            Fill(sub, e.Children);
            action = menu->addMenu(sub);
        } else {
            action = menu->addAction(TextOf(e));
            if (e.Click)
                QObject::connect(action, &QAction::triggered, menu,
                                 [click = e.Click] { RunGuarded(QStringLiteral("TSettings"), click); });
        }
        action->setObjectName(e.Name);
        Show(action, e);
    }
}

// Touches only what differs from the item: an unchanged item costs a few comparisons.
void TTrayPopupMenu::Show(QAction* action, const TMenuEntry& e) {
    const MenuItem& it = *e.Item;
    const QString text = TextOf(e);
    if (action->text() != text)
        action->setText(text);
    if (action->isCheckable() != it.Checked)
        action->setCheckable(it.Checked);
    if (action->isChecked() != it.Checked)
        action->setChecked(it.Checked);
    if (action->isEnabled() != it.Enabled)
        action->setEnabled(it.Enabled);
    if (action->isVisible() != it.Visible)
        action->setVisible(it.Visible);
    const QString picture = PictureKey(it.ImageIndex);
    if (action->data().toString() != picture) {
        action->setIcon(Picture(it.ImageIndex, picture));
        action->setData(picture);
    }
}

QIcon TTrayPopupMenu::Picture(int imageIndex, const QString& key) {
    // Each picture is decoded once; another style brings its own pictures.
    const QStyle* style = QApplication::style();
    if (style != picturesStyle_) {
        pictures_.clear();
        picturesStyle_ = style;
    }
    auto found = pictures_.find(key);
    if (found == pictures_.end())
        found = pictures_.insert(key, MenuPicture(imageIndex));
    return *found;
}

} // namespace kx
