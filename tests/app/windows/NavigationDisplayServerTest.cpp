// Moving through documents under Xvfb with synthetic input (XTest): a click on a
// link, the Back button, the Forward key, the Window History dialog, keyboard
// scrolling, font and underline choices from the menus, the documents menu, and
// a click on the logo that interrupts a transfer that never ends.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLLines.h"
#include "access/HTFile.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "NginxServer.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "xmx/Xmx2.h"
#include "app/history/vl_global_history.h"
#include "app/images/vl_pixmaps.h"
#include "app/load/vl_base_url.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_menubar.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/load/vl_interrupt.h"
#include "app/windows/vl_view_callbacks.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/extensions/XTest.h>
#include <X11/IntrinsicP.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <Xm/CascadeBG.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using testsupport::clickAt;
using testsupport::fieldText;
using testsupport::NginxServer;
using testsupport::pointAtView;
using testsupport::pressKey;
using testsupport::rootCentre;
using testsupport::screenshot;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

std::string longBody() {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "<p>Paragraph " + std::to_string(i) + " of a long page.</p>\n";
    return text;
}

struct Site {
    TempDir files;
    explicit Site(const std::string& slowUrl = "") {
        files.write("a.html",
                    "<html><head><title>Page A</title></head><body><h1>Page A</h1>"
                    "<p>On to <a href=\"b.html\">page B</a>.</p>" +
                        (slowUrl.empty() ? "" : "<p>A <a href=\"" + slowUrl + "\">slow page</a>.</p>") +
                        longBody() + "</body></html>\n");
        files.write("b.html",
                    "<html><head><title>Page B</title></head><body><h1>Page B</h1>"
                    "<p>On to <a href=\"c.html\">page C</a>.</p></body></html>\n");
        files.write("form.html",
                    "<html><head><title>Form</title></head><body><h1>Form</h1>"
                    "<form action=\"c.html\"><input name=\"q\" value=\"start\"></form>"
                    "<img src=\"missing.gif\"></body></html>\n");
        files.write("dir1/x.html",
                    "<html><head><title>X</title></head><body>"
                    "<a href=\"y.html\">y</a></body></html>\n");
        files.write("dir1/y.html", "<html><head><title>Y</title></head><body>y</body></html>\n");
        files.write("dir2/z.html", "<html><head><title>Z</title></head><body>z</body></html>\n");
        files.write("c.html",
                    "<html><head><title>Page C</title></head><body><h1>Page C</h1>"
                    "<p>Back to <a href=\"a.html\">page A</a>.</p></body></html>\n");
    }
};

// Navigation waits a little longer between quiet rounds.
void settle(int quietRounds = 5) { testsupport::settle(quietRounds, std::chrono::milliseconds(15)); }

// Starts the browser on `url`; `resources` are extra "-xrm" settings. Logo
// frames advance every couple of trickled lines.
void start(const std::string& url, const std::string& home, const std::vector<std::string>& resources = {}) {
    std::vector<std::string> args = {"-xrm", "Varlin*twirlIncrement: 30"};
    for (const auto& r : resources) {
        args.push_back("-xrm");
        args.push_back("Varlin*" + r);
    }
    testsupport::startBrowser(url, home, args);
}

HTMLWidget html(vl_window* window) { return reinterpret_cast<HTMLWidget>(window->view); }

const LayoutElement* anchorTo(vl_window* window, const char* href) {
    for (LayoutElement* e = html(window)->html.elements; e; e = e->next)
        if (e->anchor_href && std::strcmp(e->anchor_href, href) == 0) return e;
    return nullptr;
}

void clickWidget(Widget w, int times = 1) {
    int x = 0, y = 0;
    rootCentre(w, &x, &y);
    clickAt(vl_display, x, y, 1, times);
    settle();
}

void clickAnchor(vl_window* window, const char* href) {
    const LayoutElement* e = anchorTo(window, href);
    ASSERT_NE(e, nullptr) << href;
    Position rx = 0, ry = 0;
    XtTranslateCoords(window->view_work_area, static_cast<Position>(e->x - html(window)->html.scroll_x + 3),
                      static_cast<Position>(e->y - html(window)->html.scroll_y + 4), &rx, &ry);
    clickAt(vl_display, rx, ry);
}

