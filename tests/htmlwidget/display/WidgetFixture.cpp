/*
 * Builds one widget per test on a display connection that all tests of the program share, and
 * reads back what the server holds. SetUp makes the shell, Make creates the widget inside it, Show
 * realizes both, and TearDown destroys them before it frees the fonts. Drawing happens while
 * Settle processes events, so a test calls Settle after a change and before it reads pixels. X
 * errors are counted in a variable outside the class that SetUp clears for each test.
 */
#include "WidgetFixture.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The depth is fixed when the program is built, and SetUp fails if the display has another one.
int TestDepth() { return VARLIN_TEST_DEPTH; }

namespace {

struct FontArg {
    const char* resource;
    const char* name;
};

const FontArg kFonts[] = {
    {HTMLNfont, "-adobe-times-medium-r-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNitalicFont, "-adobe-times-medium-i-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNboldFont, "-adobe-times-bold-r-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNfixedFont, "-adobe-courier-medium-r-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNfixedboldFont, "-adobe-courier-bold-r-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNfixeditalicFont, "-adobe-courier-medium-o-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNheader1Font, "-adobe-times-bold-r-normal--24-*-75-75-*-*-iso8859-1"},
    {HTMLNheader2Font, "-adobe-times-bold-r-normal--18-*-75-75-*-*-iso8859-1"},
    {HTMLNheader3Font, "-adobe-times-bold-r-normal--18-*-75-75-*-*-iso8859-1"},
    {HTMLNheader4Font, "-adobe-times-bold-r-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNheader5Font, "-adobe-times-bold-r-normal--12-*-75-75-*-*-iso8859-1"},
    {HTMLNheader6Font, "-adobe-times-bold-r-normal--10-*-75-75-*-*-iso8859-1"},
    {HTMLNaddressFont, "-adobe-times-medium-i-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNplainFont, "-adobe-courier-medium-r-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNplainboldFont, "-adobe-courier-bold-r-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNplainitalicFont, "-adobe-courier-medium-o-normal--14-*-75-75-*-*-iso8859-1"},
    {HTMLNlistingFont, "-adobe-courier-medium-r-normal--12-*-75-75-*-*-iso8859-1"},
    {HTMLNsupSubFont, "-adobe-courier-medium-r-normal--10-*-75-75-*-*-iso8859-1"},
};

// Xlib passes no user data to an error handler, so the count cannot be a member of the fixture.
int ErrorCount = 0;

// Takes the place of Xlib's default handler, which would end the program at the first protocol
// error. Xlib ignores the returned value.
int CountError(Display* display, XErrorEvent* error) {
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
            error->minor_code, error->resourceid);
    ErrorCount++;
    return 0;
}

}  // namespace

int WidgetFixture::XErrors() const {
    // Errors come back asynchronously. The round trip makes the server answer all earlier
    // requests, so their errors are counted before the number is read.
    XSync(display_, False);
    return ErrorCount;
}

LayoutElement* WidgetFixture::TextElement(const char* prefix) {
    // The search follows the element list and stops at the first match, so a prefix shared by
    // several elements finds the earliest one.
    for (LayoutElement* e = hw()->html.elements; e; e = e->next)
        if (e->type == ElementText && ElementTextOf(e).starts_with(prefix)) return e;
    return nullptr;
}

LayoutElement* WidgetFixture::ElementOfType(unsigned type) {
    for (LayoutElement* e = hw()->html.elements; e; e = e->next)
        if (e->type == type) return e;
    return nullptr;
}

void WidgetFixture::SetUp() {
    // One application context and one display connection for the whole program:
    // the server resets when its last client leaves, and Motif keeps per-display
    // caches that a new connection at the same address would find stale.
    static XtAppContext app = nullptr;
    static Display* display = nullptr;
    // Runs for the first test of the program; later ones find both statics filled.
    if (!app) {
        XtToolkitInitialize();
        app = XtCreateApplicationContext();
        int argc = 1;
        char name[] = "widgettest";
        char* argv[] = {name, nullptr};
        display = XtOpenDisplay(app, nullptr, "widgettest", "WidgetTest", nullptr, 0, &argc, argv);
    }
    app_ = app;
    display_ = display;
    ASSERT_NE(display_, nullptr) << "no display";
    ASSERT_EQ(DefaultDepth(display_, DefaultScreen(display_)), TestDepth());
    // Events left over from the previous test are worked off before the count is cleared, so
    // errors they cause are not charged to this test.
    Settle();
    ErrorCount = 0;
    XSetErrorHandler(CountError);
    shell_ = XtVaAppCreateShell("widgettest", "WidgetTest", applicationShellWidgetClass, display_,
                                XtNbackground, WhitePixel(display_, DefaultScreen(display_)), nullptr);
}

void WidgetFixture::TearDown() {
    // The shell goes first and takes the widget with it, because the widget may still use the
    // fonts freed below. The null checks cover a SetUp that stopped at a failed assertion.
    if (shell_) XtDestroyWidget(shell_);
    if (display_) {
        Settle();
        for (XFontStruct* f : fonts_)
            if (f) XFreeFont(display_, f);
        XSync(display_, False);
    }
}

Widget WidgetFixture::Make(const char* text, int width, int height, ArgList args, Cardinal count) {
    // The resource below gets the address of these bytes, so they live in a member that lasts as
    // long as the fixture. A null text leaves the resource out altogether, which differs from
    // passing an empty document.
    text_ = text ? text : "";
    std::vector<Arg> all;
    auto add = [&](const char* name, XtArgVal value) {
        Arg a;
        XtSetArg(a, const_cast<String>(name), value);
        all.push_back(a);
    };
    add(XtNwidth, width);
    add(XtNheight, height);
    add(XtNbackground, WhitePixel(display_, DefaultScreen(display_)));
    add(XmNforeground, BlackPixel(display_, DefaultScreen(display_)));
    for (Cardinal i = 0; i < count; i++) all.push_back(args[i]);
    if (text) add(HTMLNtext, reinterpret_cast<XtArgVal>(text_.data()));
    for (const FontArg& f : kFonts) {
        XFontStruct* font = XLoadQueryFont(display_, f.name);
        // An ASSERT macro needs a function returning void, so a missing font is reported here and
        // the loop goes on. Its null pointer enters the list too, and TearDown skips it.
        EXPECT_NE(font, nullptr) << f.name;
        fonts_.push_back(font);
        add(f.resource, reinterpret_cast<XtArgVal>(font));
    }
    html_ = XtCreateManagedWidget("html", htmlViewWidgetClass, shell_, all.data(),
                                  static_cast<Cardinal>(all.size()));
    return html_;
}

void WidgetFixture::Show() {
    XtRealizeWidget(shell_);
    Settle();
}

void WidgetFixture::Settle() {
    // Handling an event can send requests that bring new events, so one idle check proves little.
    // On a quiet display rounds 0, 1 and 2 go on and round 3 returns, after four round trips. The
    // limit of 50 rounds stops the wait when events keep coming.
    for (int round = 0; round < 50; round++) {
        XSync(display_, False);
        if (!XtAppPending(app_)) {
            if (round > 2) return;
            continue;
        }
        while (XtAppPending(app_)) XtAppProcessEvent(app_, XtIMAll);
    }
}

unsigned long WidgetFixture::PixelAt(int x, int y) {
    XImage* image = XGetImage(display_, XtWindow(view()), x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives all bits set, which no pixel of 24 bits or fewer can equal.
    if (!image) return ~0UL;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
}

std::vector<unsigned long> WidgetFixture::ViewPixels() {
    const int w = view()->core.width, h = view()->core.height;
    std::vector<unsigned long> out;
    XImage* image = XGetImage(display_, XtWindow(view()), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return out;
    // The cast comes before the product, so the multiplication is done in size_t. Pixel (x, y)
    // ends up at index y * w + x.
    out.reserve(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) out.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return out;
}

unsigned long WidgetFixture::NamedPixel(const char* colour) {
    XColor exact, screen;
    Colormap map = DefaultColormap(display_, DefaultScreen(display_));
    if (!XAllocNamedColor(display_, map, colour, &screen, &exact)) return ~0UL;
    // The pixel comes from the colour the screen can really show, which on a display with few
    // colours may differ from the exact one.
    return screen.pixel;
}

std::string WidgetFixture::Screenshot(const std::string& name) {
    // The depth is part of the name, so runs at different depths keep separate pictures, such as
    // view-narrow-d8.png and view-narrow-d24.png.
    const std::string path =
        std::string(VARLIN_BINARY_DIR) + "/" + name + "-d" + std::to_string(TestDepth()) + ".png";
    const std::string command = "xwd -root -display " + std::string(DisplayString(display_)) +
                                " | convert xwd:- '" + path + "' 2>/dev/null";
    // The capture runs in another process with its own connection, so our drawing has to reach the
    // server first.
    XSync(display_, False);
    if (system(command.c_str()) != 0) return "";
    return path;
}
