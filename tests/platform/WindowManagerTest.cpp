// On a private X server: a bare server has nothing that could give a minimised window back; a
// window manager announcing itself on the root window has.
#include "platform/WindowManager.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace ovento {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

TEST(WindowManagerTest, OnlyAnAnnouncedWindowManagerCanRestoreMinimisedWindows)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr) << "runs on an X server";
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    EXPECT_FALSE(CanRestoreMinimisedWindows()) << "a bare server";

    // What a window manager does at its start: its check window, named on the root.
    const xcb_window_t check = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, check, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t announce = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, announce, XCB_ATOM_WINDOW, 32, 1,
                        &check);
    xcb_flush(connection);
    EXPECT_TRUE(CanRestoreMinimisedWindows());

    xcb_delete_property(connection, root, announce);
    xcb_destroy_window(connection, check);
    xcb_flush(connection);
    EXPECT_FALSE(CanRestoreMinimisedWindows()) << "the window manager has gone";
}

} // namespace
} // namespace ovento