// The cascade button under `menu` (searched through its cascades' pulldowns)
// whose pulldown is `pulldown`.
Widget cascadeFor(Widget menu, Widget pulldown) {
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i) {
        if (!XtIsSubclass(children[i], xmCascadeButtonGadgetClass)) continue;
        Widget sub = nullptr;
        XtVaGetValues(children[i], XmNsubMenuId, &sub, nullptr);
        if (sub == pulldown) return children[i];
        if (sub)
            if (Widget found = cascadeFor(sub, pulldown)) return found;
    }
    return nullptr;
}

Widget menubarOf(Widget entry) {
    for (vl_window* win = vl_window_list; win; win = win->next)
        if (cascadeFor(win->menubar->base, XtParent(entry))) return win->menubar->base;
    return nullptr;
}

// The cascade button whose pulldown holds `entry`, or null for a menubar's own.
Widget cascadeOf(Widget entry) {
    Widget bar = menubarOf(entry);
    return bar ? cascadeFor(bar, XtParent(entry)) : nullptr;
}

// Chooses a menu entry the way a user does: the menubar's cascade, any
// cascades on the way, then the entry.
void chooseFromMenu(vl_window* window, int code) {
    Widget entry = XmxMenuEntryGetWidget(window->menubar, code);
    ASSERT_NE(entry, nullptr);
    std::vector<Widget> path{entry};
    for (Widget w = entry; (w = cascadeOf(w));) path.insert(path.begin(), w);
    ASSERT_GE(path.size(), 2u);
    for (Widget w : path) {
        clickWidget(w);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        settle();
    }
}

int toggleState(vl_window* window, int code) {
    return XmToggleButtonGadgetGetState(XmxMenuEntryGetWidget(window->menubar, code)) ? 1 : 0;
}

std::string fontName(Widget view, String resource) {
    XFontStruct* font = nullptr;
    XtVaGetValues(view, resource, &font, nullptr);
    unsigned long atom = 0;
    if (!font || !XGetFontProperty(font, XA_FONT, &atom)) return "";
    char* name = XGetAtomName(vl_display, atom);
    std::string copy = name ? name : "";
    XFree(name);
    return copy;
}

// A site of linked pages served by nginx, a private home, and the browser started
// on one of the pages.
class Navigation : public ::testing::Test {
protected:
    // Serves the site; page A links to `slowUrl` as well when one is given.
    void serve(const std::string& slowUrl = "") {
        site.emplace(slowUrl);
        nginx.emplace(site->files.path());
        ASSERT_FALSE(nginx->failed());
    }
    // Starts the browser on `path` of the site (served first when it is not yet);
    // the window it opened, or null.
    vl_window* open(const std::string& path, const std::vector<std::string>& resources = {}) {
        if (!nginx) serve();
        if (nginx->failed()) return nullptr;
        start(nginx->url(path), home.path(), resources);
        return current_win;
    }

    TempDir home;
    std::optional<Site> site;
    std::optional<NginxServer> nginx;
};

