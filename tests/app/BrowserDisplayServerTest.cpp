// The browser end to end: documents from nginx on 127.0.0.1 shown in a real
// document window under Xvfb, a click on a link, the global history across runs.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "access/HTAlert.h"
#include "NginxServer.h"
#include "ScriptedBridge.h"
#include "app/cci/vl_cci.h"
#include "TempDir.h"
#include "ViewClick.h"
#include "app/history/vl_global_history.h"
#include "app/windows/vl_load.h"
#include "app/vl_resources.h"
#include "app/vl_startup.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <Xm/TextF.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::fieldText;
using testsupport::findWindow;
using testsupport::NginxServer;
using testsupport::screenshot;
using testsupport::settle;
using testsupport::TempDir;

namespace {

const char* kFirst =
    "<html><head><title>First Page</title></head><body><h1>First</h1>"
    "<p>Go on to <a href=\"b.html\">the second page</a>.</p></body></html>\n";
const char* kSecond =
    "<html><head><title>Second Page</title></head><body><h1>Second</h1>"
    "<p>Back to <a href=\"a.html\">the first page</a>.</p></body></html>\n";

// The site both tests browse.
struct Site {
    TempDir files;
    std::string a, b;
    Site() {
        files.write("a.html", kFirst);
        files.write("b.html", kSecond);
    }
};

LayoutElement* anchorTo(Widget view, const char* href) {
    for (LayoutElement* e = reinterpret_cast<HTMLWidget>(view)->html.elements; e; e = e->next)
        if (e->anchor_href && std::strcmp(e->anchor_href, href) == 0) return e;
    return nullptr;
}

// A click of the first button on an element of the window's view.
void clickOn(vl_window* window, const LayoutElement* e) {
    testsupport::clickElement(window, e, Button1, 1000);
}

TEST(Browser, ShowsAServedPageAndFollowsAClickedLink) {
    Site site;
    NginxServer nginx(site.files.path());
    ASSERT_FALSE(nginx.failed());
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    static char arg0[] = "Varlin", arg1[] = "-color";
    static std::string first;
    first = nginx.url("/a.html");
    char* argv[] = {arg0, arg1, first.data(), nullptr};
    vl_toolkit_startup(3, argv);

    // The first window, as start-up opens it: on the document named on the command line.
    vl_open_first_window(nullptr, nullptr);
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    settle();
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_STREQ(window->current_node->title, "First Page");
    EXPECT_EQ(fieldText(window->url_field), nginx.url("/a.html"));
    EXPECT_EQ(fieldText(window->title_field), "First Page");
    EXPECT_FALSE(XtIsSensitive(window->back_button));
    screenshot("browser-first-page");

    const LayoutElement* link = anchorTo(window->view, "b.html");
    ASSERT_NE(link, nullptr);
    clickOn(window, link);
    settle();
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_STREQ(window->current_node->title, "Second Page");
    EXPECT_EQ(fieldText(window->url_field), nginx.url("/b.html"));
    EXPECT_TRUE(XtIsSensitive(window->back_button));
    EXPECT_EQ(window->current_node->position, 2);
    EXPECT_TRUE(vl_url_visited(nginx.url("/a.html").c_str()));
    EXPECT_TRUE(vl_url_visited(nginx.url("/b.html").c_str()));
    screenshot("browser-second-page");

    // The link back to the first page is drawn as visited.
    Pixel visited = 0;
    XtVaGetValues(window->view, HTMLNvisitedAnchorColor, &visited, nullptr);
    const LayoutElement* back = anchorTo(window->view, "a.html");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fg, visited);

    ASSERT_EQ(vl_history_back(window), 1);
    settle();
    EXPECT_STREQ(window->current_node->title, "First Page");
    EXPECT_TRUE(XtIsSensitive(window->forward_button));

    // A reload that is interrupted keeps the page that is shown.
    {
        site.files.write("a.html", "<title>Changed</title>changed");
        const std::string before = window->current_node->text;
        testsupport::ScriptedBridge interrupting;
        interrupting.interruptOnPoll = 1;
        vl_reload(window, 0);
        settle();
        EXPECT_EQ(std::string(window->current_node->text), before);
        EXPECT_STREQ(window->current_node->title, "First Page");
    }
    // One that arrives shows the new text in the same node.
    vl_reload(window, 0);
    settle();
    EXPECT_STREQ(window->current_node->title, "Changed");
    EXPECT_EQ(window->current_node->position, 1);

