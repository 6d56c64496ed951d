// The browser under Xvfb against servers that never stop sending: a Gopher
// menu, a CSO reply, a news group list and article, an HTTP body and an FTP
// file. Another client clicks on the logo while the data flows; the load ends
// within half a second and the next page loads.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "EndlessServers.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "access/HTNews.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using testsupport::EndlessServer;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

class EndlessStreamWindow : public ::testing::TestWithParam<EndlessServer> {
protected:
    std::string page(const std::string& name, const std::string& title) {
        return "file://" + files.write(name, "<html><head><title>" + title + "</title></head><body><h1>" +
                                                 title + "</h1></body></html>\n");
    }

    TempDir home;
    TempDir files;
};

TEST_P(EndlessStreamWindow, AClickOnTheLogoEndsTheLoadAtOnceAndTheNextPageLoads) {
    ServerProcess server = ServerProcess::scripted(GetParam().script, {GetParam().mode});
    ASSERT_FALSE(server.failed()) << server.log();
    HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    const std::string first = page("first.html", "First page");
    const std::string next = page("next.html", "Next page");
    testsupport::startBrowser(first, home.path());
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->current_node->title, "First page");

    int logoX = 0, logoY = 0;
    testsupport::rootCentre(window->logo, &logoX, &logoY);
    const std::string displayName = DisplayString(vl_display);
    const std::string url = GetParam().url(server);

    // Another client clicks on the logo a second into the load. Should the
    // click do nothing, the server is stopped so that the test ends.
    const auto began = Clock::now();
    const auto sinceBegan = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
    };
    std::atomic<bool> loadEnded{false};
    std::atomic<long long> clickedAtMs{-1};
    std::thread user([&] {
        Display* d = XOpenDisplay(displayName.c_str());
        if (!d) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        clickedAtMs = sinceBegan();
        testsupport::clickAt(d, logoX, logoY);
        for (int i = 0; i < 200 && !loadEnded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!loadEnded) server.stop();
        XCloseDisplay(d);
    });
    vl_load_url_busy(window, url.c_str());
    const long long endedAtMs = sinceBegan();
    loadEnded = true;
    user.join();
    testsupport::settle();
    testsupport::screenshot(std::string("endless-") + GetParam().name + "-after-click");

    ASSERT_GE(clickedAtMs.load(), 0);
    EXPECT_LT(endedAtMs - clickedAtMs.load(), 500) << "the click on the logo ended the load";
    EXPECT_GT(endedAtMs, 900) << "the load was still going when the click came";

    vl_load_url_busy(window, next.c_str());
    testsupport::settle();
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_STREQ(window->current_node->title, "Next page");
    HTNews_adoptConnection(-1);
}

INSTANTIATE_TEST_SUITE_P(Servers, EndlessStreamWindow, ::testing::ValuesIn(testsupport::kEndlessServers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
