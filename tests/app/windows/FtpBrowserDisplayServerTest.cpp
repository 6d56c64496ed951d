// The browser over FTP under Xvfb: a directory listing from pyftpdlib on
// 127.0.0.1 shown with its icons, its links followed to a subdirectory and a
// file, and a click on the logo that interrupts a transfer that never ends.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "FtpServers.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "ViewClick.h"
#include "app/images/vl_image_resolve.h"
#include "app/vl_process.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/extensions/XTest.h>
#include <X11/Xlib.h>
#include <Xm/TextF.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

using testsupport::clickAt;
using testsupport::fieldText;
using testsupport::PyFtpdServer;
using testsupport::rootCentre;
using testsupport::screenshot;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

void settle(int quietRounds = 5) { testsupport::settle(quietRounds, std::chrono::milliseconds(15)); }

// The resource goes in through -xrm, so it applies to this run only and needs no resource file in
// the home directory.
void start(const std::string& url, const std::string& home) {
    testsupport::startBrowser(url, home, {"-xrm", "Varlin*twirlIncrement: 30"});
}

HTMLWidget html(vl_window* window) { return reinterpret_cast<HTMLWidget>(window->view); }

// The first word of the anchor to `href` (the entry's name, after its icon).
const LayoutElement* wordOf(vl_window* window, const char* href) {
    // The comparison is exact, so "/pub/sub" does not match the link to "/pub/sub/inner.txt". Text
    // of a single character is passed over, as a lone blank beside the icon would be no word to
    // click or compare.
    for (LayoutElement* e = html(window)->html.elements; e; e = e->next)
        if (e->anchor_href && std::strcmp(e->anchor_href, href) == 0 && e->type == ElementText &&
            ElementTextOf(e).size() > 1)
            return e;
    return nullptr;
}

// The built-in icons the view shows, by name.
std::multiset<std::string> iconsShown(vl_window* window) {
    std::multiset<std::string> icons;
    for (LayoutElement* e = html(window)->html.elements; e; e = e->next) {
        if (e->type != ElementImage || !e->image) continue;
        // An icon is recognised by identity: resolving a built-in name must give the very image
        // the element holds. The multiset keeps repeats, so the caller can count how many entries
        // show the same icon.
        for (const char* name : {"internal-gopher-menu", "internal-gopher-text", "internal-gopher-image",
                                 "internal-gopher-binary", "internal-gopher-unknown"}) {
            std::string src = name;
            if (ImageResolve(window->view, src.data(), 0) == e->image) icons.insert(name);
        }
    }
    return icons;
}

// The tree holds one case for each icon the listing test counts. The archive contains plain text
// and the picture only a GIF signature, yet they are expected as binary and image, so the names
// and not the contents must decide.
struct Site {
    TempDir files;
    Site() {
        files.write("pub/README.txt", "Read me first.\n");
        files.write("pub/notes.html", "<TITLE>Notes</TITLE><H1>Notes</H1>\n");
        files.write("pub/picture.gif", "GIF89a");
        files.write("pub/with blanks.txt", "blanks\n");
        files.write("pub/archive.tar.gz", "not really\n");
        files.write("pub/sub/inner.txt", "An inner file.\n");
        files.write("pub/tools/x.txt", "x\n");
        // The target is relative to the link's own directory, so it leads to pub/README.txt
        // wherever the temporary directory lies.
        std::filesystem::create_symlink("README.txt", files.path() + "/pub/LATEST.txt");
    }
};

