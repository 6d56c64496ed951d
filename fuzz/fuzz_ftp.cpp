// Feeds arbitrary server text to the FTP client's two readers: the first byte
// chooses between the reply reader (the rest is one control connection's bytes,
// read reply after reply) and the listing (the rest is a LIST reply, every line
// of it made into an entry of the page for a directory path that the second
// byte picks). Each piece of the page must keep the shape the widget reads.
#include "access/HTFTP.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void replies(std::string_view bytes) {
    HTFTPReplyReader reader;
    for (const char c : bytes) {
        if (c == '\r') continue;  // the input buffer drops carriage returns
        if (reader.put(static_cast<unsigned char>(c))) {
            check(reader.line().size() <= HTFTPLineLength);
            check(reader.code() >= 0);
            reader.reset();
        }
    }
}

// An entry is one anchor whose link cannot end early and whose text has no mark-up.
void checkEntry(const std::string& entry) {
    if (entry.empty()) return;
    const std::string open = "<DD><A HREF=\"";
    check(entry.compare(0, open.size(), open) == 0);
    const std::size_t hrefEnd = entry.find("\"> ", open.size());
    check(hrefEnd != std::string::npos);
    const std::string href = entry.substr(open.size(), hrefEnd - open.size());
    check(href.find_first_of("\"<>") == std::string::npos);
    const std::string close = "</A>\n";
    check(entry.size() >= close.size() &&
          entry.compare(entry.size() - close.size(), close.size(), close) == 0);
    const std::size_t image = entry.find("\"> ", hrefEnd + 3);
    check(image != std::string::npos);
    const std::string text = entry.substr(image + 3, entry.size() - close.size() - image - 3);
    check(text.find_first_of("<>") == std::string::npos);
}

void listing(std::string_view bytes, std::string_view path) {
    const std::string head = HTFTP_listingHead(path);
    check(head.compare(0, 18, "<H1>FTP Directory ") == 0 && head.find('<', 18) == head.size() - 11);
    const std::string parent = HTFTP_parentOf(path);
    check(parent.empty() || parent[0] == '/');
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        checkEntry(HTFTP_listingEntry(bytes.substr(start, end - start), path));
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    static const char* const paths[] = {"/", "/pub", "/pub/", "/a%20b/c d", "//", "/x/../y"};
    if (data[0] & 1)
        replies(bytes);
    else
        listing(bytes, paths[data[1] % 6]);
    return 0;
}
