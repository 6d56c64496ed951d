/*
 * Gives each test a realized shell and form on a context and display shared by the whole process,
 * and drives them as a user would. Synthetic input goes through the X server, so its effects show
 * up only once the test pumps events or the code under test runs a loop of its own. ScriptedUser
 * serves that second case: its timer fires inside the waiting loop and takes the script forward
 * step by step. The readers then check the outcome on the widgets and their windows.
 */
#include "XmxTesting.h"

#include <Xm/Form.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Shell.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace xmxtest {

namespace {

using Clock = std::chrono::steady_clock;

// The window an object draws in and where it sits in it.
Window windowAndOrigin(Widget w, int* x, int* y) {
    *x = 0;
    *y = 0;
    // A gadget has no window and draws in its parent's at its own x and y, while a widget's own
    // window starts at its corner, so the offset stays 0.
    if (!XtIsWidget(w)) {
        *x = w->core.x;
        *y = w->core.y;
    }
    return XtWindowOfObject(w);
}

}  // namespace

// One application context and display per process: Motif keeps fonts and GCs
// per display for the life of the process, so a display is never closed and
// reopened under it. Each test gets a shell of its own.
void XmxTest::SetUp() {
    static XtAppContext processApp = nullptr;
    static Display* processDisplay = nullptr;
    static char name[] = "xmx_tests";
    XmxLayerInit();
    if (!processApp) {
        XtToolkitInitialize();
        processApp = XtCreateApplicationContext();
        int argc = 1;
        char* argv[] = {name, nullptr};
        processDisplay = XtOpenDisplay(processApp, nullptr, name, "XmxTests", nullptr, 0, &argc, argv);
    }
    app = processApp;
    dpy = processDisplay;
    // A failure here leaves SetUp before a shell exists, but TearDown still runs, which is why it
    // tests toplevel and dpy.
    ASSERT_NE(dpy, nullptr) << "no X display";
    toplevel = XtVaAppCreateShell(name, "XmxTests", applicationShellWidgetClass, dpy, XmNwidth, 500,
                                  XmNheight, 400, XmNx, 40, XmNy, 40, nullptr);
    form = XtVaCreateManagedWidget("testform", xmFormWidgetClass, toplevel, nullptr);
    XtRealizeWidget(toplevel);
    ASSERT_TRUE(pumpUntil([&] { return viewable(toplevel); }));
}

void XmxTest::TearDown() {
    // Pairs that a failed test left pending could otherwise end up on a widget of the next test.
    XmxArgsClear();
    if (toplevel) XtDestroyWidget(toplevel);
    if (dpy) pump(10);
}

void XmxTest::pump(int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        // XSync waits until the server has handled the requests so far, so the events they caused
        // are in the queue. The pending check then keeps XtAppProcessEvent from blocking.
        XSync(dpy, False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
}

bool XmxTest::pumpUntil(const std::function<bool()>& done, int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
        XSync(dpy, False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The predicate may have come true during the last sleep. With a time of 0 this is the only
    // check, and nothing has been dispatched.
    return done();
}

XtArgVal getResource(Widget w, const char* name) {
    XtArgVal value = 0;
    // Resources narrower than a word are written into its low bytes; read
    // them from a zeroed word.
    Arg arg;
    XtSetArg(arg, const_cast<char*>(name), &value);
    XtGetValues(w, &arg, 1);
    return value;
}

std::string compoundText(XmString s) {
    // Every text segment, with a newline for each line break after one.
    std::string out;
    XmStringContext context;
    if (!s || !XmStringInitContext(&context, s)) return out;
    char* text = nullptr;
    XmStringCharSet tag = nullptr;
    XmStringDirection direction;
    Boolean separator = False;
    // Text and tag are allocated for each segment and freed here. A label with "a" above "b" comes
    // as "a" with a separator and "b" without one, which gives the two letters with a newline
    // between them.
    while (XmStringGetNextSegment(context, &text, &tag, &direction, &separator)) {
        out += text ? text : "";
        if (separator) out += '\n';
        XtFree(text);
        XtFree(tag);
    }
    XmStringFreeContext(context);
    return out;
}

std::string labelText(Widget w, const char* resource) {
    XmString s = nullptr;
    XtVaGetValues(w, resource, &s, nullptr);
    std::string out = compoundText(s);
    if (s) XmStringFree(s);  // Motif hands out copies of label strings
    return out;
}

int lineCount(Widget w, const char* resource) {
    XmString s = nullptr;
    XtVaGetValues(w, resource, &s, nullptr);
    const int lines = s ? XmStringLineCount(s) : 0;
    if (s) XmStringFree(s);
    return lines;
}

bool viewable(Widget w) {
    int x, y;
    Window win = windowAndOrigin(w, &x, &y);
    if (!win) return false;
    // An unmanaged gadget would otherwise count as viewable through its parent's window. Shells
    // are exempt because they are realized or popped up, not managed.
    if (XtIsRectObj(w) && !XtIsManaged(w) && !XtIsShell(w)) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(XtDisplayOfObject(w), win, &attributes)) return false;
    return attributes.map_state == IsViewable;
}

void moveTo(Widget w) {
    Display* dpy = XtDisplayOfObject(w);
    int x, y;
    Window win = windowAndOrigin(w, &x, &y);
    Window child;
    int rootX = 0, rootY = 0;
    // Aims at the centre: a gadget at x 10 with width 80 gives 10 + 40 = 50 in its parent's
    // window, which is then translated to the root coordinates XTest expects.
    XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x + w->core.width / 2, y + w->core.height / 2,
                          &rootX, &rootY, &child);
    XTestFakeMotionEvent(dpy, -1, rootX, rootY, 0);
    XSync(dpy, False);
}

