/*
 * Converts between bytes and Base64 text by collecting bits in an integer and cutting them into
 * groups of six or eight. Both directions are stateless, and the caller supplies the output
 * buffers.
 */
#include "access/HTUU.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

int HTUU_encode(const unsigned char* bytes, std::size_t count, char* output) {
    char* out = output;
    std::size_t i = 0;
    // Adding to `i` rather than subtracting from the unsigned `count` keeps the test right for
    // counts below 3. The bytes of "Man" form 0x4D616E, which is cut into 19, 22, 5 and 46:
    // "TWFu".
    for (; i + 3 <= count; i += 3) {
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    // Missing bytes count as zero bits: "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (const std::size_t left = count - i; left > 0) {
        const unsigned group = (bytes[i] << 16) | (left == 2 ? bytes[i + 1] << 8 : 0);
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    return static_cast<int>(out - output);
}

int HTUU_decode(const char* coded, unsigned char* output, int capacity) {
    if (!coded || !output || capacity <= 0) return 0;
    int written = 0;
    unsigned group = 0;
    int bits = 0;
    for (const char* p = coded; *p; ++p) {
        const int value = valueOf(*p);
        if (value < 0) break;
        // Old bits drop off the top of the unsigned value harmlessly, since at most 7 are still
        // waiting. For "TQ", 19 and 16 give 12 bits; the upper 8 are 77, "M", and the last 4 are
        // discarded.
        group = (group << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (written == capacity) return written;
            output[written++] = static_cast<unsigned char>((group >> bits) & 0xFF);
        }
    }
    return written;
}
