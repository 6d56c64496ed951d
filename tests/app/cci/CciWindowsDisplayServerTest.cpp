// What the document windows tell the CCI server's anchor clients: every page a
// window goes to, by a load or by moving through its history, and never a post.
#include "CciFixture.h"
#include "AppDisplay.h"

#include "app/cci/vl_cci_toolkit.h"
#include "app/windows/vl_load.h"
#include "app/vl_process.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/Intrinsic.h>

#include <thread>

using ccitest::Client;
using testsupport::ServerProcess;
using testsupport::settle;

namespace {

class CciWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::startToolkitAtPrivateHome(); }
    void SetUp() override {
        site.write("a.html", "<title>A</title><a href=\"b.html\">to b</a>");
        site.write("b.html", "<title>B</title>page b");
        http = ServerProcess::pythonHttp(site.path());
        ASSERT_FALSE(http.failed()) << http.log();
        ccitest::pumpOnce() = [] {
            XtAppAddTimeOut(
                vl_app_context, 5, [](XtPointer, XtIntervalId*) {}, nullptr);
            XtAppProcessEvent(vl_app_context, XtIMAll);
        };
        vl_cci_toolkit_install(vl_app_context);
        port = testsupport::freePort();
        ASSERT_EQ(vl_cci_switch_on(port), 1);
        window = vl_window_open_url(vl_app_shell, http.url("/a.html").c_str(), nullptr);
        ASSERT_NE(window, nullptr);
        settle();
    }
    void TearDown() override {
        vl_cci_switch_off();
        while (vl_window_count > 1) vl_window_close(vl_window_list);
    }
    std::string anchor(const std::string& path) const { return "301 ANCHOR <" + http.url(path) + ">"; }

    testsupport::TempDir site;
    ServerProcess http;
    int port = 0;
    vl_window* window = nullptr;
};

TEST_F(CciWindows, LoadsAndHistoryMovesAreToldPostsAreNot) {
    Client watcher(port);
    ASSERT_TRUE(watcher.connected());
    EXPECT_EQ(watcher.line().value_or("<none>"), "200 VERSION 01 X Varlin 2.5");
    EXPECT_EQ(watcher.ask("SEND ANCHOR"), "216 Send Anchor enabled");

    vl_load_url(window, http.url("/b.html").c_str(), nullptr);
    EXPECT_EQ(watcher.line().value_or("<none>"), anchor("/b.html"));
    ASSERT_EQ(vl_history_back(window), 1);
    EXPECT_EQ(watcher.line().value_or("<none>"), anchor("/a.html"));
    ASSERT_EQ(vl_history_forward(window), 1);
    EXPECT_EQ(watcher.line().value_or("<none>"), anchor("/b.html"));

    // The server answers the post with an error page; either way nothing is told.
    vl_post_url(window, http.url("/form").c_str(), "application/x-www-form-urlencoded", "a=1", nullptr);
    settle();
    EXPECT_FALSE(watcher.line(300).has_value());

    // A relative link is told as the absolute URL the window went to.
    vl_load_url(window, "a.html", nullptr);
    EXPECT_EQ(watcher.line().value_or("<none>"), anchor("/a.html"));
}

}  // namespace
