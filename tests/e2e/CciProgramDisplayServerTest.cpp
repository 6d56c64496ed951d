// The Varlin program driven by other programs over its CCI port: it runs as its
// own process under Xvfb with a private home, loads pages from a real HTTP server
// on 127.0.0.1, and the tests are its clients. A click on a link is made with the
// XTest extension, as a user would make it.
#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "TempDir.h"
#include "VarlinProgram.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// The titles of the viewable top-level windows whose shell is named `name`.
std::vector<std::string> titlesOf(Display* display, const char* name) {
    std::vector<std::string> titles;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return titles;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        XClassHint hint{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            !XGetClassHint(display, children[i], &hint))
            continue;
        const bool named = hint.res_name && std::strcmp(hint.res_name, name) == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        XTextProperty property{};
        if (!named || !XGetWMName(display, children[i], &property)) continue;
        char** list = nullptr;
        int pieces = 0;
        if (XmbTextPropertyToTextList(display, &property, &list, &pieces) >= Success && list) {
            titles.emplace_back(pieces > 0 ? list[0] : "");
            XFreeStringList(list);
        }
        XFree(property.value);
    }
    if (children) XFree(children);
    return titles;
}

// The largest viewable window without children below `top`: in a document
// window that is the view's drawing area.
Window largestLeaf(Display* display, Window top, long* bestArea) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window best = 0;
    if (!XQueryTree(display, top, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.c_class != InputOutput)
            continue;
        long area = 0;
        Window leaf = largestLeaf(display, children[i], &area);
        if (!leaf) {
            leaf = children[i];
            area = static_cast<long>(attributes.width) * attributes.height;
        }
        if (area > *bestArea) {
            *bestArea = area;
            best = leaf;
        }
    }
    if (children) XFree(children);
    return best;
}

void clickAt(Display* display, Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// Pages whose every link covers much of the view, so that a click near the top
// of the view lands on one.
std::string linkPage(const std::string& title, const std::string& target) {
    std::string words;
    for (int i = 0; i < 40; ++i) words += "Follow this link ";
    return "<html><head><title>" + title + "</title></head><body><h1><a href=\"" + target + "\">" + words +
           "</a></h1></body></html>\n";
}
std::string plainPage(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body><p>The page called " + title +
           ".</p></body></html>\n";
}

class CciProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One connection held for the whole run: Xvfb resets when its last client leaves.
        display = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        xtest = display && XTestQueryExtension(display, &event, &error, &major, &minor);
    }
    static void TearDownTestSuite() {
        if (display) XCloseDisplay(display);
        display = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(display, nullptr) << "no X display";
        site.write("first.html", linkPage("First", "second.html"));
        site.write("second.html", plainPage("Second"));
        site.write("third.html", plainPage("Third"));
        http = ServerProcess::pythonHttp(site.path());
        ASSERT_FALSE(http.failed()) << http.log();
        port = portToAskFor();
        program = std::make_unique<Program>(
            home.path(), std::vector<std::string>{"-cciPort", std::to_string(port), http.url("/first.html")});
        if (waitsForTheFirstWindow()) {
            ASSERT_EQ(waitForWindows(display, 1), 1u) << log();
        }
    }
    void TearDown() override {
        if (program) {
            EXPECT_TRUE(program->running()) << "the program ended\n" << log();
        }
        program.reset();
        http.stop();
    }

    virtual int portToAskFor() { return testsupport::freePort(); }
    virtual bool waitsForTheFirstWindow() { return true; }
    std::string log() const { return program ? home.read(program->logPath()) : ""; }

    // A client that has been greeted.
    std::unique_ptr<Client> client() {
        auto c = Client::connect(port);
        EXPECT_NE(c, nullptr) << "cannot connect\n" << log();
        if (!c) return c;
        EXPECT_EQ(c->line().value_or("<none>"), "200 VERSION 01 X Varlin 2.5");
        return c;
    }
    std::string anchor(const std::string& path) const { return "301 ANCHOR <" + http.url(path) + ">"; }
    std::string get(const std::string& path, const char* output) const {
        return "GET URL <" + http.url(path) + "> OUTPUT " + output;
    }

    static Display* display;
    static bool xtest;
    TempDir home;
    TempDir site;
    ServerProcess http;
    int port = 0;
    std::unique_ptr<Program> program;
};

Display* CciProgram::display = nullptr;
bool CciProgram::xtest = false;

