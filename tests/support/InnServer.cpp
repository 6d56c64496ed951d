/*
 * Sets up a complete INN installation in a temporary directory, starts innd on it and talks NNTP
 * to it. The constructor has to write the configuration and the empty databases before makedbz can
 * build the history index, and innd starts only after that; if one of these steps fails, process_
 * stays default-constructed. Posting and group queries each open a connection of their own through
 * Talk, so no session state carries over between calls.
 */
#include "InnServer.h"

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace testsupport {

namespace {

const char* const kInnBin = "/usr/lib/news/bin";

// A line-at-a-time NNTP talk with the server, for setting up its articles.
class Talk {
public:
    explicit Talk(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // The limit holds for each recv, so a silent server makes line() give up after ten seconds
        // instead of hanging the test.
        timeval wait{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // After a failed connect fd_ is -1, which makes ok() false, turns send() into a no-op and
        // lets line() return an empty string.
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Talk() {
        if (fd_ >= 0) {
            send("QUIT\r\n");
            close(fd_);
        }
    }
    bool ok() const { return fd_ >= 0; }
    void send(const std::string& bytes) {
        for (std::size_t sent = 0; fd_ >= 0 && sent < bytes.size();) {
            // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a
            // connection closed by the server an error return; otherwise SIGPIPE would end the
            // test program.
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }
    std::string line() {
        std::string text;
        char c;
        // Reading single bytes leaves whatever follows the newline in the socket for the next
        // call. A timeout or a closed connection also ends the loop, and the text read so far is
        // returned.
        while (fd_ >= 0 && recv(fd_, &c, 1, 0) == 1) {
            if (c == '\n') break;
            if (c != '\r') text += c;
        }
        return text;
    }

private:
    int fd_ = -1;
};

std::string userName() {
    if (geteuid() == 0) return "news";  // innd gives up root for the news user
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "news";
}

}  // namespace

InnServer::InnServer() : InnServer(Options{}) {}

InnServer::InnServer(const Options& options) {
    port_ = freePort();
    const std::string& d = dir_.path();
    const std::string user = userName();
    // The paths all lie under dir_ except pathbin and pathcontrol, which name the installed
    // programs.
    dir_.write("etc/inn.conf",
               "domain: test.invalid\n"
               "pathhost: varlin.test.invalid\n"
               "organization: \"Varlin tests\"\n"
               "mta: \"/bin/false %s\"\n"
               "mailcmd: /bin/false\n"
               "ovmethod: tradindexed\n"
               "hismethod: hisv6\n"
               "enableoverview: true\n"
               "port: " +
                   std::to_string(port_) +
                   "\n"
                   "bindaddress: 127.0.0.1\n"
                   "runasuser: " +
                   user +
                   "\n"
                   "runasgroup: " +
                   user +
                   "\n"
                   "doinnwatch: false\n"
                   "pgpverify: false\n"
                   "nnrpdloadlimit: 0\n"
                   "artcutoff: 0\n"
                   "clienttimeout: " +
                   std::to_string(options.clientTimeoutSeconds) +
                   "\n"
                   "pathnews: " +
                   d +
                   "\n"
                   "pathbin: " +
                   kInnBin +
                   "\n"
                   "pathcontrol: " +
                   kInnBin +
                   "/control\n"
                   "pathdb: " +
                   d +
                   "/db\n"
                   "pathetc: " +
                   d +
                   "/etc\n"
                   "pathfilter: " +
                   d +
                   "/etc\n"
                   "pathhttp: " +
                   d +
                   "/http\n"
                   "pathincoming: " +
                   d +
                   "/spool/incoming\n"
                   "pathlog: " +
                   d +
                   "/log\n"
                   "pathoutgoing: " +
                   d +
                   "/spool/outgoing\n"
                   "pathoverview: " +
                   d +
                   "/spool/overview\n"
                   "pathrun: " +
                   d +
                   "/run\n"
                   "pathspool: " +
                   d +
                   "/spool\n"
                   "patharticles: " +
                   d +
                   "/spool/articles\n"
                   "patharchive: " +
                   d +
                   "/spool/archive\n"
                   "pathtmp: " +
                   d + "/tmp\n");
    dir_.write("etc/newsfeeds", "ME:*,!junk,!control*::\n");
    dir_.write("etc/incoming.conf",
               options.localHostFeeds ? "peer local {\n  hostname: \"127.0.0.1\"\n}\n" : "");
    dir_.write("etc/readers.conf",
               "auth \"local\" {\n  hosts: \"127.0.0.1, localhost\"\n  default: \"<local>\"\n}\n"
               "access \"local\" {\n  users: \"<local>\"\n  newsgroups: \"*\"\n  access: RPA\n}\n");
    dir_.write("etc/storage.conf", "method tradspool {\n  newsgroups: *\n  class: 0\n}\n");
    dir_.write("etc/expire.ctl", "*:A:never:never:never\n");
    for (const char* empty : {"etc/control.ctl", "etc/moderators", "etc/distributions", "db/active.times",
                              "db/newsgroups", "db/history"})
        dir_.write(empty, "");
    // The fields are name, highest number, lowest number and posting flag. A low mark one above
    // the high mark (0 and 1 here) means an empty group; "n" refuses local posts and "y" allows
    // them.
    std::string active =
        "control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\n"
        "junk 0000000000 0000000001 n\n";
    for (const auto& group : options.groups) active += group + " 0000000000 0000000001 y\n";
    dir_.write("db/active", active);
    for (const char* folder : {"spool/articles", "spool/overview", "spool/incoming", "spool/outgoing",
                               "spool/archive", "run", "log", "tmp", "http"})
        std::filesystem::create_directories(d + "/" + folder);

    // As root, INN's programs give up root for the news user: the directory
    // becomes that user's.
    auto handOver = [&] {
        if (geteuid() != 0) return true;
        const passwd* news = getpwnam("news");
        // The iterator below visits what is inside d but not d itself, so d needs its own chown.
        if (!news || chown(d.c_str(), news->pw_uid, news->pw_gid) != 0) return false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(d))
            if (lchown(entry.path().c_str(), news->pw_uid, news->pw_gid) != 0) return false;
        return true;
    };
    const std::string inn = "INNCONF=" + d + "/etc/inn.conf";
    const std::string makedbz = "cd " + d + "/db && env " + inn + " " + kInnBin +
                                "/makedbz -i -o -f history > " + d + "/log/makedbz.out 2>&1";
    // The first hand-over lets makedbz write into db as the news user. The second covers files
    // made during that step, such as makedbz.out, which the shell creates as root.
    if (!handOver() || std::system(makedbz.c_str()) != 0 || !handOver()) return;
    // With -f innd stays in the foreground, so the pid that process_ holds is the server's own.
    // The port must be the one written to inn.conf, because ServerProcess waits for it to accept
    // connections.
    process_ = ServerProcess({"env", inn, std::string(kInnBin) + "/innd", "-f"}, d, port_);
}

// innd takes its time over a TERM signal; asked through its control channel it
// is gone within a second.
InnServer::~InnServer() {
    if (failed()) return;
    const std::string shutdown = "env INNCONF=" + dir_.path() + "/etc/inn.conf " + kInnBin +
                                 "/ctlinnd -s -t 5 shutdown done > /dev/null 2>&1";
    // After a successful request stop() reaps the process. If ctlinnd fails, the destructor of
    // process_ still stops the server, and it runs before that of dir_ because process_ is
    // declared last.
    if (std::system(shutdown.c_str()) == 0) process_.stop();
}

std::string InnServer::hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string InnServer::log() const {
    return process_.log() + dir_.read("log/makedbz.out") + dir_.read("log/errlog") +
           dir_.read("log/news.err");
}

bool InnServer::post(const std::string& article) const {
    Talk talk(port_);
    if (!talk.ok() || talk.line().rfind("200", 0) != 0) return false;
    talk.send("MODE READER\r\n");  // a peer's connection starts in the transit mode
    // Both 200 and 201 pass here; a server that refuses posting is caught by the check for 340
    // below.
    if (talk.line().rfind("20", 0) != 0) return false;
    talk.send("POST\r\n");
    if (talk.line().rfind("340", 0) != 0) return false;
    std::string wire;
    std::size_t at = 0;
    while (at < article.size()) {
        auto end = article.find('\n', at);
        if (end == std::string::npos) end = article.size();
        const std::string line = article.substr(at, end - at);
        // A lone dot ends the article on the wire, so a line that starts with one gets a second:
        // "a\n.b\n" is sent as "a\r\n..b\r\n" and then ".\r\n". A final "\n" in the article adds
        // no blank line.
        wire += (line.rfind(".", 0) == 0 ? "." : "") + line + "\r\n";
        at = end + 1;
    }
    talk.send(wire + ".\r\n");
    return talk.line().rfind("240", 0) == 0;
}

std::string InnServer::groupReply(const std::string& group) const {
    Talk talk(port_);
    if (!talk.ok()) return "";
    // The greeting and the MODE READER reply are read and dropped so that the last line() returns
    // the answer to GROUP.
    talk.line();
    talk.send("MODE READER\r\n");
    talk.line();
    talk.send("GROUP " + group + "\r\n");
    return talk.line();
}

}  // namespace testsupport