TEST_F(Navigation, LinksBackForwardHistoryDialogAndKeys) {
    vl_window* window = open("/a.html");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_STREQ(window->current_node->title, "Page A");

    clickAnchor(window, "b.html");
    settle();
    EXPECT_STREQ(window->current_node->title, "Page B");
    EXPECT_EQ(fieldText(window->url_field), nginx->url("/b.html"));
    screenshot("nav-after-link-click");

    clickWidget(window->back_button);
    EXPECT_STREQ(window->current_node->title, "Page A");
    EXPECT_TRUE(XtIsSensitive(window->forward_button));

    pointAtView(window);
    pressKey(XK_f);
    EXPECT_STREQ(window->current_node->title, "Page B") << "the f key goes forward";
    pressKey(XK_b);
    EXPECT_STREQ(window->current_node->title, "Page A") << "the b key goes back";
    clickWidget(window->forward_button);
    EXPECT_STREQ(window->current_node->title, "Page B");

    clickAnchor(window, "c.html");
    settle();
    ASSERT_STREQ(window->current_node->title, "Page C");
    EXPECT_EQ(window->current_node->position, 3);

    // The Window History dialog lists the three pages; a double click on the
    // first line goes back to it without fetching.
    pointAtView(window);
    pressKey(XK_h);
    ASSERT_NE(window->history_dialog, nullptr);
    ASSERT_TRUE(XtIsManaged(window->history_dialog));
    int items = 0;
    XtVaGetValues(window->history_list, XmNitemCount, &items, nullptr);
    EXPECT_EQ(items, 3);
    int* selected = nullptr;
    int selectedCount = 0;
    ASSERT_TRUE(XmListGetSelectedPos(window->history_list, &selected, &selectedCount));
    EXPECT_EQ(selected[0], 3);
    XtFree(reinterpret_cast<char*>(selected));
    settle();
    screenshot("nav-history-dialog");

    Position rx = 0, ry = 0;
    Dimension itemHeight = 0;
    XtVaGetValues(window->history_list, XmNheight, &itemHeight, nullptr);
    // The first line of the list: a few pixels below the list's top edge.
    XtTranslateCoords(window->history_list, 30, 8, &rx, &ry);
    clickAt(vl_display, rx, ry, 1, 2);
    settle();
    EXPECT_STREQ(window->current_node->title, "Page A");
    EXPECT_EQ(window->current_node->position, 1);
    EXPECT_TRUE(XtIsSensitive(window->forward_button));
    ASSERT_TRUE(XmListGetSelectedPos(window->history_list, &selected, &selectedCount));
    EXPECT_EQ(selected[0], 1);
    XtFree(reinterpret_cast<char*>(selected));

    // Keyboard scrolling of the long page.
    XtUnmanageChild(window->history_dialog);
    settle();
    pointAtView(window);
    EXPECT_EQ(html(window)->html.scroll_y, 0);
    pressKey(XK_space);
    const int afterPage = html(window)->html.scroll_y;
    EXPECT_GT(afterPage, 100) << "space pages down";
    pressKey(XK_Down);
    EXPECT_GT(html(window)->html.scroll_y, afterPage) << "Down scrolls a step";
    pressKey(XK_BackSpace);
    EXPECT_LT(html(window)->html.scroll_y, afterPage) << "BackSpace pages up";
    vl_resources.catchPriorAndNext = False;
    const int beforePrior = html(window)->html.scroll_y;
    pressKey(XK_Next);
    EXPECT_EQ(html(window)->html.scroll_y, beforePrior) << "Next is left alone without catchPriorAndNext";
    pressKey(XK_space);
    settle();
    screenshot("nav-keyboard-scrolled");
}

TEST_F(Navigation, FontAndUnderlineChoicesFromTheMenus) {
    vl_window* window = open("/a.html");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->font_code, 31);
    EXPECT_EQ(toggleState(window, 31), 1);
    const int regularHeight = html(window)->html.doc_height;
    screenshot("nav-font-regular");

    chooseFromMenu(window, 30);  // Times Large
    EXPECT_EQ(window->font_code, 30);
    EXPECT_EQ(toggleState(window, 30), 1);
    EXPECT_EQ(toggleState(window, 31), 0);
    EXPECT_NE(fontName(window->view, HTMLNfont).find("-Times-Medium-R-Normal--20-"), std::string::npos)
        << fontName(window->view, HTMLNfont);
    EXPECT_GT(html(window)->html.doc_height, regularHeight + 100) << "the page is laid out again, larger";
    screenshot("nav-font-times-large");

    chooseFromMenu(window, 35);  // Helvetica Small
    EXPECT_EQ(window->font_family, 1);
    EXPECT_EQ(toggleState(window, 30), 0);
    EXPECT_NE(fontName(window->view, HTMLNfont).find("-Helvetica-Medium-R-Normal--14-"), std::string::npos)
        << fontName(window->view, HTMLNfont);
    EXPECT_NE(fontName(window->view, HTMLNsupSubFont).find("--8-"), std::string::npos)
        << fontName(window->view, HTMLNsupSubFont);
    EXPECT_LT(html(window)->html.doc_height, regularHeight);

    int anchor = -1, visited = -1;
    Boolean dashed = True, dashedVisited = False;
    const auto readUnderlines = [&] {
        XtVaGetValues(window->view, HTMLNanchorUnderlines, &anchor, HTMLNvisitedAnchorUnderlines, &visited,
                      HTMLNdashedAnchorUnderlines, &dashed, HTMLNdashedVisitedAnchorUnderlines,
                      &dashedVisited, nullptr);
    };
    readUnderlines();
    const int defaultAnchor = anchor, defaultVisited = visited;
    const Boolean defaultDashed = dashed, defaultDashedVisited = dashedVisited;

    chooseFromMenu(window, 60);  // No Underlines
    readUnderlines();
    EXPECT_EQ(anchor, 0);
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(toggleState(window, 60), 1);
    EXPECT_EQ(toggleState(window, 56), 0);
    screenshot("nav-no-underlines");

    chooseFromMenu(window, 57);  // Light Underlines
    readUnderlines();
    EXPECT_EQ(anchor, 1);
    EXPECT_EQ(visited, 1);
    EXPECT_FALSE(dashed);
    EXPECT_TRUE(dashedVisited);
    EXPECT_EQ(toggleState(window, 60), 0);

    chooseFromMenu(window, 59);  // Heavy Underlines
    readUnderlines();
    EXPECT_EQ(anchor, 2);
    screenshot("nav-heavy-underlines");

    chooseFromMenu(window, 56);  // Default Underlines: as the view was made
    readUnderlines();
    EXPECT_EQ(anchor, defaultAnchor);
    EXPECT_EQ(visited, defaultVisited);
    EXPECT_EQ(dashed, defaultDashed);
    EXPECT_EQ(dashedVisited, defaultDashedVisited);

    // Codes that name nothing do nothing.
    XmxWindowIdSet(window->id);
    for (int code : {18, 29, 53, 54, 65, 4999, -1, 5000, 5119, 9000})
        vl_menubar_callback(nullptr, XmxTokenEncode(code), nullptr);
    EXPECT_EQ(current_win, window);
    EXPECT_STREQ(window->current_node->title, "Page A");
}

