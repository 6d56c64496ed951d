#include "access/HTString.h"

#include "access/HTUtils.h"

#include <cstdlib>
#include <cstring>

static int fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

int HTStrCaseComp(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        if (!ca || !cb) return ca ? 1 : (cb ? -1 : 0);
        if (const int diff = fold(ca) - fold(cb)) return diff;
    }
}

int HTStrNCaseComp(const char* a, const char* b, int n) {
    if (!a) a = "";
    if (!b) b = "";
    for (int i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (!ca || !cb) return ca - cb;
        if (const int diff = fold(ca) - fold(cb)) return diff;
    }
    return 0;
}

char* HTSACopy(char** dest, const char* src) {
    std::free(*dest);
    *dest = HTStrDup(src, "HTString.cpp", "HTSACopy");
    return *dest;
}

char* HTSACat(char** dest, const char* src) {
    if (!src || !*src) return *dest;
    if (!*dest) {
        *dest = HTStrDup(src, "HTString.cpp", "HTSACat");
        return *dest;
    }
    const std::size_t have = std::strlen(*dest);
    const std::size_t add = std::strlen(src);
    *dest = static_cast<char*>(HTRealloc(*dest, have + add + 1, "HTString.cpp", "HTSACat"));
    std::memcpy(*dest + have, src, add + 1);
    return *dest;
}

static bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

char* HTNextField(char** cursor) {
    char* p = *cursor;
    while (*p && isBlank(*p)) ++p;
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char* start;
    if (*p == '"') {
        start = ++p;
        for (; *p && *p != '"'; ++p)
            if (*p == '\\' && p[1]) ++p;  // the escaped character belongs to the field
        if (*p) *p++ = '\0';
    } else {
        start = p;
        while (*p && !isBlank(*p)) ++p;
        if (*p) *p++ = '\0';
    }
    *cursor = p;
    return start;
}
