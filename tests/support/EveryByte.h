// Every byte value from 1 to 255 in order, with the given ones left out: the input
// that pins what an escaper does with each byte (a C string cannot hold 0).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string everyByteBut(std::string_view leftOut = {}) {
    std::string bytes;
    for (int value = 1; value < 256; ++value) {
        const char c = static_cast<char>(value);
        if (leftOut.find(c) == std::string_view::npos) bytes += c;
    }
    return bytes;
}

// What `escape` makes of each byte value from `first` on, given alone, for the
// bytes it does not copy as they are.
template <class Escape>
std::map<char, std::string> changedBytes(Escape escape, int first = 0) {
    std::map<char, std::string> changed;
    for (int value = first; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        if (std::string out = escape(byte); out != byte) changed[byte[0]] = out;
    }
    return changed;
}

}  // namespace testsupport
