/*
 * Compares strings without regard to case, replaces or extends heap strings through the caller's
 * pointer, and splits a line into fields. The comparisons treat null as an empty string. The field
 * splitter allocates nothing: it cuts up the caller's own text.
 */
#include "access/HTString.h"

#include "access/HTUtils.h"

#include <cstdlib>
#include <cstdint>
#include <cstring>

// Folds A-Z only, whatever the locale; bytes above 127 compare by value.
static int fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

int HTStrCaseComp(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        // A string that is a prefix of the other sorts first: "ab" against "ABC" gives -1.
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
        // Stops at the first terminator, so n may exceed both lengths.
        if (!ca || !cb) return ca - cb;
        if (const int diff = fold(ca) - fold(cb)) return diff;
    }
    return 0;
}

// Both may be handed a source that lies inside the destination itself
// (HTAnchor_setTitle(a, HTAnchor_title(a))): the source is copied before the old
// string is freed or moved.
char* HTSACopy(char** dest, const char* src) {
    char* copy = HTStrDup(src, "HTString.cpp", "HTSACopy");
    std::free(*dest);
    *dest = copy;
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
    // A source inside the destination is found again by its offset after the move.
    const auto from = reinterpret_cast<std::uintptr_t>(src);
    const auto start = reinterpret_cast<std::uintptr_t>(*dest);
    // With "abc" and a source at its "bc", offset 1 is kept and the result is "abcbc".
    const bool inside = from >= start && from <= start + have;
    const std::size_t offset = inside ? from - start : 0;
    *dest = static_cast<char*>(HTRealloc(*dest, have + add + 1, "HTString.cpp", "HTSACat"));
    std::memmove(*dest + have, inside ? *dest + offset : src, add);
    (*dest)[have + add] = '\0';
    return *dest;
}

// The cast keeps bytes above 127 from turning negative and counting as blanks. The terminator does
// count as one, hence the separate end tests in the loops.
static bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Returns null only at the end of the text; a quoted empty field gives an empty string. Successive
// calls on `say "a b"` return `say`, then `a b`. Backslashes stay in the field.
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
        // At the end of the text the cursor stays on the terminator, so the next call returns
        // null.
        if (*p) *p++ = '\0';
    }
    *cursor = p;
    return start;
}
