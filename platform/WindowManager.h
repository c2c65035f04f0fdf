#pragma once

#include <QByteArray>

namespace ovento {

// Whether something on the desktop can give a minimised window back (a taskbar, a window
// list): on X11 a window manager that announces itself on the root window, on any other
// display (Wayland, offscreen) the compositor or the platform itself.
bool CanRestoreMinimisedWindows();
// Whether the display tells a program where its windows are: a Wayland compositor places them
// without telling, and a position read there is made up.
bool PlatformTellsWindowPositions();
// Whether an X11 system tray of the older kind (a "_NET_SYSTEM_TRAY" selection owner) runs;
// false on any other display.
bool HasSystemTrayOfX11();
// Whether an X server accepts a connection on the display (DISPLAY's value); asked before the
// application exists, to choose the platform.
bool X11DisplayAnswers(const QByteArray& display);

// Whether the display stacks windows at all, so that raising one means something: a platform
// without a screen (offscreen, minimal) only warns when asked.
bool CanStackWindows();

} // namespace ovento
