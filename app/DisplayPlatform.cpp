#include "DisplayPlatform.h"

#include <algorithm>

namespace ovento {

DisplayEnvironment ReadDisplayEnvironment()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"),
            qgetenv("DISPLAY")};
}

QByteArray ChooseDisplayPlatform(const DisplayEnvironment& environment,
                                 const std::vector<QByteArray>& arguments)
{
    const bool platformChosen =
        !environment.qpaPlatform.isEmpty() ||
        std::any_of(arguments.begin(), arguments.end(), [](const QByteArray& argument) {
            return argument == "-platform" || argument == "--platform";
        });
    const bool wayland = !environment.waylandDisplay.isEmpty() ||
                         environment.sessionType.compare("wayland", Qt::CaseInsensitive) == 0;
    const bool xwayland = !environment.x11Display.isEmpty();
    if (platformChosen || !wayland || !xwayland)
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

} // namespace ovento