TEST(FtpBrowser, ShowsAListingWithIconsAndFollowsItsLinks) {
    Site site;
    PyFtpdServer server(site.files.path());
    ASSERT_FALSE(server.failed()) << server.log();
    TempDir home;
    start(server.url("/pub/"), home.path());
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_EQ(fieldText(window->url_field), server.url("/pub/"));
    // A node without text becomes an empty string here, since building a std::string from a null
    // pointer is undefined. The check that follows then fails with a message.
    const std::string page = window->current_node->text ? window->current_node->text : "";
    EXPECT_EQ(page.rfind("<H1>FTP Directory /pub/</H1>", 0), 0u) << page;

    const std::multiset<std::string> icons = iconsShown(window);
    EXPECT_EQ(icons.count("internal-gopher-menu"), 3u) << "the parent and two folders";
    EXPECT_EQ(icons.count("internal-gopher-text"), 4u) << "three text files and the link";
    EXPECT_EQ(icons.count("internal-gopher-image"), 1u);
    EXPECT_EQ(icons.count("internal-gopher-binary"), 1u);
    ASSERT_NE(wordOf(window, "/pub/with%20blanks.txt"), nullptr) << "a name with blanks is one link";
    EXPECT_EQ(ElementTextOf(wordOf(window, "/pub/with%20blanks.txt")), " with blanks.txt");
    screenshot("ftp-listing");

    const LayoutElement* sub = wordOf(window, "/pub/sub");
    ASSERT_NE(sub, nullptr);
    testsupport::clickElement(window, sub, Button1, 1000);
    settle();
    EXPECT_EQ(fieldText(window->url_field), server.url("/pub/sub"));
    ASSERT_NE(wordOf(window, "/pub/sub/inner.txt"), nullptr);
    ASSERT_NE(wordOf(window, "/pub"), nullptr) << "the parent link";

    testsupport::clickElement(window, wordOf(window, "/pub/sub/inner.txt"), Button1, 3000);
    settle();
    EXPECT_EQ(fieldText(window->url_field), server.url("/pub/sub/inner.txt"));
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_NE(std::string(window->current_node->text).find("An inner file."), std::string::npos);
    screenshot("ftp-file");
}

TEST(FtpBrowser, AClickOnTheLogoInterruptsALongTransfer) {
    Site site;
    PyFtpdServer server(site.files.path());
    ASSERT_FALSE(server.failed()) << server.log();
    ServerProcess endless = ServerProcess::scripted("odd_ftp.py", {"trickle"});
    ASSERT_FALSE(endless.failed()) << endless.log();
    TempDir home;
    start(server.url("/pub/"), home.path());
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    int logoX = 0, logoY = 0;
    // The logo's position and the display name are read before the thread starts, so the thread
    // needs neither the widgets nor the browser's display connection.
    rootCentre(window->logo, &logoX, &logoY);
    const std::string displayName = DisplayString(vl_display);

    std::atomic<bool> loadEnded{false};
    // vl_load_url keeps the main thread busy until the transfer ends, so the click has to come
    // from a second thread with its own connection. It waits 1.5 seconds for the load to get under
    // way before clicking.
    std::thread user([&] {
        Display* d = XOpenDisplay(displayName.c_str());
        if (!d) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        clickAt(d, logoX, logoY);
        for (int i = 0; i < 200 && !loadEnded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // If the click has not ended the load after 200 waits of 100 ms, stopping the server
        // breaks the transfer off, so a failure shows as a failed check rather than an endless
        // run.
        if (!loadEnded) endless.stop();
        XCloseDisplay(d);
    });
    const auto began = std::chrono::steady_clock::now();
    const std::string url = "ftp://127.0.0.1:" + std::to_string(endless.port()) + "/endless.txt";
    vl_load_url(window, url.c_str(), nullptr);
    settle();
    // Set before the join, so the thread leaves its wait within about 100 ms instead of running
    // through the full 20 seconds.
    loadEnded = true;
    user.join();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
    // The thread stops the server only after about 21.5 seconds, so a load that ended that way
    // exceeds the limit of 15 and cannot pass for one ended by the click.
    EXPECT_LT(seconds, 15) << "the logo click ended the transfer";
    EXPECT_EQ(fieldText(window->url_field), server.url("/pub/")) << "the listing shown stays";
    ASSERT_NE(window->current_node, nullptr);
    // The interrupted load must add no entry to the history after the listing.
    EXPECT_EQ(window->current_node->next, nullptr);
}

}  // namespace
