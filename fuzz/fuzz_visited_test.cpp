// The widget's visited test against resolving in full: any bytes as a base URL
// and an href (split at the first newline). Whatever the two are, the answer
// must be the one vl_url_visited gives for the href made absolute against the
// base, with that URL visited and without it.
#include "app/history/vl_global_history.h"
#include "app/vl_url.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int visitedInFull(const char* href, const char* base) {
    char* url = vl_url_canonical(href, base);
    const int visited = vl_url_visited(url);
    std::free(url);
    return visited;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string::npos) return 0;
    // The strings end at their first NUL, as the widget's would.
    const std::string base = input.substr(0, newline).c_str();
    const std::string href = input.substr(newline + 1).c_str();

    if (vl_url_visited_from(href.c_str(), base.c_str()) != visitedInFull(href.c_str(), base.c_str()))
        std::abort();
    char* url = vl_url_canonical(href.c_str(), base.c_str());
    vl_history_mark_visited(url);
    std::free(url);
    if (vl_url_visited_from(href.c_str(), base.c_str()) != 1) std::abort();
    // A neighbour of the href that the history does not hold.
    const std::string other = href + "z";
    if (vl_url_visited_from(other.c_str(), base.c_str()) != visitedInFull(other.c_str(), base.c_str()))
        std::abort();
    vl_history_clear_table();
    return 0;
}
