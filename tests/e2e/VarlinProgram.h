// The Varlin program as its own process, for the end-to-end tests: the program
// started with a private home (and, when asked, on a display of the test's
// own), a CCI client that talks to it over TCP, and its document windows as X
// sees them.
#pragma once

#include "ServerProcess.h"

#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

using Clock = std::chrono::steady_clock;

// connect() of socket `fd` to 127.0.0.1:port.
inline int connectToLoopback(int fd, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// A CCI client: one TCP connection to the program, read line by line with time limits.
class Client {
public:
    // Connects to 127.0.0.1:port, trying again until the program listens.
    static std::unique_ptr<Client> connect(int port, int timeoutMs = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connectToLoopback(fd, port) == 0) return std::unique_ptr<Client>(new Client(fd));
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < end);
        return nullptr;
    }
    ~Client() { closeNow(); }

    void closeNow() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    bool write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool request(const std::string& line) { return write(line + "\r\n"); }

    // The next line without its CRLF, or nothing within the time limit.
    std::optional<std::string> line(int timeoutMs = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto crlf = buffer_.find("\r\n");
            if (crlf != std::string::npos) {
                std::string text = buffer_.substr(0, crlf);
                buffer_.erase(0, crlf + 2);
                return text;
            }
            if (!fill(end)) return std::nullopt;
        }
    }
    // Exactly n bytes, or nothing within the time limit.
    std::optional<std::string> bytes(std::size_t n, int timeoutMs = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (buffer_.size() < n)
            if (!fill(end)) return std::nullopt;
        std::string data = buffer_.substr(0, n);
        buffer_.erase(0, n);
        return data;
    }
    std::string ask(const std::string& line) {
        request(line);
        return this->line().value_or("<no reply>");
    }
    // Nothing is waiting to be read after `ms` milliseconds.
    bool quietFor(int ms) {
        if (!buffer_.empty()) return false;
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, ms) == 0;
    }

private:
    explicit Client(int fd) : fd_(fd) {}
    bool fill(Clock::time_point end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[8192];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    int fd_;
    std::string buffer_;
};

// The Varlin program as a child process in its own process group.
class Program {
public:
    // `environment` ("NAME=value" each) is set for the program on top of this
    // process's own, such as the X display it runs on.
    Program(const std::string& home, std::vector<std::string> args,
            const std::vector<std::string>& environment = {}) {
        const std::string binary = VARLIN_BINARY_DIR "/app/Varlin";
        args.insert(args.begin(), binary);
        log_ = home + "/varlin.log";
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            setenv("HOME", home.c_str(), 1);
            for (const std::string& setting : environment)
                setenv(setting.substr(0, setting.find('=')).c_str(),
                       setting.substr(setting.find('=') + 1).c_str(), 1);
            const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program() { stop(); }
    bool running() {
        if (pid_ <= 0) return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    // Sends signal `number` to the program alone.
    void signal(int number) {
        if (pid_ > 0) kill(pid_, number);
    }
    // Waits until the program has ended: its wait status, or nothing when it
    // still runs after `timeoutMs`.
    std::optional<int> ended(int timeoutMs = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (running()) {
            if (Clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }
    void stop() {
        if (running()) testsupport::stopProcessGroup(pid_);
    }
    const std::string& logPath() const { return log_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    std::string log_;
};

constexpr const char* kWindowTitle = "Telk Varlin: Document View";

// The program's document windows as X sees them: viewable top-level windows with
// the document-view title.
std::vector<Window> documentWindows(Display* display) {
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, kWindowTitle) == 0) found.push_back(children[i]);
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

std::size_t waitForWindows(Display* display, std::size_t count, int timeoutMs = 20000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t now = 0;
    do {
        now = documentWindows(display).size();
        if (now == count) return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return now;
}

}  // namespace testsupport
