// Gopher in a document window under Xvfb: a gophernicus menu with its icons and
// links that load, a file item, a search, a CSO phone book and a WAIS source
// page from a scripted server, and a menu that stalls until a click on the logo
// interrupts it, leaving the page that was shown.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "access/HTGopher.h"
#include "GopherServer.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "ViewClick.h"
#include "app/vl_process.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_view_callbacks.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/extensions/XTest.h>
#include <X11/Xlib.h>
#include <Xm/TextF.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using testsupport::GopherServer;
using testsupport::rootCentre;
using testsupport::screenshot;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

void settle(int quietRounds = 5) { testsupport::settle(quietRounds, std::chrono::milliseconds(15)); }

void start(const std::string& url, const std::string& home) { testsupport::startBrowser(url, home); }

HTMLWidget html(vl_window* window) { return reinterpret_cast<HTMLWidget>(window->view); }

const LayoutElement* anchorTo(vl_window* window, const std::string& href) {
    for (LayoutElement* e = html(window)->html.elements; e; e = e->next)
        if (e->anchor_href && href == e->anchor_href) return e;
    return nullptr;
}

// The text of the shown page's elements, in order.
std::string shownText(vl_window* window) {
    std::string text;
    for (LayoutElement* e = html(window)->html.elements; e; e = e->next)
        if (e->type == ElementText && e->text) text += std::string(ElementTextOf(e)) + " ";
    return text;
}

// Icons shown in links: built-in images, drawn at once.
int linkedIcons(vl_window* window) {
    int icons = 0;
    for (LayoutElement* e = html(window)->html.elements; e; e = e->next)
        if (e->type == ElementImage && e->image && e->image->internal && !e->image->delayed && e->anchor_href)
            ++icons;
    return icons;
}

std::string urlField(vl_window* window) {
    char* text = XmTextFieldGetString(window->url_field);
    std::string copy = text ? text : "";
    XtFree(text);
    return copy;
}

TEST(GopherWindow, MenusItemsSearchesCsoAndAnInterruptedMenu) {
    TempDir files;
    files.write("root/hello.txt", "hello from gopher\n");
    files.write("root/sub/inner.txt", "inside\n");
    files.write("root/servers.src",
                "(:ip-name \"wais.example\" :tcp-port 8000 :database-name \"servers.src\" "
                ":maintainer \"wais@example\" :description \"A directory of servers.\")\n");
    const std::string search = files.write("root/cgi-bin/search",
                                           "#!/bin/sh\nfor w in $SEARCHREQUEST; do printf '0Result "
                                           "%s\\t/hello.txt\\t127.0.0.1\\t70\\r\\n' \"$w\"; "
                                           "done\n");
    chmod(search.c_str(), 0755);
    files.write("root/find/gophermap", "7Search the files\t/cgi-bin/search\n");
    GopherServer server(GopherServer::Kind::Gophernicus, files.path() + "/root");
    ASSERT_FALSE(server.failed()) << server.log();
    auto scripted = ServerProcess::scripted("gopher_scripted.py");
    ASSERT_FALSE(scripted.failed()) << scripted.log();
    const std::string script = "gopher://127.0.0.1:" + std::to_string(scripted.port());
    const std::string port = std::to_string(server.port());

    TempDir home;
    start(server.url("/"), home.path());
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_NE(shownText(window).find("Gopher Menu"), std::string::npos) << shownText(window);
    EXPECT_GE(linkedIcons(window), 3) << "the menu, text and WAIS items show their icons";
    screenshot("gopher-menu");

    // A click on the sub menu's link loads it in the window.
    const LayoutElement* sub = anchorTo(window, "//127.0.0.1:" + port + "/1/sub/");
    ASSERT_NE(sub, nullptr);
    testsupport::clickElement(window, sub, 1, 1000);
    settle();
    EXPECT_EQ(urlField(window), server.url("/1/sub/"));
    EXPECT_NE(shownText(window).find("inner.txt"), std::string::npos) << shownText(window);

    // A file item, a search and its results.
    vl_load_url(window, server.url("/0/hello.txt").c_str(), nullptr);
    settle();
    EXPECT_NE(shownText(window).find("hello from gopher"), std::string::npos) << shownText(window);
    vl_load_url(window, server.url("/7/cgi-bin/search?apple+pear").c_str(), nullptr);
    settle();
    EXPECT_NE(shownText(window).find("Result apple"), std::string::npos) << shownText(window);
    EXPECT_NE(anchorTo(window, "//127.0.0.1:70/0/hello.txt"), nullptr);
    screenshot("gopher-search-results");

    // The scripted server's menu of every item type, its CSO phone book.
    vl_load_url(window, (script + "/").c_str(), nullptr);
    settle();
    EXPECT_GE(linkedIcons(window), 20);
    EXPECT_NE(shownText(window).find("An information line"), std::string::npos);
    screenshot("gopher-every-item-type");
    vl_load_url(window, (script + "/2/ns?smith").c_str(), nullptr);
    settle();
    EXPECT_NE(shownText(window).find("Smith, Bob & Co"), std::string::npos) << shownText(window);
    screenshot("gopher-cso-results");

    // A WAIS source item: a page with direct and gateway links.
    vl_load_url(window, server.url("/0/servers.src").c_str(), nullptr);
    settle();
    EXPECT_STREQ(window->current_node->title, "servers WAIS source file");
    EXPECT_NE(anchorTo(window, "wais://wais.example:8000/servers"), nullptr);
    EXPECT_NE(anchorTo(window, "http://localhost:8001/wais.example:8000/servers"), nullptr);
    screenshot("gopher-wais-source");

    // A menu that stalls: a click on the logo ends the load and the page stays.
    int logoX = 0, logoY = 0;
    rootCentre(window->logo, &logoX, &logoY);
    const std::string displayName = DisplayString(vl_display);
    std::atomic<bool> loadEnded{false};
    std::thread user([&] {
        Display* d = XOpenDisplay(displayName.c_str());
        if (!d) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        XTestFakeMotionEvent(d, -1, logoX, logoY, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 20);
        XFlush(d);
        for (int i = 0; i < 250 && !loadEnded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!loadEnded) scripted.stop();
        XCloseDisplay(d);
    });
    vl_load_url(window, (script + "/1/stall").c_str(), nullptr);
    loadEnded = true;
    user.join();
    settle();
    EXPECT_STREQ(window->current_node->title, "servers WAIS source file") << "the page that was shown stays";
    EXPECT_EQ(window->current_node->next, nullptr);
    EXPECT_EQ(shownText(window).find("Three"), std::string::npos);
    screenshot("gopher-after-interrupt");
}

}  // namespace
