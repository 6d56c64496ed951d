#include "ServerProcess.h"
#include "TempDir.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

// Holds `port` for this process among all the test programs of a run: the name
// of an abstract local socket can be bound by one socket at a time, and the
// kernel lets it go when the process ends, so nothing is left behind. Without
// it two programs started together could draw the same port, and one of them
// would wait for a server that never came up and then talk to the other's.
bool reservePort(int port) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // no local sockets: go by the bind test alone
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "varlin-test-port-" + std::to_string(port);
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] stays '\0'
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return false;
    }
    return true;  // the socket stays open, and the port reserved, until the process ends
}

}  // namespace

// Ports are taken below the kernel's range of ephemeral ports (32768 and up by
// default): a client socket elsewhere in a parallel test (an FTP data port, a
// connection's own end) is given its port from that range and can never take
// the port a server is about to listen on. A port given out stays reserved
// until this program ends.
int freePort() {
    static std::mt19937 generator(
        static_cast<unsigned>(getpid()) * 2654435761u ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> pick(20000, 32767);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = pick(generator);
        if (!reservePort(port)) continue;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (bound) return port;
    }
    return 0;
}

bool waitForPort(int port, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

ListenQueueFiller::ListenQueueFiller(int port, int connections) {
    for (int i = 0; i < connections; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        sockets_.push_back(fd);
    }
}

ListenQueueFiller::~ListenQueueFiller() {
    for (const int fd : sockets_) close(fd);
}

ServerProcess::ServerProcess(std::vector<std::string> argv, const std::string& workdir, int port) {
    port_ = port > 0 ? port : freePort();
    for (auto& arg : argv) {
        for (auto at = arg.find("{PORT}"); at != std::string::npos; at = arg.find("{PORT}"))
            arg.replace(at, 6, std::to_string(port_));
    }
    std::string logTemplate = temporaryPattern("varlin-server-");
    const int logFd = mkstemp(logTemplate.data());
    logPath_ = logTemplate;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
        dup2(logFd, 1);
        dup2(logFd, 2);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(logFd);
    pid_ = pid;
    if (pid_ > 0 && !waitForPort(port_)) stop();
}

ServerProcess::ServerProcess(ServerProcess&& other) noexcept
    : pid_(other.pid_), port_(other.port_), logPath_(std::move(other.logPath_)) {
    other.pid_ = -1;
    other.logPath_.clear();
}

ServerProcess& ServerProcess::operator=(ServerProcess&& other) noexcept {
    if (this != &other) {
        stop();
        pid_ = other.pid_;
        port_ = other.port_;
        logPath_ = std::move(other.logPath_);
        other.pid_ = -1;
        other.logPath_.clear();
    }
    return *this;
}

ServerProcess::~ServerProcess() {
    stop();
    if (!logPath_.empty()) unlink(logPath_.c_str());
}

void stopProcessGroup(int& pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

void ServerProcess::stop() { stopProcessGroup(pid_); }

std::string ServerProcess::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string ServerProcess::log() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ServerProcess ServerProcess::pythonHttp(const std::string& directory) {
    return ServerProcess(
        {"python3", "-u", "-m", "http.server", "{PORT}", "--bind", "127.0.0.1", "--directory", directory});
}

ServerProcess ServerProcess::scripted(const std::string& script, std::vector<std::string> args) {
    std::vector<std::string> argv{"python3", "-u", std::string(VARLIN_TEST_SERVERS) + "/" + script, "{PORT}"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ServerProcess(std::move(argv));
}

}  // namespace testsupport
