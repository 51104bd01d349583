#pragma once
// The tray menu on the screen (PopupMenu1): a popup menu with a gradient side bar that carries a
// vertical caption, built from the logic's menu items (TrayMenuTree) whenever they change.

#include "monitor/core/tray/TrayMenu.h"

#include <QMenu>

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
    // Registers itself as frmSettings::Unit().Window.MenuView for its lifetime.
    explicit TTrayPopupMenu(QWidget* parent = nullptr);
    ~TTrayPopupMenu() override;

    void MenuChanged() override;

private:
    void Rebuild();
};

// The picture of a menu item by its image index; a null icon for none.
QIcon MenuPicture(int imageIndex);

} // namespace kx
