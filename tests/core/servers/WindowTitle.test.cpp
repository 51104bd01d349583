// The window-title search over a real X11 display (Xvfb): the window manager's client list when
// there is one, else the root window's children; UTF-8 names first, WM_NAME as the fallback.

#include "monitor/core/servers/TimeSync.h"
#include "platform/WindowList.h"
#include "tests/support/QtPrinters.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kx::test {

namespace {

// An Xvfb of its own on a free display, as DISPLAY for the test's lifetime.
class VirtualDisplay {
public:
    // With -displayfd the X server picks a free display number itself and writes it to standard
    // output once it is ready. This avoids guessing a number and also tells when clients may
    // connect.
    VirtualDisplay() : oldDisplay_(qgetenv("DISPLAY")), hadDisplay_(qEnvironmentVariableIsSet("DISPLAY")) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        // Without Xvfb display_ stays empty and DISPLAY is not touched; the test then stops at
        // Up().
        if (xvfb.isEmpty())
            return;
        server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("320x240x24")});
        const QDeadlineTimer deadline(15000);
        QByteArray out;
        // The number may arrive in pieces, so only the line end shows that it is complete: "1"
        // could be the start of "12". A server that exits early ends the loop before the 15
        // seconds are over.
        while (!out.contains('\n') && !deadline.hasExpired() && server_.state() != QProcess::NotRunning)
            if (server_.waitForReadyRead(100))
                out += server_.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            display_ = ":" + QByteArray::number(number);
        qputenv("DISPLAY", display_);
    }
    // The server is stopped first, then the old DISPLAY comes back for the tests that follow.
    ~VirtualDisplay() {
        server_.terminate();
        server_.waitForFinished(5000);
        if (hadDisplay_)
            qputenv("DISPLAY", oldDisplay_);
        else
            qunsetenv("DISPLAY");
    }
    bool Up() const { return !display_.isEmpty(); }

private:
    QProcess server_;
    QByteArray display_;
    QByteArray oldDisplay_;
    // Kept beside the old value because qgetenv returns an empty array both for an unset and for
    // an empty variable.
    bool hadDisplay_;
};

// The 0 asks the server to create the atom if nobody has used the name yet. The reply is allocated
// by xcb and must be freed here; without a reply the result is XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// Format 8 means the length is counted in bytes, so text has to be encoded for the given type
// before the call.
void SetText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
             const QByteArray& text) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<uint32_t>(text.size()),
                        text.constData());
}

// The window is a direct child of the root, where the search looks when there is no client list.
// The requests may still wait in xcb's buffer when this returns.
xcb_window_t NewWindow(xcb_connection_t* c, xcb_screen_t* screen) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, w);
    return w;
}

} // namespace

TEST(WindowTitle, FoundOnARealDisplayByCaseSensitiveFragment) {
    VirtualDisplay display;
    ASSERT_TRUE(display.Up()) << "Xvfb did not start";
    // Without a name xcb connects to DISPLAY, so the virtual display must be set up before. The
    // pointer is not null even after a failure, which is why the error state is asked.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");

    // One window names itself in UTF-8 (and in Latin-1 for old readers), one only the old way.
    const xcb_window_t mail = NewWindow(c, screen);
    SetText(c, mail, netName, utf8, QStringLiteral("Inbox – Lotus Notes ✓").toUtf8());
    SetText(c, mail, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, QByteArrayLiteral("Inbox - Lotus Notes"));
    const xcb_window_t game = NewWindow(c, screen);
    SetText(c, game, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, QStringLiteral("Game Console für Zwei").toLatin1());
    NewWindow(c, screen);                                                // without a title
    // Waiting for a reply sends the buffered requests, and the server handles those of one
    // connection in order. The windows and their names therefore exist before the search looks for
    // them.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // all requests done

    // The first title has the long dash and the check mark, so it came from the UTF-8 name and not
    // from WM_NAME. The second shows that Latin-1 is decoded, and the untitled window adds no
    // entry.
    EXPECT_EQ(WindowList().TopLevelTitles(), QStringList({QStringLiteral("Inbox – Lotus Notes ✓"),
                                                          QStringLiteral("Game Console für Zwei")}));
    const struct {
        const char* fragment;
        bool found;
    } withoutManager[] = {
        {"Lotus Notes", true}, {"lotus notes", false},  {"Notes ✓", true},
        {"für Zwei", true},    {"Console", true},       {"", false},
        {" Lotus", true},      {"Lotus  Notes", false},
    };
    for (const auto& f : withoutManager)
        EXPECT_EQ(WindowTitleExists(QString::fromUtf8(f.fragment)), f.found) << f.fragment;

    // A window manager's client list names the windows that count.
    const xcb_window_t listed[] = {mail};
    // Format 32 with a length of 1 means one window id. The game window stays open but is not
    // listed, so its title no longer counts.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                        32, 1, listed);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_TRUE(WindowTitleExists(QStringLiteral("Lotus Notes")));
    EXPECT_FALSE(WindowTitleExists(QStringLiteral("Console")));
    xcb_disconnect(c);
}

// Covers an unset DISPLAY and one that names no running server; both must give an empty list and
// not an error.
TEST(WindowTitle, NothingWithoutADisplay) {
    const QByteArray old = qgetenv("DISPLAY");
    const bool had = qEnvironmentVariableIsSet("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_TRUE(WindowList().TopLevelTitles().isEmpty());
    EXPECT_FALSE(WindowTitleExists(QStringLiteral("a")));
    qputenv("DISPLAY", ":987"); // no such display
    EXPECT_TRUE(WindowList().TopLevelTitles().isEmpty());
    if (had)
        qputenv("DISPLAY", old);
    else
        qunsetenv("DISPLAY");
}

} // namespace kx::test
