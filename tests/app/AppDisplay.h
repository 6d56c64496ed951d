// What the application's display tests share: the toolkit or the whole browser
// started as the program starts them, a wait until the display is quiet, a text
// field's text, a compound string's text, a view's image elements, a top-level window by its title,
// the message box a dialog shows and its text, a file chosen in a file-selection dialog,
// XTest clicks and keys, and screenshots of the screen.
#pragma once

#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/vl_process.h"
#include "app/vl_startup.h"
#include "app/windows/vl_window.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"

#include <X11/IntrinsicP.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>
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

// Starts the browser as "Varlin -color ARGS... URL" with HOME at `home`, opens
// its first window and lets it settle.
inline void startBrowser(const std::string& url, const std::string& home,
                         const std::vector<std::string>& extraArgs = {}) {
    setenv("HOME", home.c_str(), 1);
    static std::vector<std::string> args;
    args = {"Varlin", "-color"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(url);
    static std::vector<char*> argv;
    argv.clear();
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    vl_toolkit_startup(static_cast<int>(args.size()), argv.data());
    vl_open_first_window(nullptr, nullptr);
    settle(5, std::chrono::milliseconds(15));
}

inline std::string fieldText(Widget field) {
    char* text = XmTextFieldGetString(field);
    std::string copy = text ? text : "";
    XtFree(text);
    return copy;
}

// The centre of widget `w` in root-window coordinates.
inline void rootCentre(Widget w, int* x, int* y) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    Position rx = 0, ry = 0;
    XtTranslateCoords(w, static_cast<Position>(width / 2), static_cast<Position>(height / 2), &rx, &ry);
    *x = rx;
    *y = ry;
}

// XTest input on its own connection `d`, as another program's would be: `times`
// clicks of `button` at root position (x, y).
inline void clickAt(Display* d, int x, int y, unsigned button = 1, int times = 1) {
    XTestFakeMotionEvent(d, -1, x, y, 0);
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(d, button, True, 0);
        XTestFakeButtonEvent(d, button, False, 20);
    }
    XFlush(d);
}

// Answers file-selection dialog `dialog` with `name`: its OK callbacks run with
// the name as the chosen value, as they do when the user presses OK.
inline void chooseFile(Widget dialog, const std::string& name) {
    XmFileSelectionBoxCallbackStruct choice{};
    choice.reason = XmCR_OK;
    choice.value = XmStringCreateLocalized(const_cast<char*>(name.c_str()));
    XtCallCallbacks(dialog, XmNokCallback, &choice);
    XmStringFree(choice.value);
    settle();
}

// Moves the pointer over `window`'s view, where its keys are typed.
inline void pointAtView(vl_window* window) {
    int x = 0, y = 0;
    rootCentre(window->view_work_area, &x, &y);
    XTestFakeMotionEvent(vl_display, -1, x, y, 0);
    settle(5, std::chrono::milliseconds(15));
}

// Types the key of `sym` through XTest, with Shift held when `shift` is set or
// the symbol is not the key's unshifted one.
inline void pressKey(KeySym sym, bool shift = false) {
    const KeyCode code = XKeysymToKeycode(vl_display, sym);
    shift = shift || XkbKeycodeToKeysym(vl_display, code, 0, 0) != sym;
    const KeyCode shiftCode = XKeysymToKeycode(vl_display, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(vl_display, shiftCode, True, 0);
    XTestFakeKeyEvent(vl_display, code, True, 0);
    XTestFakeKeyEvent(vl_display, code, False, 0);
    if (shift) XTestFakeKeyEvent(vl_display, shiftCode, False, 0);
    XFlush(vl_display);
    settle(5, std::chrono::milliseconds(15));
}

// The managed message box among the popups of `parent`, or null.
inline Widget shownMessageBox(Widget parent) {
    for (Cardinal i = 0; i < parent->core.num_popups; ++i) {
        auto* shell = reinterpret_cast<CompositeWidget>(parent->core.popup_list[i]);
        for (Cardinal c = 0; c < shell->composite.num_children; ++c)
            if (XmIsMessageBox(shell->composite.children[c]) && XtIsManaged(shell->composite.children[c]))
                return shell->composite.children[c];
    }
    return nullptr;
}

// Saves the whole screen as build/NAME.png; that file's path.
inline std::string screenshot(const std::string& name) {
    XSync(vl_display, False);
    const std::string path = std::string(VARLIN_BINARY_DIR) + "/" + name + ".png";
    const std::string command = "xwd -root -display '" + std::string(DisplayString(vl_display)) +
                                "' | convert xwd:- png:'" + path + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    return path;
}

// The image element of `view` whose source is `src`, or null.
inline LayoutElement* imageElement(Widget view, const char* src) {
    for (LayoutElement* e = reinterpret_cast<HTMLWidget>(view)->html.elements; e; e = e->next)
        if (e->type == ElementImage && e->text && std::strcmp(e->text, src) == 0) return e;
    return nullptr;
}

// The text of a widget's compound-string resource (XmNlabelString,
// XmNmessageString, ...), "" when it has none.
inline std::string compoundText(Widget w, const char* resource) {
    XmString value = nullptr;
    XtVaGetValues(w, resource, &value, nullptr);
    char* text = nullptr;
    if (value) XmStringGetLtoR(value, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text);
    std::string copy = text ? text : "";
    XtFree(text);
    if (value) XmStringFree(value);
    return copy;
}

// A message box's message with every segment, line breaks left out (as
// XmStringUnparse gives it), "" when it has none.
inline std::string messageText(Widget box) {
    XmString message = nullptr;
    XtVaGetValues(box, XmNmessageString, &message, nullptr);
    char* text = static_cast<char*>(
        XmStringUnparse(message, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string copy = text ? text : "";
    XtFree(text);
    XmStringFree(message);
    return copy;
}

// The top-level window titled `title` on the display, or 0.
inline Window findWindow(Display* display, const char* title) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace testsupport
