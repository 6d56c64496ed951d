// A smoke test of a terminal session under Xvfb: the browser loads a telnet URL,
// a real xterm runs telnet to a local echo server, what is typed into it comes
// back through the server, the window keeps its page and stays live while the
// log-in hint waits on its timer, and the session's process is collected when it ends.
#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "TempDir.h"
#include "app/vl_child.h"
#include "app/vl_process.h"
#include "app/vl_startup.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/IntrinsicP.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <Xm/MessageB.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the program for the whole span, whether or not anything happens, so that timers and input
// sources falling due in it are served. XSync waits until the server has handled all requests sent
// so far, so the events they cause have arrived before the queue is checked.
void settleFor(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        XSync(vl_display, False);
        while (XtAppPending(vl_app_context)) XtAppProcessEvent(vl_app_context, XtIMAll);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Our children that the registry knows: the session's terminal.
std::vector<pid_t> registeredChildren() {
    std::vector<pid_t> found;
    // Linux lists a thread's children here as pids separated by spaces. The main thread's id
    // equals the process id, so this covers the children it forked; vl_find_child then drops those
    // not in the registry, such as helpers the test started itself.
    std::istringstream in(fileText("/proc/self/task/" + std::to_string(getpid()) + "/children"));
    for (pid_t pid; in >> pid;)
        if (vl_find_child(pid)) found.push_back(pid);
    return found;
}

// The top-level window whose class is `wanted`, or 0.
Window windowOfClass(Display* d, Window parent, const char* wanted) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        if (XGetClassHint(d, children[i], &hint)) {
            if (hint.res_class && std::string(hint.res_class) == wanted) found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        // The search goes below the root's direct children because a window manager may have put
        // the terminal inside a frame window of its own.
        if (!found) found = windowOfClass(d, children[i], wanted);
    }
    if (children) XFree(children);
    return found;
}

// The messages of the information dialogs on the application shell.
std::vector<std::string> dialogMessages() {
    std::vector<std::string> messages;
    // Popup shells are not among a widget's ordinary children. They are listed in the core part of
    // the widget record, which only the private header IntrinsicP.h makes visible.
    for (Cardinal i = 0; i < vl_app_shell->core.num_popups; ++i) {
        Widget shell = vl_app_shell->core.popup_list[i];
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(shell, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal k = 0; k < count; ++k) {
            if (!XmIsMessageBox(children[k])) continue;
            XmString message = nullptr;
            // Motif returns a copy of the message string, which is freed below; the children list
            // above remains the shell's own and must not be freed.
            XtVaGetValues(children[k], XmNmessageString, &message, nullptr);
            char* text = nullptr;
            if (message && XmStringGetLtoR(message, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text) &&
                text) {
                messages.emplace_back(text);
                XtFree(text);
            }
            if (message) XmStringFree(message);
        }
    }
    return messages;
}

void typeText(Display* d, const std::string& text) {
    for (const char c : text) {
        // Keysyms for Latin-1 characters have the same values as the characters, so 'h' (0x68) can
        // be cast directly. A newline has no such match and is sent as Return.
        const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(c);
        const KeyCode code = XKeysymToKeycode(d, sym);
        // No modifier is pressed, so the text may hold only characters that their keys give
        // unshifted, as "hello varlin" does.
        XTestFakeKeyEvent(d, code, True, 0);
        // The last argument is a delay in milliseconds, so each key is held for 10 before its
        // release.
        XTestFakeKeyEvent(d, code, False, 10);
    }
    XFlush(d);
}

