// Every byte value from 1 to 255 in order, with the given ones left out: the input
// that pins what an escaper does with each byte (a C string cannot hold 0).
#pragma once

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

}  // namespace testsupport
