// How a load ended, as a document window under Xvfb shows it: a page whose body
// came shorter than its Content-Length is shown with a notice at its end, and a
// failed load's error page gives the reason the library named (a redirect loop
// from nginx, an FTP reply line of megabytes from a scripted server).
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "NginxServer.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <chrono>
#include <string>

using testsupport::NginxServer;
using testsupport::screenshot;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

void settle() { testsupport::settle(5, std::chrono::milliseconds(15)); }

// The text of the shown page's elements, in order.
std::string shownText(vl_window* window) {
    std::string text;
    for (LayoutElement* e = reinterpret_cast<HTMLWidget>(window->view)->html.elements; e; e = e->next)
        if (e->type == ElementText && e->text) text += std::string(ElementTextOf(e)) + " ";
    return text;
}

TEST(LoadOutcomeWindow, AShortBodyShowsItsNoticeAndAFailureItsReason) {
    auto shortBody = ServerProcess::scripted("odd_http.py", {"short-body", "text/html"});
    ASSERT_FALSE(shortBody.failed()) << shortBody.log();
    auto ftp = ServerProcess::scripted("odd_ftp.py", {"long-reply"});
    ASSERT_FALSE(ftp.failed()) << ftp.log();
    TempDir site;
    NginxServer nginx(site.path(), "location = /loop { return 302 /loop; }\n");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();

    TempDir home;
    testsupport::startBrowser(shortBody.url("/doc.html"), home.path());
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->current_node, nullptr);
    const std::string page = shownText(window);
    EXPECT_NE(page.find("the first 30 bytes of 10 GB."), std::string::npos) << page;
    EXPECT_NE(page.find("[Telk Varlin shows an incomplete document here: The server sent only 30 of the "
                        "10737418240 bytes it announced.]"),
              std::string::npos)
        << page;
    screenshot("load-outcome-short-body");

    vl_load_url(window, nginx.url("/loop").c_str(), nullptr);
    settle();
    const std::string loop = shownText(window);
    EXPECT_NE(loop.find("could not be accessed."), std::string::npos) << loop;
    EXPECT_NE(loop.find("Too many redirections (more than 20); load abandoned."), std::string::npos) << loop;
    screenshot("load-outcome-redirect-loop");

    vl_load_url(window, ("ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/file.txt").c_str(), nullptr);
    settle();
    const std::string longReply = shownText(window);
    EXPECT_NE(longReply.find("The FTP server's reply is longer than 1 MB; load abandoned."),
              std::string::npos)
        << longReply;
    EXPECT_EQ(window->current_node->position, 3);
}

}  // namespace