    // Remote-control requests load into the current window and open new ones.
    VlCCIBrowser* browser = vl_cci_set_browser(nullptr);
    vl_cci_set_browser(browser);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->vl_load_url(nginx.url("/b.html").c_str()), 1);
    settle();
    EXPECT_STREQ(window->current_node->title, "Second Page");
    EXPECT_TRUE(browser->vl_window_open_link(nginx.url("/a.html").c_str()));
    settle();
    EXPECT_EQ(vl_window_count, 2);
    ASSERT_NE(current_win, window);
    EXPECT_STREQ(current_win->current_node->title, "Changed");

    // A clone shows the same document in a window of its own; closing windows
    // leaves the others working.
    vl_window* clone = vl_window_clone(window);
    settle();
    EXPECT_EQ(vl_window_count, 3);
    ASSERT_NE(clone->current_node, nullptr);
    EXPECT_STREQ(clone->current_node->url, window->current_node->url);
    EXPECT_NE(clone->current_node->text, window->current_node->text);
    EXPECT_EQ(vl_window_close(clone), 1);
    EXPECT_EQ(vl_window_close(current_win == window ? vl_window_next(nullptr) : current_win), 1);
    settle();
    EXPECT_EQ(vl_window_count, 1);
    EXPECT_EQ(current_win, window);
    EXPECT_EQ(vl_window_close(nullptr), 0);

    // Progress texts of the library reach the status line.
    HTProgress("Reading the reply");
    XmString label = nullptr;
    XtVaGetValues(window->tracker_label, XmNlabelString, &label, nullptr);
    char* shown = nullptr;
    XmStringGetLtoR(label, XmFONTLIST_DEFAULT_TAG, &shown);
    EXPECT_STREQ(shown, "Reading the reply");
    XtFree(shown);
    XmStringFree(label);
}

TEST(Browser, WithoutArgumentsTheBundledStartPageIsShown) {
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("WWW_HOME");
    static char arg0[] = "Varlin", arg1[] = "-color";
    char* argv[] = {arg0, arg1, nullptr};
    vl_toolkit_startup(2, argv);
    vl_open_first_window(nullptr, nullptr);
    ASSERT_NE(current_win, nullptr);
    settle();
    ASSERT_NE(current_win->current_node, nullptr);
    EXPECT_STREQ(current_win->current_node->title, "Welcome to Telk Varlin");
    EXPECT_EQ(fieldText(current_win->url_field), vl_default_home_document());
    screenshot("browser-start-page");
}

// The program itself, started as a user would.
struct Program {
    pid_t pid = -1;
    std::string errors;  // file its standard error goes to

    Program(const std::string& home, const std::vector<std::string>& args) {
        errors = home + "/stderr.txt";
        pid = fork();
        if (pid == 0) {
            setenv("HOME", home.c_str(), 1);
            if (!freopen(errors.c_str(), "w", stderr)) _exit(99);
            std::vector<char*> argv{const_cast<char*>(VARLIN_PROGRAM)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VARLIN_PROGRAM, argv.data());
            _exit(98);
        }
    }
    // Waits for it to end; its exit status, or -1 (killed after the time-out).
    int wait(int seconds = 20) {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
};

Window waitForWindow(Display* display, const char* title) {
    for (int i = 0; i < 200; ++i) {
        if (Window w = findWindow(display, title)) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// Asks the window to close, as a window manager does.
void closeWindow(Display* display, Window w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &event);
    XFlush(display);
}

std::string slurp(const std::string& path) { return testsupport::readFile(path); }

TEST(BrowserProgram, TheGlobalHistorySurvivesARestartAndABadFileIsReported) {
    Site site;
    NginxServer nginx(site.files.path());
    ASSERT_FALSE(nginx.failed());
    TempDir home;
    Display* display = XOpenDisplay(nullptr);  // also keeps the server from resetting
    ASSERT_NE(display, nullptr);

    {
        Program varlin(home.path(), {nginx.url("/a.html")});
        const Window w = waitForWindow(display, "Telk Varlin: Document View");
        ASSERT_NE(w, 0u) << slurp(varlin.errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        closeWindow(display, w);
        EXPECT_EQ(varlin.wait(), 0) << slurp(varlin.errors);
    }
    const std::string history = slurp(home.path() + "/varlin-global-history");
    EXPECT_EQ(history.rfind("telk-varlin-history-format-1\nGlobal\n", 0), 0u) << history;
    EXPECT_NE(history.find("\n" + nginx.url("/a.html") + " "), std::string::npos) << history;

    // A second run reads it back: the visit is kept and written out again.
    {
        Program varlin(home.path(), {nginx.url("/b.html")});
        const Window w = waitForWindow(display, "Telk Varlin: Document View");
        ASSERT_NE(w, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        closeWindow(display, w);
        EXPECT_EQ(varlin.wait(), 0);
    }
    const std::string again = slurp(home.path() + "/varlin-global-history");
    EXPECT_NE(again.find("\n" + nginx.url("/a.html") + " "), std::string::npos) << again;
    EXPECT_NE(again.find("\n" + nginx.url("/b.html") + " "), std::string::npos) << again;

    // A corrupt file is reported, and the browser starts all the same.
    home.write("varlin-global-history", "garbage\n");
    {
        Program varlin(home.path(), {nginx.url("/a.html")});
        const Window w = waitForWindow(display, "Telk Varlin: Document View");
        ASSERT_NE(w, 0u);
        closeWindow(display, w);
        EXPECT_EQ(varlin.wait(), 0);
        EXPECT_NE(slurp(varlin.errors).find("not in the history format"), std::string::npos)
            << slurp(varlin.errors);
    }
    EXPECT_EQ(slurp(home.path() + "/varlin-global-history.bad"), "garbage\n");
    XCloseDisplay(display);
}

}  // namespace
