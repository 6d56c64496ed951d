// Colour names resolved on a real display agree with the readers' own parser.
#include "app/images/XbmXpmReaders.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros (None, Bool) that gtest's own names would meet.
#include <X11/Xlib.h>

namespace {

Display* g_display = nullptr;

int displayQuery(Widget, vl_image_view* view) {
    view->display = g_display;
    return 1;
}

TEST(ColorNamesOnADisplay, AgreeWithTheReadersOwnParser) {
    g_display = XOpenDisplay(nullptr);
    ASSERT_NE(g_display, nullptr);
    for (const char* spec : {"Blue", "red", "gray50", "Dark Slate Gray", "#FF0000", "#abc", "#123456789abc",
                             "rgb:f/80/fff", "LightGoldenrod"}) {
        SCOPED_TRACE(spec);
        vl_color_table own{}, server{};
        vl_set_image_view_query(nullptr);
        ASSERT_TRUE(vl_parse_color(spec, &own));
        vl_set_image_view_query(displayQuery);
        ASSERT_TRUE(vl_parse_color(spec, &server));
        EXPECT_EQ(own.red, server.red);
        EXPECT_EQ(own.green, server.green);
        EXPECT_EQ(own.blue, server.blue);
    }
    vl_set_image_view_query(nullptr);
    XCloseDisplay(g_display);
}

}  // namespace
