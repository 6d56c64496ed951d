// Shared by the widget benchmarks that draw: one toolkit session with an 800x600
// HTML widget in Times 14 on the display the benchmark was started on, made once,
// and a main that gives the benchmarks a server of their own when there is none.
#pragma once

#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/xt/HTMLWidgetP.h"

#include "Xvfb.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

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

// Runs the registered benchmarks on DISPLAY, or on an Xvfb of depth 24 started
// for the run when DISPLAY is unset; the program's exit status.
inline int RunOnADisplay(int argc, char** argv, const char* program) {
    std::unique_ptr<testsupport::Xvfb> server;
    if (!getenv("DISPLAY")) {
        server = std::make_unique<testsupport::Xvfb>(24);
        if (server->failed()) {
            fprintf(stderr, "%s: Xvfb did not start\n", program);
            return 1;
        }
        setenv("DISPLAY", server->display().c_str(), 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace widgetbench
