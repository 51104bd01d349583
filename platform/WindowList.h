#pragma once
// The titles of the desktop's top-level windows (in place of the Windows window enumeration),
// read from the X11 display named by DISPLAY: the window manager's client list
// (_NET_CLIENT_LIST) with each window's _NET_WM_NAME, or WM_NAME where that is missing; without
// a window manager that keeps the list, the root window's children. A desktop without an X11
// display (plain Wayland, a console) has no titles. Tests install a fake.

#include <QStringList>

namespace kx {

class TWindowList {
public:
    // Longer titles are cut, as the window text the monitor compares against always was.
    static constexpr int kMaxTitle = 255;

    virtual ~TWindowList();
    // Every top-level window's title, empty ones left out.
    virtual QStringList TopLevelTitles() = 0;
};

// The list in use; the X11 display's until another is installed.
TWindowList& WindowList();
// Installs List (not owned; it must outlive its use); nullptr restores the X11 display's.
void SetWindowList(TWindowList* list);

} // namespace kx
