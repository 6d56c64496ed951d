// How the Varlin program ends when nobody chose Exit: a signal, the X server
// going away under it, and pages whose titles the X server could not take in
// one request. The program runs as its own process with a private home and a
// CCI port; its pages come from servers on 127.0.0.1.
#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "TempDir.h"
#include "VarlinProgram.h"
#include "Xvfb.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

class ProgramEnd : public ::testing::Test {
protected:
    // One connection held for the whole run, by every suite here: Xvfb resets
    // when its last client leaves and refuses the next for a moment.
    static void SetUpTestSuite() {
        if (!display) display = XOpenDisplay(nullptr);
    }

    void SetUp() override {
        ASSERT_NE(display, nullptr) << "no X display";
        site.write("first.html",
                   "<html><head><title>First</title></head><body><p>The first page.</p></body></html>\n");
        site.write("long-title.html", "<html><head><title>" + std::string(300 * 1024, 'T') +
                                          "</title></head><body><p>Under a long title.</p></body></html>\n");
        http = ServerProcess::pythonHttp(site.path());
        ASSERT_FALSE(http.failed()) << http.log();
    }
    void TearDown() override {
        program.reset();
        http.stop();
    }

    // Starts the program on the first page and waits for its window on `on`.
    void start(Display* on, const std::vector<std::string>& environment = {}) {
        port = freePort();
        program = std::make_unique<Program>(
            home.path(), std::vector<std::string>{"-cciPort", std::to_string(port), first()}, environment);
        ASSERT_EQ(waitForWindows(on, 1), 1u) << log();
        // CCI requests wait until the first page has been loaded and shown.
        auto c = client();
        ASSERT_TRUE(c);
        ASSERT_EQ(c->ask("DISPLAY"), "211 DISPLAY request received") << log();
    }
    std::string first() const { return http.url("/first.html"); }
    std::string log() const { return program ? home.read(program->logPath()) : ""; }
    // The global history file has a line for `url`.
    bool remembers(const std::string& url) const {
        return home.read("varlin-global-history").find("\n" + url + " ") != std::string::npos;
    }
    // A greeted CCI client.
    std::unique_ptr<Client> client() {
        auto c = Client::connect(port);
        EXPECT_NE(c, nullptr) << "cannot connect\n" << log();
        if (c) {
            EXPECT_EQ(c->line().value_or("<none>"), "200 VERSION 01 X Varlin 2.5");
        }
        return c;
    }
    // The program has ended with exit status `status` (not by a signal).
    void endsWith(int status, int timeoutMs = 20000) {
        const std::optional<int> ended = program->ended(timeoutMs);
        ASSERT_TRUE(ended) << "still running\n" << log();
        ASSERT_TRUE(WIFEXITED(*ended)) << "ended by signal " << WTERMSIG(*ended) << "\n" << log();
        EXPECT_EQ(WEXITSTATUS(*ended), status) << log();
    }
    // Loads `url` over CCI; the program shows it and goes on serving, with no X error.
    void showsAndGoesOn(const std::string& url) {
        auto c = client();
        ASSERT_TRUE(c);
        // Laying out ten megabytes takes a while in a sanitizer build.
        c->request("GET URL <" + url + "> OUTPUT CURRENT");
        EXPECT_EQ(c->line(90000).value_or("<no reply>"), "210 Got the URL");
        // An error the server sends back for what was drawn arrives a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(c->ask("DISPLAY"), "211 DISPLAY request received");
        EXPECT_TRUE(program->running()) << log();
        EXPECT_EQ(log().find("X Error"), std::string::npos) << log();
    }

    static Display* display;
    TempDir home;
    TempDir site;
    ServerProcess http;
    int port = 0;
    std::unique_ptr<Program> program;
};

Display* ProgramEnd::display = nullptr;

// Each signal that asks the program to end: the visits are written as at Exit,
// and the status tells that the end was not the user's.
class ProgramEndBySignal : public ProgramEnd, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramEndBySignal, EndsInOrderKeepingTheSessionsVisits) {
    ASSERT_NO_FATAL_FAILURE(start(display));
    EXPECT_FALSE(remembers(first()));
    program->signal(GetParam());
    endsWith(128 + GetParam());
    EXPECT_TRUE(remembers(first()));
}

INSTANTIATE_TEST_SUITE_P(TermHupInt, ProgramEndBySignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// A page that never ends: the signal interrupts its transfer, and the program
// ends from its main loop as above.
TEST_F(ProgramEnd, ASignalDuringATransferEndsItAndThenTheProgram) {
    auto endless = ServerProcess::scripted("odd_http.py", {"slow-body", "text/html"});
    ASSERT_FALSE(endless.failed()) << endless.log();
    ASSERT_NO_FATAL_FAILURE(start(display));
    auto c = client();
    ASSERT_TRUE(c);
    c->request("GET URL <" + endless.url("/endless.html") + "> OUTPUT CURRENT");
    // The body has been coming for a while; the load does not answer before it ends.
    EXPECT_TRUE(c->quietFor(1000));
    program->signal(SIGTERM);
    endsWith(128 + SIGTERM, 5000);
    EXPECT_TRUE(remembers(first()));
}

// The program's own X server is killed under it: the files are written, and
// the program ends with a failure.
TEST_F(ProgramEnd, LosingTheXServerEndsInOrderWithAFailure) {
    Xvfb own;
    ASSERT_FALSE(own.failed());
    Display* watching = XOpenDisplay(own.display().c_str());
    ASSERT_NE(watching, nullptr);
    start(watching, {"DISPLAY=" + own.display()});
    XCloseDisplay(watching);
    ASSERT_FALSE(HasFatalFailure());
    kill(own.pid(), SIGKILL);
    endsWith(1);
    EXPECT_TRUE(remembers(first()));
    EXPECT_NE(log().find("the connection to the X server is lost"), std::string::npos) << log();
}

TEST_F(ProgramEnd, APageTitleOf300KilobytesIsShownAndTheProgramGoesOn) {
    ASSERT_NO_FATAL_FAILURE(start(display));
    showsAndGoesOn(http.url("/long-title.html"));
    // Asked to end now, it ends as any signal ends it (not through an X error).
    program->signal(SIGTERM);
    endsWith(128 + SIGTERM);
    EXPECT_TRUE(remembers(http.url("/long-title.html")));
}

TEST_F(ProgramEnd, ANewsArticleWithASubjectOf10MegabytesIsShownAndTheProgramGoesOn) {
    auto news = ServerProcess::scripted("odd_nntp.py", {"long-subject"});
    ASSERT_FALSE(news.failed()) << news.log();
    ASSERT_NO_FATAL_FAILURE(start(display, {"NNTPSERVER=127.0.0.1:" + std::to_string(news.port())}));
    showsAndGoesOn("news:long@odd");
}

}  // namespace
