// The remote-control server's request handling: any bytes as what a client
// sends, in pieces of a size the first byte picks. Every line must get a reply
// from the protocol's table, and a client's registrations must end with it.
#include "access/HTFormat.h"
#include "access/HTList.h"
#include "app/cci/vl_cci.h"
#include "app/cci/vl_cciout.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class AcceptingBrowser : public VlCCIBrowser {
public:
    int vl_load_url(const char*) override { return 1; }
    bool vl_window_open_link(const char* url) override { return url[0] != 'x'; }
};

const std::set<int> kCodes = {200, 210, 211, 212, 213, 214, 215, 216, 217, 401, 402, 501};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Every complete reply line must carry a code of the table.
void checkReplies(std::string& got) {
    for (std::size_t at; (at = got.find("\r\n")) != std::string::npos;) {
        const std::string line = got.substr(0, at);
        got.erase(0, at + 2);
        check(line.size() >= 4 && line[3] == ' ');
        check(kCodes.count(std::atoi(line.substr(0, 3).c_str())) == 1);
        check(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
    }
}

void receive(int fd, std::string& got) {
    char chunk[65536];
    for (long n; (n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
        got.append(chunk, static_cast<std::size_t>(n));
    checkReplies(got);
}

int cciConversions() {
    int count = 0;
    for (void* object : HTListObjects{HTConversions})
        if (static_cast<HTPresentation*>(object)->converter == CCIPresent) ++count;
    return count;
}

// The request parser alone, line by line.
void parseLines(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t at = text.find("\r\n", start);
        if (at == std::string::npos) at = text.size();
        const std::string line = text.substr(start, at - start) + "\r\n";
        const vl_cci_request request = vl_cci_parse_request(line.c_str());
        // A GET is answered once it has been carried out; everything else has its reply.
        if (request.kind == vl_cci_request::get)
            check(!request.url.empty() && request.code == 0);
        else
            check(kCodes.count(request.code) == 1 && !request.text.empty());
        if (request.kind == vl_cci_request::send_output || request.kind == vl_cci_request::send_output_stop)
            check(!request.type.empty());
        start = at + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AcceptingBrowser browser;
    vl_cci_set_browser(&browser);
    vl_cci_write_timeout_ms = 20;
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 8 == 0 ? size : 1 + data[0] % 61;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    parseLines(text);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    vl_cci_connection* connection = vl_cci_connection_fd_wrap(pair[0]);
    vl_cci_add_connection(connection);
    std::string got;
    auto serveAll = [&] {
        while (vl_cci_connection_count() > 0 && vl_cci_has_input(connection)) {
            vl_cci_input_callback(connection);
            receive(pair[1], got);
        }
    };
    for (std::size_t at = 0; at < text.size();) {
        const long n =
            send(pair[1], text.data() + at, std::min(piece, text.size() - at), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) at += static_cast<std::size_t>(n);
        if (n <= 0 && errno != EAGAIN) break;
        serveAll();
    }
    shutdown(pair[1], SHUT_WR);
    serveAll();
    check(vl_cci_connection_count() == 0);  // the end of the input ended the connection
    check(vl_cci_output_count() == 0 && vl_cci_anchor_client_count() == 0);
    check(cciConversions() == 0);
    close(pair[1]);
    return 0;
}
