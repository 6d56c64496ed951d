// Memory of hostile image pages in the real program: Varlin runs under its own
// Xvfb, driven over CCI, and loads pages from a local nginx whose small GIF files
// decode to large pictures (8000 × 8000 from a few dozen bytes, as a 44 kB file
// of one colour does). Each run reports the program's peak resident size,
// what it still holds once a text page has replaced the images (the image
// cache), and the X server's peak, with the limits on image memory lifted (one
// image, one page, and the cache, which then keeps all it is given: the program
// as it was before it had the limits) and with their defaults.
//
//   build/bench/bench_image_memory --benchmark_counters_tabular=true
#include "ProcStatus.h"
#include "NginxServer.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Xvfb.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A GIF of width × height whose data is a clear code and the end code: a few
// dozen bytes that decode to the whole picture in colour 0.
std::string blankGif(int width, int height) {
    auto le16 = [](int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
    std::string g = "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00", 3);
    g += std::string("\x00\x00\x00\xff\xff\xff", 6);
    g += "," + le16(0) + le16(0) + le16(width) + le16(height) + std::string(1, '\0');
    g += std::string("\x02\x01\x2c\x00;", 5);
    return g;
}

// 28 bytes whose header says 8192 × 8192, with one byte of image data.
std::string claimingGif() {
    std::string g = "GIF89a";
    g += std::string("\x00\x20\x00\x20\x00\x00\x00", 7);
    g += std::string(",\x00\x00\x00\x00\x00\x20\x00\x20\x00", 10);
    g += std::string("\x08\x01\x00\x00;", 5);
    return g;
}

std::string page(const std::string& title, int images, const char* src) {
    std::string text = "<html><head><title>" + title + "</title></head><body><p>";
    for (int i = 0; i < images; ++i)
        text += "<img src=\"" + std::string(src) + "?" + std::to_string(i) + "\"> ";
    return text + "</p></body></html>\n";
}

struct Site {
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::NginxServer> nginx;
    Site() {
        dir.write("claims.gif", claimingGif());
        dir.write("big.gif", blankGif(8000, 8000));
        dir.write("claims.html", page("Claims", 1, "claims.gif"));
        dir.write("one.html", page("One", 1, "big.gif"));
        dir.write("five.html", page("Five", 5, "big.gif"));
        dir.write("photo.gif", blankGif(3000, 3000));
        dir.write("ten.html", page("Ten", 10, "photo.gif"));
        dir.write("text.html", page("Text", 0, ""));
        nginx = std::make_unique<testsupport::NginxServer>(dir.path());
    }
};

Site& site() {
    static Site s;
    return s;
}

using bench::statusKb;

// One CCI connection, line by line.
class Client {
public:
    explicit Client(int port) {
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return;
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Client() {
        if (fd_ >= 0) close(fd_);
    }
    std::string line(int seconds = 120) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (buffer_.find("\r\n") == std::string::npos && Clock::now() < end && fd_ >= 0) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char chunk[4096];
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
        const size_t at = buffer_.find("\r\n");
        if (at == std::string::npos) return "";
        std::string text = buffer_.substr(0, at);
        buffer_.erase(0, at + 2);
        return text;
    }
    std::string ask(const std::string& request) {
        const std::string bytes = request + "\r\n";
        if (send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            return "";
        return line();
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

struct Figures {
    double peak_mb = 0, kept_mb = 0, xserver_mb = 0;
    bool ok = false;
};

// Runs the program on the text page, loads `path` over CCI, then the text page
// again, and measures.
Figures run(const std::string& path, bool bounded) {
    Figures figures;
    testsupport::Xvfb xvfb(24, 1280, 1024);
    if (xvfb.failed()) return figures;
    const long xserver_before = statusKb(xvfb.pid(), "VmRSS:");
    testsupport::TempDir home;
    const int port = testsupport::freePort();
    std::vector<std::string> args = {VARLIN_PROGRAM, "-display", xvfb.display(),      "-tmpdir",
                                     home.path(),    "-cciPort", std::to_string(port)};
    if (!bounded)
        for (const char* line :
             {"*maxInlinedImageSize: 2000000", "*maxPageImagesSize: 2000000", "*imageCacheSize: 2000000"}) {
            args.push_back("-xrm");
            args.push_back(line);
        }
    args.push_back(site().nginx->url("/text.html"));
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        setenv("HOME", home.path().c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    {
        Client client(port);
        if (client.line() == "200 VERSION 01 X Varlin 2.5" &&
            client.ask("GET URL <" + site().nginx->url(path) + "> OUTPUT CURRENT") == "210 Got the URL") {
            figures.peak_mb = statusKb(pid, "VmHWM:") / 1024.0;
            figures.xserver_mb = (statusKb(xvfb.pid(), "VmHWM:") - xserver_before) / 1024.0;
            if (client.ask("GET URL <" + site().nginx->url("/text.html") + "> OUTPUT CURRENT") ==
                "210 Got the URL") {
                figures.kept_mb = statusKb(pid, "VmRSS:") / 1024.0;
                figures.ok = true;
            }
        }
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return figures;
}

// Args: the page (0 the 28-byte claim, 1 one picture of 8000 × 8000, 2 five of
// them, 3 ten pictures of 3000 × 3000, each within the limit for one image) and
// the limits (0 lifted, 1 the defaults).
void BM_ImagePageMemory(benchmark::State& state) {
    static const char* const kPages[] = {"/claims.html", "/one.html", "/five.html", "/ten.html"};
    const char* path = kPages[state.range(0)];
    const bool bounded = state.range(1) != 0;
    Figures figures;
    for (auto _ : state) figures = run(path, bounded);
    if (!figures.ok) {
        state.SkipWithError("the program did not show the page");
        return;
    }
    state.SetLabel(std::string(path + 1) + (bounded ? " bounded" : " unbounded"));
    state.counters["peak_MB"] = figures.peak_mb;
    state.counters["kept_MB"] = figures.kept_mb;
    state.counters["xserver_MB"] = figures.xserver_mb;
}
BENCHMARK(BM_ImagePageMemory)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