TEST_F(Navigation, TheDocumentsMenuLoadsItsEntryInTheWindow) {
    ASSERT_NO_FATAL_FAILURE(serve());
    const std::string menu =
        home.write("documents.menu", "Page B\n" + nginx->url("/b.html") + "\n-- pages\nPage C\n" +
                                         nginx->url("/c.html") + "\n");
    setenv("VARLIN_DOCUMENTS_MENU_SPECFILE", menu.c_str(), 1);
    vl_window* window = open("/a.html");
    unsetenv("VARLIN_DOCUMENTS_MENU_SPECFILE");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(XmxMenuEntryGetWidget(window->menubar, 5000), nullptr);
    EXPECT_EQ(XmxMenuEntryGetWidget(window->menubar, 5001), nullptr) << "entry 1 is the separator";

    // Open the Documents menu and leave it shown for the screenshot.
    Widget cascade = cascadeOf(XmxMenuEntryGetWidget(window->menubar, 5002));
    ASSERT_NE(cascade, nullptr);
    clickWidget(cascade);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    settle();
    screenshot("nav-documents-menu");
    clickWidget(XmxMenuEntryGetWidget(window->menubar, 5002));
    settle();
    EXPECT_STREQ(window->current_node->title, "Page C");
    EXPECT_EQ(fieldText(window->url_field), nginx->url("/c.html"));
}

TEST_F(Navigation, AClickOnTheLogoInterruptsATransferAndThePageStays) {
    ServerProcess slow = ServerProcess::scripted("odd_http.py", {"slow-body"});
    ASSERT_FALSE(slow.failed());
    ASSERT_NO_FATAL_FAILURE(serve(slow.url("/endless.txt")));
    vl_window* window = open("/a.html");
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->current_node->title, "Page A");

    int viewX = 0, viewY = 0, logoX = 0, logoY = 0;
    rootCentre(window->view_work_area, &viewX, &viewY);
    rootCentre(window->logo, &logoX, &logoY);
    const std::string displayName = DisplayString(vl_display);

    // While the window loads, another client clicks: first on the page (which
    // must do nothing), then on the logo. Should the interrupt fail, the server
    // is stopped so that the test ends.
    std::atomic<bool> loadEnded{false};
    // The frames the logo showed while the body trickled in. One look could
    // catch the first frame again, since the animation goes round.
    std::atomic<int> framesMidTransfer{0};
    std::thread user([&] {
        Display* d = XOpenDisplay(displayName.c_str());
        if (!d) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        clickAt(d, viewX, viewY + 40);
        std::set<int> frames;
        for (int i = 0; i < 120; ++i) {
            frames.insert(vl_twirl_index);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        framesMidTransfer = static_cast<int>(frames.size());
        const std::string path = std::string(VARLIN_BINARY_DIR) + "/nav-logo-turning.png";
        const std::string command =
            "xwd -root -display '" + displayName + "' | convert xwd:- png:'" + path + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "screenshot failed\n");
        clickAt(d, logoX, logoY);
        for (int i = 0; i < 200 && !loadEnded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!loadEnded) slow.stop();
        XCloseDisplay(d);
    });

    const auto began = std::chrono::steady_clock::now();
    clickAnchor(window, slow.url("/endless.txt").c_str());
    // The click's callback runs the whole load; it returns once interrupted.
    settle(10);
    loadEnded = true;
    user.join();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();

    EXPECT_LT(seconds, 15) << "the logo click ended the transfer";
    EXPECT_GT(framesMidTransfer.load(), 1) << "the logo turned while the body trickled in";
    EXPECT_EQ(vl_twirl_index, 0) << "the animation starts again from its first frame";
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_STREQ(window->current_node->title, "Page A") << "the page that was shown stays";
    EXPECT_EQ(window->current_node->position, 1);
    EXPECT_EQ(window->current_node->next, nullptr);
    EXPECT_EQ(fieldText(window->url_field), nginx->url("/a.html"));
    EXPECT_EQ(html(window)->html.scroll_y, 0) << "the click on the page during the load did nothing";
    screenshot("nav-after-interrupt");
}

