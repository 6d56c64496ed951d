// Feeds arbitrary refusals to the access-authorisation client: the bytes after a
// 401 status line, part of them already read and the rest waiting on a socket,
// between requests for one page (the user answering every prompt). The same
// text also goes through the argument-list parser, the template matcher and the
// base64 decoder.
#include "access/HTAABrow.h"
#include "access/HTAAUtil.h"
#include "access/HTAlert.h"
#include "access/HTUU.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

class AnsweringBridge : public HTBridge {
public:
    int confirm(const char*) override { return ++questions % 2; }
    char* prompt(const char*) override { return strdup("user"); }
    char* prompt_password(const char*) override { return strdup("secret"); }
    int questions = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AnsweringBridge bridge;
    HTBridge_set(&bridge);
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The refusal: the first byte says how much was read with the status line.
    const std::size_t primed = size ? std::min<std::size_t>(data[0], size - 1) : 0;
    std::string head = size ? text.substr(1, primed) : std::string();
    const std::string rest = size ? text.substr(1 + primed) : std::string();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) {
        // Inputs are short: the whole rest fits the socket's buffer.
        [[maybe_unused]] const ssize_t written = write(ends[1], rest.data(), rest.size());
        close(ends[1]);
        HTAA_composeAuth("fuzz.example", 80, "a/b.html");
        HTAA_shouldRetryWithAuth(head.data(), static_cast<int>(head.size()), ends[0]);
        HTAA_takeReaderBytes(nullptr);
        HTAA_composeAuth("fuzz.example", 80, "a/b.html");
        HTAA_clearAuth();
        close(ends[0]);
    }

    HTAssocList_delete(HTAA_parseArgList(text.c_str()));
    const auto split = text.find('\n');
    if (split != std::string::npos)
        HTAA_templateMatch(text.substr(0, split).c_str(), text.substr(split + 1).c_str());
    std::vector<unsigned char> decoded(size + 1);
    HTUU_decode(text.c_str(), decoded.data(), static_cast<int>(decoded.size()));
    HTBridge_set(nullptr);
    return 0;
}
