// Feeds arbitrary text to the URL functions and the anchor registry. The first
// byte picks the parts wanted from HTParse; the rest is a name and, after the
// first line feed, the base it is resolved against.
#include "access/HTAnchor.h"
#include "access/HTParse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string take(char* heap) {
    if (!heap) std::abort();
    std::string copy(heap);
    std::free(heap);
    return copy;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int wanted = data[0] & 31;
    // C strings: everything after an embedded zero byte is out of reach anyway.
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    input.resize(std::strlen(input.c_str()));
    const std::size_t newline = input.find('\n');
    const std::string name = input.substr(0, newline);
    const std::string base = newline == std::string::npos ? std::string() : input.substr(newline + 1);

    take(HTParse(name.c_str(), base.c_str(), wanted));
    const std::string absolute = take(HTParse(name.c_str(), base.c_str(), PARSE_ALL));
    take(HTParse(absolute.c_str(), "", PARSE_ALL));
    take(HTRelative(absolute.c_str(), base.c_str()));
    take(HTRelative(name.c_str(), base.c_str()));

    std::string simplified = input;
    HTSimplify(simplified.data());
    check(std::strlen(simplified.c_str()) <= input.size());

    std::string scanned = input;
    HTParts parts;
    HTScanURL(scanned.data(), &parts);

    const std::string escaped = take(HTEscape(input.c_str()));
    std::string roundTrip = escaped;
    check(HTUnEscape(roundTrip.data()) == roundTrip.data());
    check(std::strcmp(roundTrip.c_str(), input.c_str()) == 0);

    std::string unescaped = input;
    HTUnEscape(unescaped.data());
    check(std::strlen(unescaped.c_str()) <= input.size());

    std::string stripped = input;
    char* start = HTStrip(stripped.data());
    check(start >= stripped.data() && start <= stripped.data() + input.size());

    // Register the name, link a child of it to the base, then take it all away
    // again so that the registry does not grow from one input to the next.
    HTAnchor* anchor = HTAnchor_findAddress(name.c_str());
    HTParentAnchor* parent = HTAnchor_parent(anchor);
    HTAnchor_findChildAndLink(parent, base.c_str(), base.c_str(), nullptr);
    take(HTAnchor_address(anchor));
    if (!HTAnchor_delete(parent)) check(HTAnchor_delete(parent));
    return 0;
}
