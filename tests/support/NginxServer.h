// nginx from the system, started for one test on 127.0.0.1 on a free port with a
// configuration written into a private temporary directory, and stopped again.
#pragma once

#include "ServerProcess.h"
#include "TempDir.h"

#include <string>

namespace testsupport {

class NginxServer {
public:
    // Serves the files under `root`. `serverConfig` holds further directives for
    // the server block ("location /old { return 302 /new; }", ...); "{PORT}" in it
    // stands for the port and "{DIR}" for the server's own temporary directory.
    // `httpConfig` holds directives for the http block around it ("log_format ...").
    explicit NginxServer(const std::string& root, const std::string& serverConfig = "",
                         const std::string& httpConfig = "");
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool failed() const { return process_.failed(); }
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    // Where the server keeps its configuration, logs and scratch files.
    const std::string& directory() const { return dir_.path(); }
    std::string accessLog() const { return dir_.read("access.log"); }
    // The access log once it holds `lines` lines, or as it is after two seconds:
    // nginx writes a request's line when the request ends, which for a client
    // that closed early can come after the client has gone on.
    std::string accessLogOf(int lines) const;
    std::string errorLog() const { return dir_.read("error.log"); }

private:
    TempDir dir_;
    int port_ = 0;
    ServerProcess process_;
};

}  // namespace testsupport
