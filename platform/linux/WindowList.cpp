/*
 * Collects the titles of the top-level windows of an X11 display. TopLevelTitles opens a
 * connection for the one call and hands it to Collect, which finds the windows through the root
 * window and then asks for their names. Without a display or a usable connection the list is
 * empty, not an error.
 */
#include "platform/WindowList.h"

#include "platform/Installed.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kx {

TWindowList::~TWindowList() = default;

namespace {

// The caller of xcb must free a reply with free(). The deleter is a function pointer, so std::free
// has to be passed at construction, even for a null reply.
template <class T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The 1 asks for an existing atom without creating it. A name nobody has registered gives
// XCB_ATOM_NONE, which Property answers with null without asking the server.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's bytes (8-bit formats) or values (32-bit); null when missing or of another type.
XcbReply<xcb_get_property_reply_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                            xcb_atom_t type, uint32_t maxLongs) {
    if (property == XCB_ATOM_NONE)
        return {nullptr, &std::free};
    XcbReply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, maxLongs), nullptr),
        &std::free);
    // X reports a missing property as a reply of type none, and one of another type as a reply
    // without value bytes. Both become null here, as does an empty property, so callers need one
    // test.
    if (r && (r->type == XCB_ATOM_NONE || xcb_get_property_value_length(r.get()) <= 0))
        r.reset();
    return r;
}

class TX11WindowList final : public TWindowList {
public:
    QStringList TopLevelTitles() override {
        QStringList titles;
        if (!std::getenv("DISPLAY"))
            return titles;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (!c)
            return titles;
        // xcb reports a failed connect through this error state, and such a connection still has
        // to be released by xcb_disconnect.
        if (xcb_connection_has_error(c) == 0) {
            if (xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data)
                Collect(c, screen->root, titles);
        }
        xcb_disconnect(c);
        return titles;
    }

private:
    static void Collect(xcb_connection_t* c, xcb_window_t root, QStringList& titles) {
        const xcb_atom_t clientList = Atom(c, "_NET_CLIENT_LIST");
        const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
        const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
        std::vector<xcb_window_t> windows;
        // The window manager's own list comes first; without it, the direct children of the root
        // stand in. The value length is in bytes, so 12 bytes are 3 windows.
        if (auto list = Property(c, root, clientList, XCB_ATOM_WINDOW, 65536); list && list->format == 32) {
            const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
            windows.assign(w, w + xcb_get_property_value_length(list.get()) / 4);
        } else {
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr),
                                                  &std::free);
            if (tree) {
                const xcb_window_t* w = xcb_query_tree_children(tree.get());
                windows.assign(w, w + xcb_query_tree_children_length(tree.get()));
            }
        }
        // The request counts in 32-bit units: a limit of 10 characters gives 43 / 4 = 10 units, or
        // 40 bytes.
        constexpr uint32_t kLongs = (kMaxTitle * 4 + 3) / 4; // UTF-8 takes up to four bytes
        for (const xcb_window_t w : windows) {
            QString title;
            // The UTF-8 name wins over the older Latin-1 one. A window that has gone since it was
            // listed yields neither and is skipped below as untitled.
            if (auto name = Property(c, w, netName, utf8, kLongs); name && name->format == 8) {
                title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                          xcb_get_property_value_length(name.get()));
            } else if (auto old = Property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, kLongs);
                       old && old->format == 8) {
                title = QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(old.get())),
                                            xcb_get_property_value_length(old.get()));
            }
            // Needed because the read limit is in bytes: a Latin-1 title can bring four times as
            // many characters.
            title.truncate(kMaxTitle);
            if (!title.isEmpty())
                titles << title;
        }
    }
};

TInstalled<TWindowList> installed;

} // namespace

TWindowList& WindowList() {
    static TX11WindowList x11;
    return installed.Get(x11);
}

void SetWindowList(TWindowList* list) {
    installed.Set(list);
}

} // namespace kx
