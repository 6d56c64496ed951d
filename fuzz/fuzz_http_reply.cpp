// Feeds arbitrary server replies to the HTTP client: a server thread on
// 127.0.0.1 answers every request with the input bytes and closes, and the
// client loads the reply for display (status line, HTTP/0.9 guessing, MIME
// headers, presenters). Redirections are not followed: the load function is
// called directly, so no reply can send the client anywhere else. Runs in the
// sandbox of fuzz_sandbox.h: no viewer, no file left behind.
#include "fuzz_sandbox.h"

#include "access/HTAccess.h"
#include "access/HTAnchor.h"
#include "access/HTTP.h"
#include "access/HText.h"

#include "loopback_server.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex replyLock;
std::string reply;
int listener = -1;
int port = 0;

void serve() {
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        // Read the request head, then answer with the current reply.
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::string answer;
        {
            std::lock_guard<std::mutex> hold(replyLock);
            answer = reply;
        }
        fuzzserver::sendWhole(connection, answer);
        close(connection);
    }
}

void startServer() {
    listener = fuzzserver::listenOnLoopback(16, port);
    std::thread(serve).detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsandbox::enter();
    if (listener < 0) startServer();
    {
        std::lock_guard<std::mutex> hold(replyLock);
        reply.assign(reinterpret_cast<const char*>(data), size);
    }
    // The first byte picks the URL's suffix, which types an HTTP/0.9 reply.
    static const char* const suffixes[] = {"/doc.html", "/doc.txt", "/doc.gif", "/doc"};
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + suffixes[size ? data[0] % 4 : 0];
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress(url.c_str()));
    HTLoadHTTP(url.c_str(), anchor, HTAtom_for("www/present"), nullptr);
    if (vl_current_htext) {
        vl_htext_clear(vl_current_htext);
        vl_htext_free_record(vl_current_htext);
        vl_current_htext = nullptr;
    }
    fuzzsandbox::expectNoFilesLeft();
    return 0;
}
