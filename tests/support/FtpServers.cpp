/*
 * Starts real FTP servers for tests. Each constructor picks a free port, writes a script or
 * configuration into the server's private directory and then hands the command line to a
 * ServerProcess. The base class builds URLs from the port and a prefix, which stays empty unless
 * the server shows full system paths.
 */
#include "FtpServers.h"

#include <filesystem>
#include <unistd.h>

namespace testsupport {

std::string FtpServer::url(const std::string& path, const std::string& userinfo) const {
    return "ftp://" + (userinfo.empty() ? "" : userinfo + "@") + "127.0.0.1:" + std::to_string(port_) +
           prefix_ + path;
}

PyFtpdServer::PyFtpdServer(const std::string& root, const std::string& user, const std::string& password) {
    // Port, root and login reach the script as arguments, so they need no quoting inside the
    // Python text. The permissions "elr" allow changing directory, listing and retrieving, but no
    // writing.
    const std::string script =
        "import logging, sys\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]\n"
        "authorizer = DummyAuthorizer()\n"
        "authorizer.add_anonymous(root)\n"
        "authorizer.add_user(user, password, root, perm='elr')\n"
        "FTPHandler.authorizer = authorizer\n"
        "FTPHandler.auth_failed_timeout = 0\n"
        "logging.basicConfig(level=logging.INFO)\n"
        "FTPServer(('127.0.0.1', port), FTPHandler).serve_forever()\n";
    const std::string file = dir_.write("pyftpd.py", script);
    port_ = freePort();
    // Debian's python3: the one with the pyftpdlib module.
    process_ = ServerProcess({"/usr/bin/python3", "-u", file, std::to_string(port_), root, user, password},
                             dir_.path(), port_);
}

VsftpdServer::VsftpdServer(const std::string& root) {
    port_ = freePort();
    const bool asRoot = geteuid() == 0;
    std::filesystem::create_directories(dir_.path() + "/empty");
    // background=NO keeps vsftpd in the foreground, so the process started below is the server
    // itself.
    std::string config =
        "listen=YES\n"
        "listen_address=127.0.0.1\n"
        "listen_port=" +
        std::to_string(port_) +
        "\n"
        "background=NO\n"
        "anonymous_enable=YES\n"
        "local_enable=NO\n"
        "write_enable=NO\n"
        "anon_root=" +
        root +
        "\n"
        // The server's own empty directory, so nothing outside ours is needed.
        "secure_chroot_dir=" +
        dir_.path() +
        "/empty\n"
        "seccomp_sandbox=NO\n"
        "xferlog_enable=NO\n"
        "dirmessage_enable=NO\n"
        "connect_from_port_20=NO\n"
        "vsftpd_log_file=" +
        dir_.path() + "/vsftpd.log\n";
    // Without root rights vsftpd can't change its root directory, so clients see full paths. With
    // root "/tmp/r", the prefix turns "/a.txt" into "/tmp/r/a.txt" in both url() and serverPath().
    if (!asRoot) {
        config += "run_as_launching_user=YES\n";
        prefix_ = root;
    }
    const std::string file = dir_.write("vsftpd.conf", config);
    process_ = ServerProcess({"/usr/sbin/vsftpd", file}, dir_.path(), port_);
}

}  // namespace testsupport
