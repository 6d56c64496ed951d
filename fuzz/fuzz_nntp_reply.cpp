// Feeds arbitrary news-server replies to the news client: the input after its
// first byte is everything the server says on a kept connection (a socket pair
// whose far end then closes), and the first byte picks the page asked for (the
// group list, a group with or without a range, an article, an article's
// source). A reconnection after the data ends is refused at once: the news host
// is a port of 127.0.0.1 that this program holds without listening. The From
// and header-name parsers get the same bytes.
#include "access/HTAccess.h"
#include "access/HTAnchor.h"
#include "access/HTFormat.h"
#include "access/HTNews.h"
#include "access/HText.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string refusingHost() {
    const int held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(held, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));  // `held` stays open, never listening
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string host = refusingHost();
    if (size == 0 || size > 200000) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    (void)HTNews_author(text.c_str());
    (void)HTNews_match(text.c_str(), "MESSAGE-ID:");

    static const char* const urls[] = {"news:*", "news:comp.foo", "news:comp.foo/100-200", "news:a@b",
                                       "news:a@b"};
    const int pick = data[0] % 5;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    const int buffer = 1 << 20;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t n = send(pair[1], text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    shutdown(pair[1], SHUT_WR);

    HTSetNewsHost(host.c_str());
    HTNews_adoptConnection(pair[0]);
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress(urls[pick]));
    HTLoadNews(urls[pick], anchor, HTAtom_for(pick == 4 ? "www/source" : "www/present"), nullptr);
    HTNews_adoptConnection(-1);
    close(pair[1]);
    if (vl_current_htext) {
        vl_htext_clear(vl_current_htext);
        vl_htext_free_record(vl_current_htext);
        vl_current_htext = nullptr;
    }
    return 0;
}
