// Hostile images served by nginx on 127.0.0.1 to a real document window: small
// files that decode to large pictures are held to the limits on one image and on
// one page, and a picture that the X server cannot make ends nothing.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "ImageTestSupport.h"
#include "NginxServer.h"
#include "TempDir.h"
#include "Xvfb.h"
#include "app/images/vl_image_cache.h"
#include "app/images/vl_image_resolve.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/vl_startup.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using testsupport::imageElement;
using testsupport::NginxServer;
using testsupport::settle;
using testsupport::TempDir;

namespace {

// A GIF of width × height whose data is a clear code and the end code: a few
// dozen bytes that decode to width × height pixels of colour 0.
std::string blankGif(int width, int height) {
    auto le16 = [](int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
    std::string g = "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00", 3);
    g += std::string("\x00\x00\x00\xff\xff\xff", 6);  // two colours
    g += "," + le16(0) + le16(0) + le16(width) + le16(height) + std::string(1, '\0');
    g += std::string("\x02\x01\x2c\x00;", 5);  // code size 2; codes 4 (clear), 5 (end)
    return g;
}

bool showsPicture(Widget view, const char* src) {
    const LayoutElement* e = imageElement(view, src);
    return e && e->image && e->image->pixel_bytes && !e->image->internal;
}

// Starts the browser in this process on `url`; `adjust` changes settings after
// the resources are read and before the first window opens.
template <typename Adjust>
vl_window* startBrowser(const std::string& url, const std::string& scratch, Adjust adjust) {
    static std::vector<std::string> words;
    words = {"Varlin", "-color", "-tmpdir", scratch, url};
    static std::vector<char*> argv;
    argv.clear();
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    vl_toolkit_startup(static_cast<int>(words.size()), argv.data());
    adjust();
    vl_open_first_window(nullptr, nullptr);
    settle();
    return current_win;
}

// The browser's exit routine ends the process with status 0, which would pass for
// success: while a test runs, an exit is a failure.
bool g_running = false;
void failIfEndedWhileRunning() {
    if (!g_running) return;
    std::fputs("The program ended during the test.\n", stderr);
    std::_Exit(1);
}
struct NoExitWhileRunning {
    NoExitWhileRunning() {
        static const bool registered = (std::atexit(failIfEndedWhileRunning), true);
        (void)registered;
        g_running = true;
    }
    ~NoExitWhileRunning() { g_running = false; }
};

}  // namespace

// Five small files of 2000 × 2000 pixels and one of 28 bytes that says 8192 ×
// 8192: the last is refused as too large for one image, and the page takes no
// more than its limit, so the later pictures are not shown.
TEST(ImageBounds, OneImageAndOnePageTakeNoMoreThanTheirLimits) {
    testsupport::Xvfb xvfb(24);
    ASSERT_FALSE(xvfb.failed());
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    TempDir site, home, scratch;
    std::string page = "<html><head><title>Large</title></head><body><p>";
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "big" + std::to_string(i) + ".gif";
        site.write(name, blankGif(2000, 2000));
        page += "<img src=\"" + name + "\"> ";
    }
    site.write("huge.gif", site.read(imagetest::fixture("hostile-28-bytes-8192x8192.gif")));
    page += "<img src=\"huge.gif\"></p></body></html>\n";
    site.write("a.html", page);
    NginxServer nginx(site.path());
    ASSERT_FALSE(nginx.failed());
    setenv("HOME", home.path().c_str(), 1);

    // 10000 kilobytes a page: two pictures of 3906 kilobytes fit, a third does not.
    vl_window* window = startBrowser(nginx.url("/a.html"), scratch.path(), [] {
        EXPECT_EQ(vl_resources.maxInlinedImageSize, 16384);
        EXPECT_EQ(vl_resources.maxPageImagesSize, 65536);
        vl_resources.maxPageImagesSize = 10000;
    });
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->current_node, nullptr);
    ASSERT_STREQ(window->current_node->title, "Large");
    EXPECT_TRUE(showsPicture(window->view, "big1.gif"));
    EXPECT_TRUE(showsPicture(window->view, "big2.gif"));
    for (const char* src : {"big3.gif", "big4.gif", "big5.gif", "huge.gif"})
        EXPECT_FALSE(showsPicture(window->view, src)) << src;
    EXPECT_LE(vl_image_page_bytes(window->view), 10000L * 1024);
    EXPECT_GT(vl_image_page_bytes(window->view), 2L * 2000 * 2000);
    EXPECT_LE(vl_image_cache_total_kbytes(), 10000);

    // The next page starts afresh.
    vl_load_url(window, nginx.url("/a.html").c_str(), nullptr);
    settle();
    EXPECT_TRUE(showsPicture(window->view, "big1.gif"));
    EXPECT_LE(vl_image_page_bytes(window->view), 10000L * 1024);
}

// The X server has no memory for a 3000 × 3000 picture (36 megabytes at 24
// bits): the X errors of that picture end nothing, and the window goes on
// showing pages.
TEST(ImageBounds, APictureTheServerCannotMakeEndsNothing) {
    NoExitWhileRunning running;
    testsupport::Xvfb xvfb(24, 640, 480);
    ASSERT_FALSE(xvfb.failed());
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    TempDir site, home, scratch;
    site.write("big.gif", blankGif(3000, 3000));
    site.write("a.html",
               "<html><head><title>Big</title></head><body><p><img src=\"big.gif\"></p></body></html>\n");
    site.write("b.html", "<html><head><title>After</title></head><body><p>Text.</p></body></html>\n");
    NginxServer nginx(site.path());
    ASSERT_FALSE(nginx.failed());
    setenv("HOME", home.path().c_str(), 1);

    // The server may grow by 24 megabytes from its size now.
    std::ifstream status("/proc/" + std::to_string(xvfb.pid()) + "/statm");
    long pages = 0;
    status >> pages;
    ASSERT_GT(pages, 0);
    const rlim_t most = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (24u << 20);
    const struct rlimit limit = {most, most};
    ASSERT_EQ(prlimit(xvfb.pid(), RLIMIT_AS, &limit, nullptr), 0);

    vl_window* window = startBrowser(nginx.url("/a.html"), scratch.path(), [] {});
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->current_node, nullptr);
    ASSERT_STREQ(window->current_node->title, "Big");
    ASSERT_NE(imageElement(window->view, "big.gif"), nullptr);
    // Drawn again and again: every exposure copies from the picture.
    for (int i = 0; i < 3; ++i) {
        XClearArea(vl_display, XtWindow(window->view_work_area), 0, 0, 0, 0, True);
        settle();
    }
    // The picture that could not be made is shown as the no-image icon: the
    // record keeps no pixmap and takes the icon's size.
    const LayoutElement* big = imageElement(window->view, "big.gif");
    ASSERT_NE(big, nullptr);
    ASSERT_NE(big->image, nullptr);
    EXPECT_EQ(big->image->image, 0u);
    EXPECT_EQ(big->image->width, 64);
    EXPECT_EQ(big->image->height, 64);
    vl_load_url(window, nginx.url("/b.html").c_str(), nullptr);
    settle();
    EXPECT_STREQ(window->current_node->title, "After");
}
