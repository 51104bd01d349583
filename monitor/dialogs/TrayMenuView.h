#pragma once
// The tray menu on the screen (PopupMenu1): a popup menu with a gradient side bar that carries a
// vertical caption, showing the logic's menu items (TrayMenuTree). When they change, only what
// differs from the screen is touched; a submenu is built anew only when its items come or go.

#include "monitor/core/base/TrayShown.h"
#include "monitor/core/tray/TrayMenu.h"

#include <QHash>
#include <QIcon>
#include <QMenu>

#include <vector>

class QStyle;

namespace kx {

class TBarPopupMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kBarWidth = 25;

    explicit TBarPopupMenu(QWidget* parent = nullptr);

    void SetBarCaption(const QString& caption);
    QString BarCaption() const { return barCaption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString barCaption_;
};

class TTrayPopupMenu final : public TBarPopupMenu, public TTrayMenuView {
    Q_OBJECT
public:
    // Registers itself as TrayShownUnit().MenuView for its lifetime.
    explicit TTrayPopupMenu(QWidget* parent = nullptr);
    ~TTrayPopupMenu() override;

    void MenuChanged() override;

private:
    void Refresh();
    void Sync(QMenu* menu, const std::vector<TMenuEntry>& entries);
    void Fill(QMenu* menu, const std::vector<TMenuEntry>& entries);
    void Show(QAction* action, const TMenuEntry& e);
    QIcon Picture(int imageIndex, const QString& key);

    bool refreshPending_ = false;
    QHash<QString, QIcon> pictures_; // by PictureKey, for picturesStyle_
    const QStyle* picturesStyle_ = nullptr;
};

// The picture of a menu item by its image index, decoded anew; a null icon for none.
QIcon MenuPicture(int imageIndex);

} // namespace kx