TEST(TerminalSession, AnXtermRunsTelnetToAnEchoServer) {
    TempDir dir;
    const std::string record = dir.path() + "/received";
    // tee copies what arrives both into the record file and back over the connection, so one
    // command serves as the echo and as the evidence that text reached the server.
    ServerProcess echo(
        {"socat", "TCP-LISTEN:{PORT},bind=127.0.0.1,reuseaddr,fork", "SYSTEM:tee -a " + record});
    ASSERT_FALSE(echo.failed()) << echo.log();
    const std::string page = dir.write("start.html", "<TITLE>Start</TITLE><H1>Start</H1>\n");

    vl_init_child_list();
    // Set before start-up, so that files looked up under the home directory fall into the
    // temporary one.
    setenv("HOME", dir.path().c_str(), 1);
    static std::vector<std::string> args;
    args = {"Varlin", "-color", "-xrm", "Varlin*xtermCommand: xterm -geometry 60x10+400+300",
            "file://localhost" + page};
    // These pointers refer into the strings of args, which must be complete before they are taken
    // and must not change afterwards. Static storage keeps both alive beyond the test body.
    static std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    vl_toolkit_startup(static_cast<int>(args.size()), argv.data());
    vl_open_first_window(nullptr, nullptr);
    settleFor(std::chrono::milliseconds(300));
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->current_node->title, "Start");

    const auto began = Clock::now();
    vl_load_url(window, ("telnet://guest@127.0.0.1:" + std::to_string(echo.port()) + "/").c_str(), nullptr);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(1)) << "the load does not wait for the session";
    EXPECT_STREQ(window->current_node->title, "Start") << "the page stays";
    // No following node means that the telnet load added no page after the current one.
    EXPECT_EQ(window->current_node->next, nullptr);
    const std::vector<pid_t> terminals = registeredChildren();
    ASSERT_EQ(terminals.size(), 1u) << "the terminal is registered for reaping";
    EXPECT_TRUE(dialogMessages().empty()) << "the hint waits for its timer";

    // Type into the terminal once it is up; the text comes back through the server.
    Window xterm = 0;
    // Waits at most 100 rounds of 100 ms, about ten seconds, and leaves as soon as the window
    // appears.
    for (int i = 0; i < 100 && !xterm; ++i) {
        settleFor(std::chrono::milliseconds(100));
        xterm = windowOfClass(vl_display, DefaultRootWindow(vl_display), "XTerm");
    }
    ASSERT_NE(xterm, 0u) << "an xterm window appeared";
    XWindowAttributes attributes{};
    XGetWindowAttributes(vl_display, xterm, &attributes);
    int x = 0, y = 0;
    Window ignored = 0;
    // The window's own position is relative to its parent, which may be a frame, so its centre is
    // translated into the root coordinates that the pointer motion needs.
    XTranslateCoordinates(vl_display, xterm, DefaultRootWindow(vl_display), attributes.width / 2,
                          attributes.height / 2, &x, &y, &ignored);
    // Where no window manager assigns the keyboard focus, keys go to the window under the pointer,
    // so the pointer has to be over the terminal before typing.
    XTestFakeMotionEvent(vl_display, -1, x, y, 0);
    settleFor(std::chrono::milliseconds(1500));  // telnet connects
    typeText(vl_display, "hello varlin\n");
    for (int i = 0; i < 100 && fileText(record).find("hello varlin") == std::string::npos; ++i)
        settleFor(std::chrono::milliseconds(100));
    EXPECT_NE(fileText(record).find("hello varlin"), std::string::npos) << "telnet reached the echo server";

    // Two seconds after the load, the hint.
    while (Clock::now() - began < std::chrono::milliseconds(2300)) settleFor(std::chrono::milliseconds(100));
    settleFor(std::chrono::milliseconds(300));
    const std::vector<std::string> messages = dialogMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "When you are connected, log in as 'guest'.");
    // xwd reads the screen over a connection of its own, so the server must first have handled
    // what this one has sent.
    XSync(vl_display, False);
    const std::string shot = std::string(VARLIN_BINARY_DIR) + "/terminal-session.png";
    const std::string command = "xwd -root -display '" + std::string(DisplayString(vl_display)) +
                                "' | convert xwd:- png:'" + shot + "'";
    // The shell reports the status of the last command in the pipeline, so 0 means that convert
    // succeeded.
    EXPECT_EQ(std::system(command.c_str()), 0);

    // The session ends: the registry collects its process.
    kill(terminals[0], SIGTERM);
    // The running event loop does the collecting, so the wait goes through settleFor and not a
    // plain sleep, for about five seconds at most.
    for (int i = 0; i < 100 && vl_find_child(terminals[0]); ++i) settleFor(std::chrono::milliseconds(50));
    EXPECT_EQ(vl_find_child(terminals[0]), nullptr);
}

}  // namespace
