#pragma once

namespace ovento {

// Whether something on the desktop can give a minimised window back (a taskbar, a window
// list): on X11 a window manager that announces itself on the root window, on any other
// display (Wayland, offscreen) the compositor or the platform itself.
bool CanRestoreMinimisedWindows();

// Whether the display stacks windows at all, so that raising one means something: a platform
// without a screen (offscreen, minimal) only warns when asked.
bool CanStackWindows();

} // namespace ovento
