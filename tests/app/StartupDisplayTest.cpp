// The X error handler, against a real server.
#include <gtest/gtest.h>

#include "app/vl_resources.h"
#include "app/vl_startup.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

// Builds the event by hand, so the handler can be called directly without provoking the server.
// Fields not set here, such as the serial number, stay zero.
XErrorEvent errorEvent(Display* display, unsigned char code, unsigned char request) {
    XErrorEvent event{};
    event.type = 0;
    event.display = display;
    event.error_code = code;
    event.request_code = request;
    return event;
}

TEST(XErrorHandler, OutOfServerMemoryAndSharedColoursAreIgnored) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XErrorEvent alloc = errorEvent(display, BadAlloc, X_CreatePixmap);
    EXPECT_EQ(vl_x_error_handler(display, &alloc), 0);
    // The request code decides this case: BadAccess from X_FreeColors returns 0, while BadAccess
    // from X_ChangeWindowAttributes ends the program in the test below.
    XErrorEvent access = errorEvent(display, BadAccess, X_FreeColors);
    EXPECT_EQ(vl_x_error_handler(display, &access), 0);
    XCloseDisplay(display);
}

TEST(XErrorHandlerDeathTest, OtherErrorsArePrintedAndEndTheProgramInOrderWithAFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vl_resources_set_defaults();
    vl_resources.useGlobalHistory = False;
    // X_ChangeWindowAttributes is request 2, hence the major opcode in the expected text, which is
    // matched as a regular expression against standard error.
    EXPECT_EXIT(
        {
            Display* display = XOpenDisplay(nullptr);
            XErrorEvent value = errorEvent(display, BadAccess, X_ChangeWindowAttributes);
            vl_x_error_handler(display, &value);
        },
        ::testing::ExitedWithCode(1), "X Error: BadAccess.*\n  Major Opcode:  2\n");
}

}  // namespace
