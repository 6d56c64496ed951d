// Real servers for tests: a child process bound to 127.0.0.1 on a free port,
// stopped (with its whole process group) when the object goes away.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A port on 127.0.0.1 that nothing listened on a moment ago, below the range the
// system gives client sockets. No other call in this process or in another test
// program running at the same time is given the same port.
int freePort();

// Ends the process group led by `pid` (a TERM, then a KILL after two seconds),
// reaps its leader and sets `pid` to -1. Nothing when `pid` is not positive.
void stopProcessGroup(int& pid);

// Waits until something accepts connections on 127.0.0.1:port.
bool waitForPort(int port, int timeoutMs = 10000);

// Connections that fill the accept queue of a listener that never accepts, so
// that the next connection to it hangs; closed when the object goes away.
class ListenQueueFiller {
public:
    explicit ListenQueueFiller(int port, int connections = 4);
    ~ListenQueueFiller();
    ListenQueueFiller(const ListenQueueFiller&) = delete;
    ListenQueueFiller& operator=(const ListenQueueFiller&) = delete;

private:
    std::vector<int> sockets_;
};

class ServerProcess {
public:
    ServerProcess() = default;
    // Starts argv[0] (searched in PATH) with its arguments; every "{PORT}" in
    // them is replaced by a free port first. Waits until the port accepts.
    // failed() tells whether it came up; log() holds what it printed. A server
    // whose configuration must name its port beforehand passes the port it chose
    // (with freePort) as `port`.
    explicit ServerProcess(std::vector<std::string> argv, const std::string& workdir = "", int port = 0);
    ServerProcess(ServerProcess&& other) noexcept;
    ServerProcess& operator=(ServerProcess&& other) noexcept;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    bool failed() const { return pid_ <= 0; }
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    std::string log() const;
    void stop();

    // python3's http.server serving `directory`.
    static ServerProcess pythonHttp(const std::string& directory);
    // One of our scripted servers in tests/servers/ (a python3 script that takes
    // the port as its first argument, then `args`).
    static ServerProcess scripted(const std::string& script, std::vector<std::string> args = {});

private:
    int pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

}  // namespace testsupport
