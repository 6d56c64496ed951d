// What the CCI tests share: a browser double, a TCP client on 127.0.0.1 that
// drives the server's poll loop while it waits for replies (everything runs in
// the test's one thread), and a fixture with the server listening on a free
// port and HOME in a private folder.
#pragma once

#include <gtest/gtest.h>

#include "access/HTFormat.h"
#include "access/HTList.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "app/cci/vl_cci.h"
#include "app/cci/vl_cci_poll.h"
#include "app/cci/vl_cciout.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ccitest {

class FakeBrowser : public VlCCIBrowser {
public:
    std::vector<std::string> loaded;  // vl_load_url calls, in order
    std::vector<std::string> opened;  // vl_window_open_link calls
    int loadResult = 1;
    bool openResult = true;
    std::function<void(const char*)> duringLoad;  // runs inside vl_load_url
    bool hasWindow = true;                        // false: as before the first window, a load fails

    int vl_load_url(const char* url) override {
        if (!hasWindow) return 0;
        loaded.emplace_back(url);
        if (duringLoad) duringLoad(url);
        return loadResult;
    }
    bool vl_window_open_link(const char* url) override {
        opened.emplace_back(url);
        return openResult;
    }
    bool ready() override { return hasWindow; }
};

// One short turn of the event loop that serves the server: the poll loop, or
// the toolkit's in the display tests.
inline std::function<void()>& pumpOnce() {
    static std::function<void()> pump = [] { vl_cci_poll_once(5); };
    return pump;
}

// Serves the server for up to `ms` milliseconds.
inline void serve(int ms = 50) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) pumpOnce()();
}

class Client {
public:
    explicit Client(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    void send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const long n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) {
                serve(5);  // the server reads while a large send waits
                if (n < 0 && errno != EAGAIN && errno != EINTR) return;
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // The next reply line without its CRLF; nullopt when none came in `ms`.
    std::optional<std::string> line(int ms = 3000) {
        if (!waitFor([this] { return got_.find("\r\n") != std::string::npos; }, ms)) return std::nullopt;
        const std::size_t at = got_.find("\r\n");
        std::string text = got_.substr(0, at);
        got_.erase(0, at + 2);
        return text;
    }
    // Exactly n bytes, or what came in `ms`.
    std::string bytes(std::size_t n, int ms = 3000) {
        waitFor([this, n] { return got_.size() >= n; }, ms);
        const std::size_t take = std::min(n, got_.size());
        std::string out = got_.substr(0, take);
        got_.erase(0, take);
        return out;
    }
    // A request and its reply line.
    std::string ask(const std::string& request) {
        send(request + "\r\n");
        return line().value_or("<no reply>");
    }
    // Everything that arrives while the server is served for `ms`.
    std::string drain(int ms = 100) {
        serve(ms);
        receive();
        std::string out;
        out.swap(got_);
        return out;
    }
    // True when the server closed the connection within `ms`.
    bool closedByServer(int ms = 3000) {
        return waitFor([this] { return eof_; }, ms);
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    void receive() {
        char chunk[65536];
        for (;;) {
            const long n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                got_.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) eof_ = true;
            return;
        }
    }
    bool waitFor(const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            receive();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            pumpOnce()();
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
    std::string got_;
};

// The number of CCIPresent records in the conversion list.
inline int cciConversions(const char* type) {
    int count = 0;
    for (void* object : HTListObjects{HTConversions}) {
        auto* pres = static_cast<HTPresentation*>(object);
        if (pres->converter == CCIPresent && std::string(HTAtom_name(pres->rep)) == type) ++count;
    }
    return count;
}

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        if (home) savedHome_ = home;
        setenv("HOME", homeDir.path().c_str(), 1);
        vl_cci_poll_install();
        previousBrowser_ = vl_cci_set_browser(&browser);
        port = testsupport::freePort();
        ASSERT_EQ(vl_cci_switch_on(port), 1);
    }
    void TearDown() override {
        vl_cci_switch_off();
        vl_cci_poll_reset();
        vl_cci_set_browser(previousBrowser_);
        vl_cci_set_input_hooks(nullptr);
        vl_cci_write_timeout_ms = 5000;
        if (savedHome_)
            setenv("HOME", savedHome_->c_str(), 1);
        else
            unsetenv("HOME");
    }

    // A client that has read its greeting.
    std::unique_ptr<Client> connect() {
        auto client = std::make_unique<Client>(port);
        EXPECT_TRUE(client->connected());
        EXPECT_EQ(client->line().value_or("<none>"), "200 VERSION 01 X Varlin 2.5");
        return client;
    }

    testsupport::TempDir homeDir;
    FakeBrowser browser;
    int port = 0;

private:
    VlCCIBrowser* previousBrowser_ = nullptr;
    std::optional<std::string> savedHome_;
};

}  // namespace ccitest
