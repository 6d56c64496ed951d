// What the application's display tests share: the toolkit started as the
// program starts it, with a private home, a wait until the display is quiet, and
// a view's image elements.
#pragma once

#include "TempDir.h"
#include "app/vl_startup.h"
#include "htmlwidget/HTMLLines.h"
#include "htmlwidget/HTMLP.h"

#include <X11/Intrinsic.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <thread>

namespace testsupport {

// Starts the toolkit as "Varlin -color" with HOME in a private folder that lives
// as long as the test program.
inline void startToolkitAtPrivateHome() {
    static TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    static char arg0[] = "Varlin", arg1[] = "-color";
    char* argv[] = {arg0, arg1, nullptr};
    vl_toolkit_startup(2, argv);
}

// Lets the program's X connection and toolkit run until nothing has happened for
// a few rounds in a row, so that what a test did has been drawn and answered.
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

// The image element of `view` whose source is `src`, or null.
inline LayoutElement* imageElement(Widget view, const char* src) {
    for (LayoutElement* e = reinterpret_cast<HTMLWidget>(view)->html.elements; e; e = e->next)
        if (e->type == ElementImage && e->text && std::strcmp(e->text, src) == 0) return e;
    return nullptr;
}

}  // namespace testsupport