// A server that accepts and never answers: the window stays live meanwhile. An
// uncovered part of the page is drawn again while the load waits, and a click on
// the logo ends the wait at once (the waits last about 100 ms each).
TEST_F(Navigation, WhileASilentServerIsAwaitedTheWindowRedrawsAndTheLogoActsAtOnce) {
    ServerProcess silent = ServerProcess::scripted("odd_http.py", {"silent"});
    ASSERT_FALSE(silent.failed());
    ASSERT_NO_FATAL_FAILURE(serve(silent.url("/never.html")));
    vl_window* window = open("/a.html");
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->current_node->title, "Page A");

    Dimension width = 0, height = 0;
    XtVaGetValues(window->view_work_area, XmNwidth, &width, XmNheight, &height, nullptr);
    Position viewX = 0, viewY = 0;
    XtTranslateCoords(window->view_work_area, 0, 0, &viewX, &viewY);
    int logoX = 0, logoY = 0;
    rootCentre(window->logo, &logoX, &logoY);
    const std::string displayName = DisplayString(vl_display);

    std::atomic<bool> loadEnded{false};
    std::atomic<bool> redrawn{false};
    std::atomic<long> clickedAtMs{0};
    const auto began = std::chrono::steady_clock::now();
    const auto sinceBegan = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
            .count();
    };
    std::thread user([&] {
        Display* d = XOpenDisplay(displayName.c_str());
        if (!d) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const Window root = DefaultRootWindow(d);
        XImage* before = XGetImage(d, root, viewX, viewY, width, height, AllPlanes, ZPixmap);
        // Cover the page with a black window of another client, then uncover it.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
        const Window cover =
            XCreateWindow(d, root, viewX, viewY, width, height, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(d, cover);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XDestroyWindow(d, cover);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        XImage* after = XGetImage(d, root, viewX, viewY, width, height, AllPlanes, ZPixmap);
        if (before && after)
            redrawn = std::memcmp(before->data, after->data,
                                  static_cast<std::size_t>(before->bytes_per_line) * before->height) == 0;
        if (before) XDestroyImage(before);
        if (after) XDestroyImage(after);
        clickedAtMs = sinceBegan();
        clickAt(d, logoX, logoY);
        for (int i = 0; i < 200 && !loadEnded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!loadEnded) silent.stop();
        XCloseDisplay(d);
    });

    clickAnchor(window, silent.url("/never.html").c_str());
    const long endedAtMs = sinceBegan();
    loadEnded = true;
    settle();
    user.join();

    EXPECT_TRUE(redrawn) << "the uncovered page was drawn again during the wait";
    EXPECT_LT(endedAtMs - clickedAtMs, 1500) << "the click on the logo ended the wait";
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_STREQ(window->current_node->title, "Page A") << "the page that was shown stays";
}

