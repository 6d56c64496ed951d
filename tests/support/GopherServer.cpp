/*
 * Starts one of two Gopher servers on a folder of test files. The folder is first opened up for
 * other users, since the server may run as an unprivileged one. Gophernicus gets all its settings
 * on the command line, while pygopherd gets an edited copy of the installed configuration in the
 * private directory.
 */
#include "GopherServer.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// Bits are only added, and errors are ignored, so a file that can't be changed doesn't stop the
// test. Directories also need the execute bit, without which nothing below them can be reached.
void makeReadableByAll(const std::string& root) {
    std::error_code ignored;
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto searchable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(root, readable | searchable, fs::perm_options::add, ignored);
    // The parent gets the search bit alone: others can pass through it to the root but can't list
    // it.
    fs::permissions(fs::path(root).parent_path(), searchable, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
        fs::permissions(entry.path(), entry.is_directory() ? readable | searchable : readable,
                        fs::perm_options::add, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system's pygopherd configuration with our port, root, address and a
// private pid file; no chroot, no logging.
std::string pygopherdConfig(const std::string& root, int port, const std::string& dir) {
    // These replace the values of matching lines in the system's file; a setting with no such line
    // there is not added.
    std::vector<std::pair<std::string, std::string>> settings = {
        {"port", std::to_string(port)},
        {"root", root},
        {"usechroot", "no"},
        {"pidfile", dir + "/pid"},
        {"logmethod", "none"},
        {"detach", "no"},
        {"servername", "127.0.0.1"},
        {"interface", "127.0.0.1"},
    };
    if (geteuid() == 0) {  // it serves as an unprivileged user
        settings.emplace_back("setuid", "nobody");
        settings.emplace_back("setgid", "nogroup");
    }
    std::istringstream in(readFile("/etc/pygopherd/pygopherd.conf"));
    std::string config;
    for (std::string line; std::getline(in, line);) {
        // Settings the file shows commented out count too.
        const std::size_t start = line.rfind("# ", 0) == 0 ? 2 : line.rfind('#', 0) == 0 ? 1 : 0;
        // The three extra characters are " = ", so a longer name that begins the same way doesn't
        // match. For "# port = 70" the comparison starts at 2 and finds "port = "; the whole line,
        // comment mark included, then becomes the new setting.
        for (const auto& [name, value] : settings)
            if (line.compare(start, name.size() + 3, name + " = ") == 0) line = name + " = " + value;
        config += line + "\n";
    }
    return config;
}

}  // namespace

GopherServer::GopherServer(Kind kind, const std::string& root) {
    makeReadableByAll(root);
    port_ = freePort();
    const std::string port = std::to_string(port_);
    if (kind == Kind::Gophernicus) {
        // socat listens and, because of "fork", starts this command afresh for each connection,
        // with the connection as its input and output.
        std::string exec = "EXEC:/usr/sbin/gophernicus -h 127.0.0.1 -p " + port + " -r " + root + " -nv";
        // This is an option of socat's EXEC address, not of gophernicus: the user is switched
        // before the program starts.
        if (geteuid() == 0) exec += ",su=nobody";
        process_ = ServerProcess({"socat", "TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr,fork", exec}, "",
                                 port_);
    } else {
        const std::string config = dir_.write("pygopherd.conf", pygopherdConfig(root, port_, dir_.path()));
        process_ = ServerProcess({"/usr/bin/python3", "/usr/sbin/pygopherd", config}, dir_.path(), port_);
    }
}

// The path must begin with "/", as nothing else separates it from the port.
std::string GopherServer::url(const std::string& path) const {
    return "gopher://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace testsupport