TEST_F(CciProgram, AtStartUpTheProgramSaysItListens) {
    std::vector<std::string> titles;
    for (int i = 0; i < 200 && titles.empty(); ++i) {
        titles = titlesOf(display, "infozoid_popup");
        if (titles.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(titles, std::vector<std::string>{"CCI port status"});
    auto c = client();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ask("DISPLAY"), "211 DISPLAY request received");

    // The port file in the (private) home names this machine and the port.
    const std::string file = home.path() + "/.varlincciport";
    const std::string text = home.read(file);
    EXPECT_EQ(text.substr(text.find(':') == std::string::npos ? 0 : text.find(':')),
              ":" + std::to_string(port) + "\n");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Started with a port below 1024 the program does not listen at all.
class CciProgramLowPort : public CciProgram {
protected:
    int portToAskFor() override { return 1023; }
};

TEST_F(CciProgramLowPort, DoesNotListen) {
    // The listener would have been opened before the first window was made.
    EXPECT_EQ(Client::connect(port, 0), nullptr);
    EXPECT_EQ(home.read(home.path() + "/.varlincciport"), "");
    EXPECT_TRUE(titlesOf(display, "infozoid_popup").empty());
}

TEST_F(CciProgram, GetLoadsIntoTheCurrentWindowAndIntoANewOne) {
    auto watcher = client();
    auto driver = client();
    ASSERT_TRUE(watcher && driver);
    EXPECT_EQ(watcher->ask("SEND ANCHOR"), "216 Send Anchor enabled");

    EXPECT_EQ(driver->ask(get("/second.html", "CURRENT")), "210 Got the URL");
    EXPECT_EQ(watcher->line().value_or("<none>"), anchor("/second.html"));
    EXPECT_EQ(waitForWindows(display, 1), 1u);

    EXPECT_EQ(driver->ask("get url <" + http.url("/third.html") + "> output new"), "210 Got the URL");
    EXPECT_EQ(watcher->line().value_or("<none>"), anchor("/third.html"));
    EXPECT_EQ(waitForWindows(display, 2), 2u);

    // The pages came from the server.
    const std::string served = http.log();
    EXPECT_NE(served.find("GET /second.html"), std::string::npos) << served;
    EXPECT_NE(served.find("GET /third.html"), std::string::npos) << served;
}

TEST_F(CciProgram, AnchorClientsAreToldOfAClickedLinkAndOfAFailedLoad) {
    ASSERT_TRUE(xtest) << "the X server has no XTest extension";
    auto watcher = client();
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->ask("SEND ANCHOR"), "216 Send Anchor enabled");

    const std::vector<Window> windows = documentWindows(display);
    ASSERT_EQ(windows.size(), 1u);
    long area = 0;
    const Window view = largestLeaf(display, windows[0], &area);
    ASSERT_NE(view, 0u);
    // The first line of the link is near the top of the view; between lines a
    // click finds no link and nothing is told, so go down until one is found.
    std::optional<std::string> told;
    for (int y = 12; y < 160 && !told; y += 6) {
        clickAt(display, view, 40, y);
        told = watcher->line(400);
    }
    EXPECT_EQ(told.value_or("<none>"), anchor("/second.html"));

    // A load that fails is told too, with the URL that was asked for.
    const int closed = testsupport::freePort();
    const std::string missing = "http://127.0.0.1:" + std::to_string(closed) + "/missing.html";
    auto driver = client();
    ASSERT_TRUE(driver);
    driver->request("GET URL <" + missing + "> OUTPUT CURRENT");
    EXPECT_EQ(watcher->line().value_or("<none>"), "301 ANCHOR <" + missing + ">");
    EXPECT_EQ(driver->line().value_or("<none>"), "210 Got the URL");
}

// A page whose server resets the connection inside the body, with a client
// registered for its type: nothing is sent, and the program goes on serving
// (the stream of the broken transfer is released once).
TEST_F(CciProgram, APageBrokenOffInsideItsBodyLeavesTheProgramServing) {
    auto broken = ServerProcess::scripted("odd_http.py", {"reset-mid-body", "text/html"});
    ASSERT_FALSE(broken.failed());
    auto output = client();
    auto driver = client();
    ASSERT_TRUE(output && driver);
    EXPECT_EQ(output->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    driver->request("GET URL <" + broken.url("/page.html") + "> OUTPUT CURRENT");
    EXPECT_NE(driver->line().value_or("<none>"), "<none>") << log();
    EXPECT_TRUE(program->running()) << log();
    // The next page still reaches the client whole.
    const std::string page = site.read("second.html");
    EXPECT_EQ(driver->ask(get("/second.html", "CURRENT")), "210 Got the URL");
    EXPECT_EQ(output->line().value_or("<none>"), "302 Send Data Output") << "nothing came of the broken page";
    EXPECT_EQ(output->line().value_or("<none>"), "Content-Type: text/html ");
    EXPECT_EQ(output->line().value_or("<none>"), "Content-Length: " + std::to_string(page.size()) + " ");
    EXPECT_EQ(output->bytes(page.size()).value_or("<none>"), page);
}

TEST_F(CciProgram, OutputClientsReceiveThePageBytesAndOneStoppingLeavesTheOther) {
    const std::string page = site.read("second.html");
    auto first = client();
    auto second = client();
    auto driver = client();
    ASSERT_TRUE(first && second && driver);
    EXPECT_EQ(first->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(second->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");

    const auto receives = [&](Client& c, const std::string& bytes) {
        EXPECT_EQ(c.line().value_or("<none>"), "302 Send Data Output");
        EXPECT_EQ(c.line().value_or("<none>"), "Content-Type: text/html ");
        EXPECT_EQ(c.line().value_or("<none>"), "Content-Length: " + std::to_string(bytes.size()) + " ");
        EXPECT_EQ(c.bytes(bytes.size()).value_or("<none>"), bytes);
    };
    EXPECT_EQ(driver->ask(get("/second.html", "CURRENT")), "210 Got the URL");
    receives(*first, page);
    receives(*second, page);

    EXPECT_EQ(second->ask("SEND OUTPUT STOP text/html"), "215 Send OUTPUT disabled");
    const std::string third = site.read("third.html");
    EXPECT_EQ(driver->ask(get("/third.html", "CURRENT")), "210 Got the URL");
    receives(*first, third);
    // Anything sent to the stopped client would come before this reply.
    EXPECT_EQ(second->ask("DISPLAY"), "211 DISPLAY request received");
}

TEST_F(CciProgram, MisbehavingClientsLeaveTheBrowserServingOthers) {
    auto watcher = client();
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->ask("SEND ANCHOR"), "216 Send Anchor enabled");
    const auto servedAfter = [&](const std::string& what, const std::string& path) {
        auto next = client();
        ASSERT_TRUE(next) << what;
        EXPECT_EQ(next->ask(get(path, "CURRENT")), "210 Got the URL") << what;
        EXPECT_EQ(watcher->line().value_or("<none>"), anchor(path)) << what;
    };

    {
        auto garbage = client();
        ASSERT_TRUE(garbage);
        std::string bytes;
        for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) & 0xff));
        garbage->write(bytes);
        servedAfter("after binary garbage", "/second.html");
    }
    {
        auto endless = client();
        ASSERT_TRUE(endless);
        endless->write(std::string(200000, 'A'));
        servedAfter("during an endless line", "/third.html");
        EXPECT_EQ(endless->line().value_or("<none>"), "402 Error in protocol");
    }
    {
        auto quitter = client();
        ASSERT_TRUE(quitter);
        quitter->write("GET URL <" + http.url("/second.html"));
        quitter->closeNow();
        servedAfter("after a disconnect in mid-request", "/first.html");
    }
    EXPECT_TRUE(program->running()) << log();
}