TEST_F(Navigation, LoadImagesInCurrentKeepsWhatWasTypedIntoTheFields) {
    vl_window* window = open("/form.html");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(XtIsSensitive(XmxMenuEntryGetWidget(window->menubar, vl_item_load_images)));
    chooseFromMenu(window, vl_item_delay_images);
    ASSERT_EQ(window->delay_images, 1);
    EXPECT_TRUE(XtIsSensitive(XmxMenuEntryGetWidget(window->menubar, vl_item_load_images)));

    FormControl* field = HTMLFormControlList(window->view);
    ASSERT_NE(field, nullptr);
    ASSERT_STREQ(field->value, "start");
    std::free(field->value);
    field->value = strdup("typed by the user");  // what typing leaves in the control

    chooseFromMenu(window, vl_item_load_images);
    FormControl* after = HTMLFormControlList(window->view);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->value, "typed by the user");
    Boolean delayed = False;
    XtVaGetValues(window->view, HTMLNdelayImageLoads, &delayed, nullptr);
    EXPECT_TRUE(delayed) << "the window stays in delayed mode";
    EXPECT_STREQ(window->current_node->title, "Form");
    EXPECT_EQ(window->current_node->next, nullptr) << "nothing is pushed";
}

TEST_F(Navigation, VisitedLinksAreResolvedAgainstTheirOwnWindowsDocument) {
    vl_window* first = open("/dir1/x.html");
    ASSERT_NE(first, nullptr);
    vl_load_url_busy(first, nginx->url("/dir1/y.html").c_str());
    settle();
    vl_history_back(first);
    settle();
    vl_window* second = vl_window_open_link(first, nginx->url("/dir2/z.html").c_str(), nullptr, nullptr);
    settle();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(current_win, second);
    ASSERT_NE(vl_current_base_url, nullptr);
    EXPECT_EQ(std::string(vl_current_base_url), nginx->url("/dir2/z.html"));
    // The first window asks about its relative link while the second is current.
    char href[] = "y.html";
    EXPECT_EQ(vl_visited_test(first->view, href), 1);
    EXPECT_EQ(vl_visited_test(second->view, href), 0);
}

// The managed question dialog among the shell's pop-ups, or null.
Widget shownQuestion(Widget shell) {
    for (Cardinal i = 0; i < shell->core.num_popups; ++i) {
        Widget popup = shell->core.popup_list[i];
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(popup, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal k = 0; k < count; ++k)
            if (XmIsMessageBox(children[k]) && XtIsManaged(children[k])) return children[k];
    }
    return nullptr;
}

TEST_F(Navigation, ClearingTheGlobalHistoryAsksFirst) {
    vl_window* window = open("/c.html");
    ASSERT_NE(window, nullptr);
    vl_load_url_busy(window, nginx->url("/a.html").c_str());
    vl_history_back(window);
    settle();
    ASSERT_TRUE(vl_url_visited(nginx->url("/a.html").c_str()));
    Pixel visitedColour = 0, anchorColour = 0;
    XtVaGetValues(window->view, HTMLNvisitedAnchorColor, &visitedColour, HTMLNanchorColor, &anchorColour,
                  nullptr);
    EXPECT_EQ(anchorTo(window, "a.html")->fg, visitedColour);

    chooseFromMenu(window, vl_item_clear_global_history);
    Widget question = shownQuestion(window->shell);
    ASSERT_NE(question, nullptr);
    screenshot("nav-clear-history-question");
    clickWidget(XmMessageBoxGetChild(question, XmDIALOG_CANCEL_BUTTON));
    EXPECT_FALSE(XtIsManaged(question));
    EXPECT_TRUE(vl_url_visited(nginx->url("/a.html").c_str())) << "No keeps the history";

    chooseFromMenu(window, vl_item_clear_global_history);
    question = shownQuestion(window->shell);
    ASSERT_NE(question, nullptr);
    clickWidget(XmMessageBoxGetChild(question, XmDIALOG_OK_BUTTON));
    EXPECT_FALSE(vl_url_visited(nginx->url("/a.html").c_str())) << "Yes clears it";
    EXPECT_EQ(anchorTo(window, "a.html")->fg, anchorColour) << "the window shows its anchors unvisited";
}