void click(Widget w) {
    Display* dpy = XtDisplayOfObject(w);
    moveTo(w);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 20);
    XSync(dpy, False);
}

void pressKey(Display* dpy, unsigned long keysym, unsigned int modifierKeysym) {
    const KeyCode key = XKeysymToKeycode(dpy, keysym);
    const KeyCode modifier = modifierKeysym ? XKeysymToKeycode(dpy, modifierKeysym) : 0;
    if (modifier) XTestFakeKeyEvent(dpy, modifier, True, 0);
    XTestFakeKeyEvent(dpy, key, True, 0);
    XTestFakeKeyEvent(dpy, key, False, 0);
    if (modifier) XTestFakeKeyEvent(dpy, modifier, False, 0);
    XSync(dpy, False);
}

void typeText(Display* dpy, const std::string& text) {
    for (const char c : text) {
        KeySym keysym = static_cast<unsigned char>(c);  // Latin-1 keysyms are their codes
        const KeyCode key = XKeysymToKeycode(dpy, keysym);
        // A key whose unshifted symbol differs from the wanted one needs Shift: "a" matches as it
        // is, while for "A" the key's first symbol is "a".
        const bool shifted = XkbKeycodeToKeysym(dpy, key, 0, 0) != keysym;
        pressKey(dpy, keysym, shifted ? XK_Shift_L : 0);
    }
}

void sendDeleteWindow(Widget shell) {
    Display* dpy = XtDisplay(shell);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = XtWindow(shell);
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, XtWindow(shell), False, NoEventMask, &event);
    XFlush(dpy);
}

ScriptedUser::~ScriptedUser() {
    // A pending timer holds a pointer to this object, so it must not outlive it.
    if (timer_) XtRemoveTimeOut(timer_);
}

ScriptedUser& ScriptedUser::then(std::function<bool()> step) {
    steps_.push_back(std::move(step));
    return *this;
}

void ScriptedUser::start(int timeoutMilliseconds) {
    // The limit is counted in timer ticks, 15000 / 30 = 500 by default, so slow steps stretch the
    // real time.
    budget_ = timeoutMilliseconds / 30;
    timer_ = XtAppAddTimeOut(app_, 30, tick, this);
}

void ScriptedUser::tick(XtPointer self, XtIntervalId*) {
    auto* user = static_cast<ScriptedUser*>(self);
    // Xt drops a timer once it fires, so the old id must not be removed later. The next timer is
    // set only after the steps return, so a step that runs an event loop does not re-enter the
    // script. Steps that return true follow one another within one tick; the first false ends the
    // tick and is tried again on the next.
    user->timer_ = 0;
    while (user->next_ < user->steps_.size() && user->steps_[user->next_]()) ++user->next_;
    if (user->finished()) return;
    if (--user->budget_ <= 0) {
        // The reported step counts from 0. No timer is set after this, so the failing step is not
        // tried again.
        ADD_FAILURE() << "scripted user gave up at step " << user->next_;
        if (Widget dialog = findPromptDialog(user->promptParent_)) sendDeleteWindow(XtParent(dialog));
        return;
    }
    user->timer_ = XtAppAddTimeOut(user->app_, 30, tick, user);
}

Widget findPromptDialog(Widget parent) {
    for (Cardinal i = 0; i < parent->core.num_popups; ++i) {
        Widget shell = parent->core.popup_list[i];
        // Widgets destroyed during a dispatch stay listed until it ends, so a prompt that was just
        // closed could be found again.
        if (shell->core.being_destroyed) continue;
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(shell, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal j = 0; j < count; ++j)
            if (std::string(XtName(children[j])) == "question_dialog" && !children[j]->core.being_destroyed)
                return children[j];
    }
    return nullptr;
}

void screenshot(Display* dpy, const std::string& name) {
    const char* dir = std::getenv("VARLIN_SCREENSHOTS");
    if (!dir || !*dir) return;
    // The screen is read by a separate program, so this program's drawing requests must have been
    // handled by the server first.
    XSync(dpy, False);
    const std::string command = std::string("xwd -root -display '") + DisplayString(dpy) +
                                "' | convert xwd:- png:'" + dir + "/" + name + ".png'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "screenshot failed: " << command;
}

}  // namespace xmxtest
