/*
 * Queries the X server over Qt's own xcb connection to tell whether a window manager and an
 * old-style system tray are present, and reads Qt's platform name for what the display supports.
 * X11DisplayAnswers opens a throwaway connection because it runs before the application exists.
 */
#include "WindowManager.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace ovento {
namespace {

// xcb replies are allocated for the caller to free; this pointer frees them with std::free, and a
// failed request leaves it null.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// A window manager of the freedesktop conventions names its check window on the root.
bool AnnouncesWindowManager(xcb_connection_t* connection, xcb_window_t root)
{
    static constexpr char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    // only_if_exists is 1, so an atom nobody has created comes back as XCB_ATOM_NONE instead of
    // being made; in that case no window manager ever set the property.
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kCheck - 1, kCheck),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const ReplyPtr<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    return property && xcb_get_property_value_length(property.get()) > 0;
}

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

bool CanRestoreMinimisedWindows()
{
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return true;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 && AnnouncesWindowManager(connection, screens.data->root);
}

bool CanStackWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool PlatformTellsWindowPositions()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool HasSystemTrayOfX11()
{
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    static constexpr char kTray[] = "_NET_SYSTEM_TRAY_S0";
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kTray - 1, kTray),
                              nullptr),
        &std::free);
    if (!atom)
        return false;
    const ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11DisplayAnswers(const QByteArray& display)
{
    if (display.isEmpty())
        return false;
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, so the error is read from that
    // object, and it is disconnected either way.
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

} // namespace ovento
