#include "DisplayPlatform.h"

#include "platform/WindowManager.h"

#include <algorithm>

namespace ovento {

DisplayEnvironment ReadDisplayEnvironment()
{
    DisplayEnvironment environment{qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"),
                                   qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")};
    const bool wayland = !environment.waylandDisplay.isEmpty() ||
                         environment.sessionType.compare("wayland", Qt::CaseInsensitive) == 0;
    environment.x11Answers = wayland && X11DisplayAnswers(environment.x11Display);
    return environment;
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
    if (platformChosen || !wayland || environment.x11Display.isEmpty())
        return {};
    return environment.x11Answers ? QByteArrayLiteral("xcb;wayland") : QByteArrayLiteral("wayland");
}

} // namespace ovento