TEST_F(Navigation, TheSimpleMenubarAndTheHiddenKioskMenubar) {
    vl_window* window = open("/a.html", {"simpleInterface: True", "kiosk: True"});
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(XtIsManaged(window->menubar->base)) << "kiosk hides the menubar";
    // The simple table: no font choices, and binary transfer under its own name.
    EXPECT_EQ(XmxMenuEntryGetWidget(window->menubar, 30), nullptr);
    EXPECT_EQ(XmxMenuEntryGetWidget(window->menubar, vl_item_open), nullptr);
    Widget binary = XmxMenuEntryGetWidget(window->menubar, vl_item_binary_transfer);
    ASSERT_NE(binary, nullptr);
    XmString label = nullptr;
    XtVaGetValues(binary, XmNlabelString, &label, nullptr);
    char* text = nullptr;
    XmStringGetLtoR(label, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text);
    EXPECT_STREQ(text, "Binary Transfer Mode");
    XtFree(text);
    XmStringFree(label);

    // The hidden menubar still works: its toggle flips the window's flag.
    EXPECT_EQ(window->binary_transfer, 0);
    XmToggleButtonGadgetSetState(binary, True, True);
    EXPECT_EQ(window->binary_transfer, 1);
    EXPECT_EQ(window->reload_button, nullptr);
    screenshot("nav-kiosk");
}

TEST_F(Navigation, TwentyFivePollsWithProgressTurnTheLogoOnce) {
    ASSERT_NE(open("/a.html"), nullptr);
    vl_logo_reset();
    vl_check_interrupt(1);
    EXPECT_EQ(vl_twirl_index, 1);
    vl_check_interrupt(0);
    EXPECT_EQ(vl_twirl_index, 1) << "a poll without progress leaves the frame";
    for (int i = 1; i < 25; ++i) vl_check_interrupt(1);
    EXPECT_EQ(vl_twirl_index, 0);
    for (int k = 0; k < kVlLogoFrameCount; ++k)
        EXPECT_NE(vl_logo_pixmaps[k], 0u) << "frame " << k << " was shown";
    vl_interrupt_request = 1;
    EXPECT_EQ(vl_check_interrupt(0), 1);
    EXPECT_EQ(vl_check_interrupt(0), 0) << "the request is cleared by the poll that reports it";
    vl_interrupt_request = 1;
    vl_clear_interrupt();
    EXPECT_EQ(vl_check_interrupt(0), 0);
}

TEST_F(Navigation, FormsAreSubmittedAndTheStatusLineDescribesLinks) {
    vl_window* window = open("/form.html", {"trackFullURLs: False"});
    ASSERT_NE(window, nullptr);

    char action[] = "c.html?old=1#part", method[] = "get", name[] = "q", value[] = "two words";
    char* names[] = {name};
    char* values[] = {value};
    FormSubmitData data{nullptr, action, method, nullptr, nullptr, 1, names, values};
    XtCallCallbacks(window->view, HTMLNsubmitFormCallback, &data);
    settle();
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_EQ(std::string(window->current_node->url), nginx->url("/c.html?q=two+words"));
    EXPECT_STREQ(window->current_node->title, "Page C");

    // Pointer motion over a link shows the library's description of it.
    char href[] = "a.html";
    vl_pointer_motion_callback(window->view, href);
    XmString label = nullptr;
    XtVaGetValues(window->tracker_label, XmNlabelString, &label, nullptr);
    char* text = nullptr;
    XmStringGetLtoR(label, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text);
    char* expected = HTDescribeURL(nginx->url("/a.html").c_str());
    EXPECT_STREQ(text, expected);
    EXPECT_STRNE(text, nginx->url("/a.html").c_str());
    std::free(expected);
    XtFree(text);
    XmStringFree(label);

    // Neither the description nor the full URL shows a link's user name and password.
    const auto shown = [&](char* link) {
        vl_pointer_motion_callback(window->view, link);
        XmString string = nullptr;
        XtVaGetValues(window->tracker_label, XmNlabelString, &string, nullptr);
        char* chars = nullptr;
        XmStringGetLtoR(string, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &chars);
        const std::string result = chars ? chars : "";
        XtFree(chars);
        XmStringFree(string);
        return result;
    };
    char secret[] = "http://ann:s3cret@example.org/x.html";
    EXPECT_EQ(shown(secret), "Text, type html, on host example.org, via HTTP.");
    vl_resources.trackFullURLs = True;
    EXPECT_EQ(shown(secret), "http://example.org/x.html");
    vl_resources.trackFullURLs = False;
}

