// A realized application shell per test, and a user at the keyboard and mouse
// (synthetic XTest events) for driving dialogs that run their own loops.
#pragma once

// GoogleTest goes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "xmx/Xmx.h"

#include <X11/Xlib.h>
#include <functional>
#include <string>
#include <vector>

namespace xmxtest {

class XmxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Dispatches what is pending (and what arrives within the next moment).
    void pump(int milliseconds = 50);
    // Dispatches until the predicate holds or the time runs out.
    bool pumpUntil(const std::function<bool()>& done, int milliseconds = 5000);

    XtAppContext app = nullptr;
    Display* dpy = nullptr;
    Widget toplevel = nullptr;
    Widget form = nullptr;  // a form inside the shell to build into
};

// Resource readers.
XtArgVal getResource(Widget w, const char* name);
std::string labelText(Widget w, const char* resource = "labelString");
int lineCount(Widget w, const char* resource = "labelString");
std::string compoundText(XmString s);

// True when the widget's window (its parent's for a gadget) is mapped and viewable.
bool viewable(Widget w);

// Synthetic input through XTest.
void moveTo(Widget w);
void click(Widget w);
void typeText(Display* dpy, const std::string& text);
void pressKey(Display* dpy, unsigned long keysym, unsigned int modifierKeysym = 0);

// The window manager's close request (WM_DELETE_WINDOW) to a shell.
void sendDeleteWindow(Widget shell);

// A scripted user: steps that run, one after another, from a timer while the
// code under test waits in its own event loop. A step returns false to be
// tried again a moment later (for example until a dialog is on the screen).
class ScriptedUser {
public:
    // A prompt still open under promptParent when the script gives up is
    // closed as a window manager would, so the waiting call returns.
    ScriptedUser(XtAppContext app, Widget promptParent) : app_(app), promptParent_(promptParent) {}
    ~ScriptedUser();
    ScriptedUser& then(std::function<bool()> step);
    // Starts the script; it gives up (closing nothing) after the time-out.
    void start(int timeoutMilliseconds = 15000);
    bool finished() const { return next_ >= steps_.size(); }

private:
    static void tick(XtPointer self, XtIntervalId* id);
    XtAppContext app_;
    Widget promptParent_;
    std::vector<std::function<bool()>> steps_;
    std::size_t next_ = 0;
    int budget_ = 0;
    XtIntervalId timer_ = 0;
};

// The modal prompt's dialog once it exists (null before).
Widget findPromptDialog(Widget parent);

// When VARLIN_SCREENSHOTS names a folder, saves the screen there as NAME.png.
void screenshot(Display* dpy, const std::string& name);

}  // namespace xmxtest
