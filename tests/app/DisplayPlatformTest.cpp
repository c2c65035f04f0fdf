#include "app/DisplayPlatform.h"

#include <gtest/gtest.h>

using namespace ovento;

TEST(DisplayPlatform, AsksForXWaylandOnlyOnAWaylandSessionWithXWaylandAndNoChoiceOfTheUser)
{
    struct Case
    {
        const char* what;
        DisplayEnvironment environment;
        std::vector<QByteArray> arguments;
        QByteArray expected;
    };
    const Case cases[] = {
        {"wayland with xwayland", {"", "wayland", "wayland-0", ":0"}, {}, "xcb;wayland"},
        {"wayland display only", {"", "", "wayland-1", ":1"}, {}, "xcb;wayland"},
        {"session type only", {"", "Wayland", "", ":0"}, {}, "xcb;wayland"},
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
