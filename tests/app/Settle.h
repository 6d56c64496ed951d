// Lets the program's X connection and toolkit run until nothing has happened for
// a few rounds in a row, so that what a test did has been drawn and answered.
#pragma once

#include "app/vl_startup.h"

#include <X11/Intrinsic.h>

#include <chrono>
#include <thread>

namespace testsupport {

inline void settle(int quietRounds = 5, std::chrono::milliseconds pause = std::chrono::milliseconds(10)) {
    for (int quiet = 0; quiet < quietRounds;) {
        XSync(vl_display, False);
        if (XtAppPending(vl_app_context)) {
            XtAppProcessEvent(vl_app_context, XtIMAll);
            quiet = 0;
        } else {
            ++quiet;
            std::this_thread::sleep_for(pause);
        }
    }
}

}  // namespace testsupport
