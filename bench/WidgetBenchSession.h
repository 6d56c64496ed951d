// Shared by the widget benchmarks that draw: one toolkit session with an 800x600
// HTML widget in Times 14 on the display the benchmark was started on, made once.
#pragma once

#include "htmlwidget/HTML.h"
#include "htmlwidget/HTMLP.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <cstdlib>

namespace widgetbench {

struct Session {
    XtAppContext app = nullptr;
    Display* display = nullptr;
    Widget shell = nullptr;
    Widget html = nullptr;
    HTMLWidget hw() const { return reinterpret_cast<HTMLWidget>(html); }
    // Waits for the server and handles every event it sent.
    void Settle() {
        XSync(display, False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        XSync(display, False);
    }
};

// The session, opened the first time it is asked for; `program` names the
// benchmark in the message when there is no display.
inline Session& TheSession(const char* program) {
    static Session s = [program] {
        Session n;
        XtToolkitInitialize();
        n.app = XtCreateApplicationContext();
        int argc = 1;
        char name[] = "bench";
        char* argv[] = {name, nullptr};
        n.display = XtOpenDisplay(n.app, nullptr, "bench", "Bench", nullptr, 0, &argc, argv);
        if (!n.display) {
            fprintf(stderr, "%s: no display\n", program);
            exit(1);
        }
        n.shell = XtVaAppCreateShell("bench", "Bench", applicationShellWidgetClass, n.display, nullptr);
        static const char font[] = "-adobe-times-medium-r-normal--14-*-75-75-*-*-iso8859-1";
        n.html = XtVaCreateManagedWidget("html", htmlViewWidgetClass, n.shell, XtNwidth, 800, XtNheight, 600,
                                         XtVaTypedArg, HTMLNfont, XtRString, font, sizeof font, nullptr);
        XtRealizeWidget(n.shell);
        n.Settle();
        return n;
    }();
    return s;
}

}  // namespace widgetbench
