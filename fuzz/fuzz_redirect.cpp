// The redirection path with hostile replies: a server thread on 127.0.0.1
// answers each request with a redirection whose Location comes from the input,
// and the dispatcher follows them (the Location handling, the scheme guard that
// keeps a server from sending the user to a local file or a terminal session,
// and the requests built from hostile URLs). Every scheme is sent through the
// same server as a proxy, so no URL can make the client connect anywhere else;
// the first request goes to the server directly with a path from the input.
//
// Input: byte 0 picks the status code; the rest, cut at line feeds, is the
// first request's path and then one Location per reply (a reply without a
// Location, and the last one, end the chain with a page). Checked: every request
// that reaches the server is one request line, a few header lines and the blank
// line, and none asks for a URL of a guarded scheme.
#include "fuzz_sandbox.h"

#include "access/HTAccess.h"
#include "access/HTAlert.h"
#include "access/HTMIME.h"
#include "access/HTParse.h"
#include "access/HText.h"

#include "loopback_server.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::mutex lock;
std::vector<std::string> replies;  // answered in turn; then a page
std::size_t nextReply = 0;
std::vector<std::string> requests;  // the request heads received
int listener = -1;
int port = 0;

std::string proxyUrl() { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

void serve() {
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 1 << 20) {
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::string answer;
        {
            std::lock_guard<std::mutex> hold(lock);
            requests.push_back(request);
            answer = nextReply < replies.size()
                         ? replies[nextReply++]
                         : "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>end\n";
        }
        fuzzserver::sendWhole(connection, answer);
        close(connection);
    }
}

void startServer() {
    listener = fuzzserver::listenOnLoopback(64, port);
    std::thread(serve).detach();
}

// Sends every load but the first through the server as a proxy, whatever its
// scheme.
class ProxyBridge : public HTBridge {
public:
    int loads = 0;
    const char* proxy_for_scheme(const char*) override {
        proxy = proxyUrl();
        return loads++ == 0 ? nullptr : proxy.c_str();
    }

private:
    std::string proxy;
};

std::string takeString(char* heap) {
    std::string text = heap ? heap : "";
    std::free(heap);
    return text;
}

// One request line, header lines, the blank line; nothing else.
void checkRequest(const std::string& request) {
    const auto end = request.find("\r\n\r\n");
    if (end == std::string::npos || end + 4 != request.size()) std::abort();
    std::size_t start = 0;
    bool first = true;
    while (start < end) {
        const auto crlf = request.find("\r\n", start);
        const std::string line = request.substr(start, crlf - start);
        for (const char c : line)
            if (c == '\r' || c == '\n' || c == '\0') std::abort();
        if (first) {
            if (line.rfind("GET ", 0) != 0) std::abort();
            std::string url = line.substr(4);
            const std::string version = " HTTP/1.0";  // absent from an HTTP/0.9 request
            if (url.size() >= version.size() &&
                url.compare(url.size() - version.size(), version.size(), version) == 0)
                url.resize(url.size() - version.size());
            const std::string scheme = takeString(HTParse(url.c_str(), "", PARSE_ACCESS));
            if (scheme == "file" || scheme == "telnet" || scheme == "rlogin" || scheme == "tn3270")
                std::abort();
        } else if (line.find(':') == std::string::npos) {
            std::abort();
        }
        first = false;
        start = crlf + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsandbox::enter();
    if (listener < 0) {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "ftp_proxy", "gopher_proxy", "news_proxy",
                                 "wais_proxy", "file_proxy", "WWW_http_GATEWAY", "WWW_wais_GATEWAY"})
            unsetenv(name);
        HTDefaultWAISGateway = nullptr;
        startServer();
    }
    if (size == 0) return 0;
    static const int codes[] = {301, 302, 303, 307, 300, 399, 200};
    const int code = codes[data[0] % (sizeof codes / sizeof codes[0])];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto lf = input.find('\n', start);
        lines.push_back(input.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    const std::string path = lines.front();
    {
        std::lock_guard<std::mutex> hold(lock);
        replies.clear();
        requests.clear();
        nextReply = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::string reply = "HTTP/1.0 " + std::to_string(code) + " Moved\r\n";
            if (!lines[i].empty()) reply += "Location: " + lines[i] + "\r\n";
            reply += "Content-Type: text/html\r\n\r\n<p>moved\n";
            replies.push_back(reply);
        }
    }

    // The first request goes straight to the server, with the path as given.
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + path;
    if (takeString(HTParse(url.c_str(), "", PARSE_HOST)) != "127.0.0.1:" + std::to_string(port))
        url = "http://127.0.0.1:" + std::to_string(port) + "/";
    ProxyBridge bridge;
    HTBridge* previous = HTBridge_set(&bridge);
    HTLoadAbsolute(url.c_str());
    HTBridge_set(previous);

    if (vl_current_htext) {
        vl_htext_clear(vl_current_htext);
        vl_htext_free_record(vl_current_htext);
        vl_current_htext = nullptr;
    }
    std::free(HTMIME_location);
    HTMIME_location = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& request : requests) checkRequest(request);
    }
    fuzzsandbox::expectNoFilesLeft();
    return 0;
}
