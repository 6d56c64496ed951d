// Shows an HTML file in the HTML widget inside a plain shell, for looking at what
// the widget draws before the browser exists:
//     htmlview FILE [WIDTH HEIGHT]
// Activated anchors and pointer motion over anchors are printed on standard output.
#include "htmlwidget/xt/HTMLWidget.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

static void AnchorActivated(Widget, XtPointer, XtPointer call) {
    auto* data = static_cast<AnchorActivateData*>(call);
    printf("anchor %s (%s)\n", data->href ? data->href : "", data->text ? data->text : "");
    fflush(stdout);
}

static void PointerOver(Widget, char* href) {
    printf("pointer %s\n", href ? href : "");
    fflush(stdout);
}

int main(int argc, char** argv) {
    XtAppContext app;
    Widget shell = XtOpenApplication(&app, "HTMLView", nullptr, 0, &argc, argv, nullptr,
                                     applicationShellWidgetClass, nullptr, 0);
    if (argc < 2) {
        fprintf(stderr, "usage: htmlview FILE [WIDTH HEIGHT]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "htmlview: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    static std::string text;
    text = buffer.str();
    const int width = argc > 3 ? atoi(argv[2]) : 800;
    const int height = argc > 3 ? atoi(argv[3]) : 600;

    Widget html =
        XtVaCreateManagedWidget("html", htmlViewWidgetClass, shell, XtNwidth, width, XtNheight, height,
                                HTMLNtext, text.data(), HTMLNpointerMotionCallback, PointerOver, nullptr);
    XtAddCallback(html, HTMLNanchorCallback, AnchorActivated, nullptr);
    XtVaSetValues(shell, XtNtitle, argv[1], nullptr);
    XtRealizeWidget(shell);
    XtAppMainLoop(app);
    return 0;
}