TEST_F(Navigation, EachHelpItemOpensItsOwnPage) {
    vl_window* window = open("/a.html");
    ASSERT_NE(window, nullptr);
    const std::pair<int, const char*> pages[] = {
        {vl_item_about, "/help-about.html"},
        {vl_item_manual, "/varlin-docs.html"},
        {vl_item_whats_new, "/whats-new.html"},
        {vl_item_demo, "/demo.html"},
        {vl_item_on_version, "/help-on-version-2.5.html"},
        {vl_item_on_window, "/help-on-docview-window.html"},
        {vl_item_on_faq, "/varlin-faq.html"},
        {vl_item_on_html, "/HTMLPrimer.html"},
        {vl_item_on_urls, "/url-primer.html"},
    };
    for (const auto& [code, page] : pages) {
        XmxWindowIdSet(window->id);
        vl_menubar_callback(nullptr, XmxTokenEncode(code), nullptr);
        settle();
        vl_window* opened = current_win;
        ASSERT_NE(opened, window) << page;
        ASSERT_NE(opened->current_node, nullptr) << page;
        const std::string url = opened->current_node->url;
        EXPECT_EQ(url.substr(url.size() - std::strlen(page)), page) << url;
        EXPECT_EQ(url.find("Untitled"), std::string::npos);
        vl_window_close(opened);
        settle();
    }
    EXPECT_EQ(vl_window_count, 1);
}

TEST_F(Navigation, APushAfterGoingBackTwiceDropsTheForwardLines) {
    vl_window* window = open("/a.html", {"displayURLsNotTitles: True"});
    ASSERT_NE(window, nullptr);
    vl_history_dialog(window);
    for (const char* page : {"/b.html", "/c.html"}) vl_load_url_busy(window, nginx->url(page).c_str());
    settle();
    int items = 0;
    XtVaGetValues(window->history_list, XmNitemCount, &items, nullptr);
    ASSERT_EQ(items, 3);
    vl_history_back(window);
    vl_history_back(window);
    vl_load_url_busy(window, nginx->url("/form.html").c_str());
    settle();
    XtVaGetValues(window->history_list, XmNitemCount, &items, nullptr);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(window->current_node->position, 2);
    EXPECT_EQ(window->current_node->previous, window->first_node);
    XmString* lines = nullptr;
    XtVaGetValues(window->history_list, XmNitems, &lines, nullptr);
    char* second = nullptr;
    XmStringGetLtoR(lines[1], const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &second);
    EXPECT_EQ(std::string(second), nginx->url("/form.html")) << "the list shows URLs";
    XtFree(second);
    EXPECT_FALSE(XtIsSensitive(window->forward_button));
}

void clickAnchorWith(vl_window* window, const char* href, unsigned button) {
    const LayoutElement* e = anchorTo(window, href);
    ASSERT_NE(e, nullptr) << href;
    Position rx = 0, ry = 0;
    XtTranslateCoords(window->view_work_area, static_cast<Position>(e->x - html(window)->html.scroll_x + 3),
                      static_cast<Position>(e->y - html(window)->html.scroll_y + 4), &rx, &ry);
    clickAt(vl_display, rx, ry, button);
    settle();
}

TEST_F(Navigation, AMiddleClickOpensTheLinkInANewWindowAndKeysOpenAndCloseWindows) {
    vl_window* window = open("/a.html");
    ASSERT_NE(window, nullptr);

    clickAnchorWith(window, "b.html", 2);
    ASSERT_EQ(vl_window_count, 2);
    vl_window* opened = current_win;
    ASSERT_NE(opened, window);
    EXPECT_STREQ(opened->current_node->title, "Page B");
    EXPECT_STREQ(window->current_node->title, "Page A") << "the first window keeps its page";
    screenshot("nav-middle-click-new-window");

    // Escape closes the window the key was typed in.
    pointAtView(opened);
    pressKey(XK_Escape);
    EXPECT_EQ(vl_window_count, 1);
    EXPECT_EQ(vl_window_list, window);

    // c opens a clone of the window.
    pointAtView(window);
    pressKey(XK_c);
    ASSERT_EQ(vl_window_count, 2);
    EXPECT_STREQ(current_win->current_node->title, "Page A");
    vl_window_close(current_win);
    settle();
    EXPECT_EQ(vl_window_count, 1);
}

TEST_F(Navigation, InKioskModeAMiddleClickStaysInTheWindow) {
    vl_window* window = open("/a.html", {"kiosk: True"});
    ASSERT_NE(window, nullptr);
    clickAnchorWith(window, "b.html", 2);
    EXPECT_EQ(vl_window_count, 1);
    EXPECT_STREQ(window->current_node->title, "Page B");
    // The letter commands are off in kiosk mode.
    pointAtView(window);
    pressKey(XK_b);
    EXPECT_STREQ(window->current_node->title, "Page B");
}

}  // namespace
