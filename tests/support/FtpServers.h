// Real FTP servers from the system, started for one test on 127.0.0.1 on a free
// port and stopped again: pyftpdlib (Debian's python3 module) and vsftpd in
// standalone mode, each with its configuration in a private temporary directory.
#pragma once

#include "ServerProcess.h"
#include "TempDir.h"

#include <string>

namespace testsupport {

class FtpServer {
public:
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;
    virtual ~FtpServer() = default;

    bool failed() const { return process_.failed(); }
    int port() const { return port_; }
    // "ftp://" + `userinfo` and "@" (when given) + "127.0.0.1:port" + the path
    // under the served root.
    std::string url(const std::string& path = "/", const std::string& userinfo = "") const;
    // What the server itself calls the served root's `path` (its listings and
    // headings): the path itself when the server works inside the root.
    std::string serverPath(const std::string& path) const { return prefix_ + path; }
    std::string log() const { return process_.log(); }

protected:
    FtpServer() = default;
    TempDir dir_;
    int port_ = 0;
    std::string prefix_;
    ServerProcess process_;
};

// pyftpdlib serving `root` read-only to anonymous users and to `user` with
// `password`.
class PyFtpdServer : public FtpServer {
public:
    explicit PyFtpdServer(const std::string& root, const std::string& user = "alice",
                          const std::string& password = "s3cret");
};

// vsftpd serving `root` read-only to anonymous users only. Started by root it
// works inside `root` as the system's "ftp" user; started by anyone else it runs
// as that user without changing root, so paths under `root` are its full paths.
class VsftpdServer : public FtpServer {
public:
    explicit VsftpdServer(const std::string& root);
};

}  // namespace testsupport
