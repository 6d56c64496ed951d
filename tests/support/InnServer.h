// INN, Debian's news server, started for one test on 127.0.0.1 on a free port
// with its configuration, spool, overview and history in a private temporary
// directory, and stopped again. It uses the installed programs only, never the
// system's configuration. Articles are posted through the server itself.
#pragma once

#include "ServerProcess.h"
#include "TempDir.h"

#include <string>
#include <vector>

namespace testsupport {

class InnServer {
public:
    struct Options {
        std::vector<std::string> groups{"varlin.test"};  // made empty and postable
        int clientTimeoutSeconds = 1800;                 // a reader connection idle this long is closed
        // 127.0.0.1 is also a feeding peer: a connection from it starts in the
        // transit mode and is a reader only after MODE READER.
        bool localHostFeeds = false;
    };
    InnServer();
    explicit InnServer(const Options& options);
    ~InnServer();
    InnServer(const InnServer&) = delete;
    InnServer& operator=(const InnServer&) = delete;

    bool failed() const { return process_.failed(); }
    int port() const { return port_; }
    // "127.0.0.1:PORT", the value for NNTPSERVER.
    std::string hostAndPort() const;
    // What went wrong when it did not come up: the server's output and logs.
    std::string log() const;

    // Posts an article (header lines, a blank line and the body, lines ended by
    // "\n"; dots are doubled here). True when the server took it.
    bool post(const std::string& article) const;
    // The article numbers of a group's reply to GROUP: "211 count low high group".
    std::string groupReply(const std::string& group) const;

private:
    TempDir dir_;
    int port_ = 0;
    ServerProcess process_;
};

}  // namespace testsupport