// Two hundred clients that connect at once overflow the listen queue many
// times over. Each waits for its greeting, as clients do, then asks: every one
// is greeted and answered within ten seconds.
TEST_F(CciProgram, TwoHundredClientsConnectingAtOnceAreAllServedWithinTenSeconds) {
    constexpr std::size_t kClients = 200;
    const std::string greeting = "200 VERSION 01 X Varlin 2.5\r\n";
    const std::string answered = greeting + "211 DISPLAY request received\r\n";
    const auto start = Clock::now();
    std::vector<pollfd> fds;
    for (std::size_t i = 0; i < kClients; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const int made = connectToLoopback(fd, port);
        ASSERT_TRUE(made == 0 || errno == EINPROGRESS) << std::strerror(errno);
        fds.push_back({fd, POLLIN, 0});
    }
    std::vector<std::string> got(kClients);
    std::size_t served = 0;
    while (served < kClients && Clock::now() - start < std::chrono::seconds(10)) {
        if (poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < kClients; ++i) {
            if (!(fds[i].revents & POLLIN) || got[i].size() >= answered.size()) continue;
            char chunk[256];
            const ssize_t n = recv(fds[i].fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                fds[i].fd = -fds[i].fd - 1;  // no longer polled; the client counts as unserved
                continue;
            }
            const bool greeted = got[i].size() >= greeting.size();
            got[i].append(chunk, static_cast<std::size_t>(n));
            if (!greeted && got[i].size() >= greeting.size()) send(fds[i].fd, "DISPLAY\r\n", 9, MSG_NOSIGNAL);
            if (got[i].size() >= answered.size()) ++served;
        }
    }
    std::size_t greetedCount = 0, right = 0;
    for (std::size_t i = 0; i < kClients; ++i) {
        greetedCount += got[i].compare(0, greeting.size(), greeting) == 0;
        right += got[i] == answered;
        close(fds[i].fd < 0 ? -fds[i].fd - 1 : fds[i].fd);
    }
    EXPECT_EQ(greetedCount, kClients);
    EXPECT_EQ(right, kClients);
    EXPECT_TRUE(program->running()) << log();
}

}  // namespace

