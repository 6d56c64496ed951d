/*
 * Fills in a configuration template, writes it to a temporary directory and runs nginx on it in
 * the foreground. The port is chosen first because the configuration and ServerProcess must agree
 * on it. Log reads go to the files nginx writes in that same directory.
 */
#include "NginxServer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace testsupport {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains `from` cannot
    // cause an endless loop.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string nginxProgram() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"})
        if (std::filesystem::exists(candidate)) return candidate;
    // A bare name leaves the search to execvp, which goes through PATH.
    return "nginx";
}

}  // namespace

NginxServer::NginxServer(const std::string& root, const std::string& serverConfig,
                         const std::string& httpConfig) {
    port_ = freePort();
    const std::string& dir = dir_.path();
    // master_process off: one process that keeps our user, so it can read the
    // private directories the tests make; every path points into our directory.
    std::string config =
        "daemon off;\n"
        "master_process off;\n"
        "worker_processes 1;\n"
        "pid {DIR}/nginx.pid;\n"
        "error_log {DIR}/error.log info;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  access_log {DIR}/access.log;\n"
        "  client_body_temp_path {DIR}/body;\n"
        "  proxy_temp_path {DIR}/proxy;\n"
        "  fastcgi_temp_path {DIR}/fastcgi;\n"
        "  uwsgi_temp_path {DIR}/uwsgi;\n"
        "  scgi_temp_path {DIR}/scgi;\n"
        "  types { text/html html htm; text/plain txt; image/gif gif; application/octet-stream bin; }\n"
        "  default_type application/octet-stream;\n"
        "  sendfile on;\n" +
        httpConfig +
        "\n  server {\n"
        "    listen 127.0.0.1:{PORT};\n"
        "    server_name localhost;\n"
        "    root {ROOT};\n" +
        serverConfig +
        "\n  }\n"
        "}\n";
    // Replacing after the pieces are joined also resolves placeholders inside serverConfig and
    // httpConfig. ServerProcess fills in "{PORT}" in the arguments only, not in files.
    replaceAll(config, "{DIR}", dir);
    replaceAll(config, "{ROOT}", root);
    replaceAll(config, "{PORT}", std::to_string(port_));
    dir_.write("nginx.conf", config);
    process_ = ServerProcess({nginxProgram(), "-p", dir, "-c", dir + "/nginx.conf"}, dir, port_);
}

std::string NginxServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::accessLogOf(int lines) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::string log = accessLog();
    // Counting newlines leaves out a line still being written: with `lines` 2, "a\nb" counts as 1
    // and the wait goes on. At the deadline a shorter log is returned without any sign of it.
    while (std::count(log.begin(), log.end(), '\n') < lines && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = accessLog();
    }
    return log;
}

}  // namespace testsupport
