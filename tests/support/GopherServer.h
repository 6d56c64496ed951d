// Real Gopher servers from the system for one test, on 127.0.0.1 on a free port,
// serving a folder of files, and stopped again:
//  - gophernicus, an inetd-style server, run for each connection by socat (as
//    the user "nobody" when the tests run as root);
//  - pygopherd, with a configuration written into a private temporary directory
//    (serving as "nobody" too when the tests run as root).
#pragma once

#include "ServerProcess.h"
#include "TempDir.h"

#include <string>

namespace testsupport {

class GopherServer {
public:
    enum class Kind { Gophernicus, Pygopherd };

    // Serves the files under `root`, which (with its folder) is made readable by
    // every user so that an unprivileged server can read it.
    GopherServer(Kind kind, const std::string& root);
    GopherServer(const GopherServer&) = delete;
    GopherServer& operator=(const GopherServer&) = delete;

    bool failed() const { return process_.failed(); }
    int port() const { return port_; }
    // "gopher://127.0.0.1:PORT" + path.
    std::string url(const std::string& path = "/") const;
    std::string log() const { return process_.log(); }

private:
    TempDir dir_;
    int port_ = 0;
    ServerProcess process_;
};

}  // namespace testsupport