// Clients that connect the moment the port file appears, before the first window
// exists: their requests wait for the window and none is refused.
class CciProgramEarly : public CciProgram {
protected:
    bool waitsForTheFirstWindow() override { return false; }
};

TEST_F(CciProgramEarly, RequestsBeforeTheFirstWindowWaitForIt) {
    const std::string file = home.path() + "/.varlincciport";
    struct stat info {};
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (stat(file.c_str(), &info) != 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(stat(file.c_str(), &info), 0) << log();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 25; ++i) {
        clients.push_back(Client::connect(port, 2000));
        ASSERT_TRUE(clients.back());
        clients.back()->request(get("/second.html", "CURRENT"));
    }
    for (auto& c : clients) {
        EXPECT_EQ(c->line().value_or("<none>"), "200 VERSION 01 X Varlin 2.5");
        EXPECT_EQ(c->line().value_or("<none>"), "210 Got the URL");
    }
    EXPECT_EQ(waitForWindows(display, 1), 1u);
}

// Out of descriptors, the program cannot accept a waiting client: it says so
// once, does not spin, and greets the client once descriptors are free again.
TEST_F(CciProgram, AListenerThatCannotAcceptBacksOffAndRecovers) {
    auto first = client();
    ASSERT_TRUE(first);
    // The program may open no descriptor beyond those it holds now.
    const std::string fds = "/proc/" + std::to_string(program->pid()) + "/fd";
    rlimit before{};
    ASSERT_EQ(prlimit(program->pid(), RLIMIT_NOFILE, nullptr, &before), 0);
    // A new descriptor takes the lowest free number, and none may reach the limit:
    // a limit at the lowest free number leaves the program none.
    int lowestFree = 0;
    while (std::filesystem::exists(fds + "/" + std::to_string(lowestFree))) ++lowestFree;
    const rlimit tight = {static_cast<rlim_t>(lowestFree), before.rlim_max};
    ASSERT_EQ(prlimit(program->pid(), RLIMIT_NOFILE, &tight, nullptr), 0);

    auto cpuTicks = [&] {
        std::ifstream stat("/proc/" + std::to_string(program->pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i) fields >> skip;
        long user = 0, system = 0;
        fields >> user >> system;
        return user + system;
    };
    auto waiting = Client::connect(port, 2000);
    ASSERT_TRUE(waiting);  // the kernel queues it
    const long ticks = cpuTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long spent = cpuTicks() - ticks;
    EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 4) << "ticks of CPU in 1.5 s";
    EXPECT_TRUE(waiting->quietFor(0));
    const std::string text = log();
    auto count = [&](const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("cannot accept a connection"), 1) << text.substr(0, 2000);
    EXPECT_LT(count("I've been called"), 30);

    // Descriptors again: the waiting client is greeted and served.
    ASSERT_EQ(prlimit(program->pid(), RLIMIT_NOFILE, &before, nullptr), 0);
    EXPECT_EQ(waiting->line(5000).value_or("<none>"), "200 VERSION 01 X Varlin 2.5");
    EXPECT_EQ(waiting->ask("DISPLAY"), "211 DISPLAY request received");
    EXPECT_EQ(first->ask("DISPLAY"), "211 DISPLAY request received");
    EXPECT_EQ(count("cannot accept a connection"), 1);
}
