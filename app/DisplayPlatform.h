#pragma once

#include <QByteArray>
#include <vector>

namespace ovento {

// What the session tells about its display servers, read before the application object exists.
struct DisplayEnvironment
{
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM: the user's own choice, if any
    QByteArray sessionType;    // XDG_SESSION_TYPE
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray x11Display;     // DISPLAY: set on a Wayland session when XWayland runs
    bool x11Answers = false;   // an X server answers on DISPLAY (asked on Wayland sessions only)
};

DisplayEnvironment ReadDisplayEnvironment();

// The main window restores its position and keeps the history window docked under it, which
// needs global window coordinates; a Wayland client cannot place its windows. On a Wayland
// session with XWayland, and when the user chose no platform (QT_QPA_PLATFORM or -platform),
// this gives the platform list to ask for, XWayland first and Wayland as the fallback. When
// DISPLAY names an X server that does not answer, it gives Wayland alone: Qt would try the X
// server first and print two errors before falling back. Else it is empty and Qt chooses as
// usual.
QByteArray ChooseDisplayPlatform(const DisplayEnvironment& environment,
                                 const std::vector<QByteArray>& arguments);

} // namespace ovento
