#pragma once

namespace ovento {

// Whether something on the desktop can give a minimised window back (a taskbar, a window
// list): on X11 a window manager that announces itself on the root window, on any other
// display (Wayland, offscreen) the compositor or the platform itself.
bool CanRestoreMinimisedWindows();
// Whether an X11 system tray of the older kind (a "_NET_SYSTEM_TRAY" selection owner) runs;
// false on any other display.
bool HasSystemTrayOfX11();

} // namespace ovento
