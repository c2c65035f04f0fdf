/*
 * Checks how the Qt display platform is chosen from the environment and the command-line
 * arguments, and whether an X display is reported as answering.
 */
#include "app/DisplayPlatform.h"

#include "platform/WindowManager.h"

#include <gtest/gtest.h>

using namespace ovento;

// XWayland is asked for only when its X server answers; a DISPLAY nobody answers on gives Wayland
// alone, so Qt does not try it and print its errors first.
TEST(DisplayPlatform, AsksForXWaylandOnlyOnAWaylandSessionWithXWaylandAndNoChoiceOfTheUser)
{
    struct Case
    {
        const char* what;
        DisplayEnvironment environment;
        std::vector<QByteArray> arguments;
        // The platform list to ask for. Every case where the user chose, or where there is no
        // DISPLAY or no Wayland session, expects it empty.
        QByteArray expected;
    };
    // "session type only" gives "Wayland" with a capital and still expects "xcb;wayland". "x
    // server not answering" has the same session but false for its last field, and gets "wayland"
    // alone.
    const Case cases[] = {
        {"wayland with xwayland", {"", "wayland", "wayland-0", ":0", true}, {}, "xcb;wayland"},
        {"wayland display only", {"", "", "wayland-1", ":1", true}, {}, "xcb;wayland"},
        {"session type only", {"", "Wayland", "", ":0", true}, {}, "xcb;wayland"},
        {"x server not answering", {"", "wayland", "wayland-0", ":7", false}, {}, "wayland"},
        {"no xwayland", {"", "wayland", "wayland-0", ""}, {}, ""},
        {"x11 session", {"", "x11", "", ":0"}, {}, ""},
        {"no display at all", {"", "", "", ""}, {}, ""},
        {"user chose by environment", {"wayland", "wayland", "wayland-0", ":0"}, {}, ""},
        {"user chose by argument",
         {"", "wayland", "wayland-0", ":0"},
         {"-platform", "wayland"},
         ""},
        {"user chose by long argument",
         {"", "wayland", "wayland-0", ":0"},
         {"--platform", "wayland"},
         ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDisplayPlatform(c.environment, c.arguments), c.expected) << c.what;
}

TEST(DisplayPlatform, AnXServerIsAskedWhetherItAnswers)
{
    EXPECT_FALSE(X11DisplayAnswers(""));
    // The test expects nothing to answer on this display.
    EXPECT_FALSE(X11DisplayAnswers(":4093")) << "no X server runs there";
    // Only checked when the test itself runs with DISPLAY set.
    if (qEnvironmentVariableIsSet("DISPLAY")) {
        EXPECT_TRUE(X11DisplayAnswers(qgetenv("DISPLAY")));
    }
}
