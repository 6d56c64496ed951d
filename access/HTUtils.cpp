#include "access/HTUtils.h"

#include <cstdio>
#include <cstring>

void HTOutOfMemory(const char* unit, const char* operation) {
    std::fprintf(stderr, "%s %s: out of memory.\nProgram aborted.\n", unit, operation);
    std::exit(1);
}

void* HTMalloc(std::size_t size, const char* unit, const char* operation) {
    void* p = std::malloc(size ? size : 1);
    if (!p) HTOutOfMemory(unit, operation);
    return p;
}

void* HTRealloc(void* old, std::size_t size, const char* unit, const char* operation) {
    void* p = std::realloc(old, size ? size : 1);
    if (!p) HTOutOfMemory(unit, operation);
    return p;
}

char* HTStrDup(const char* text, const char* unit, const char* operation) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(HTMalloc(n, unit, operation));
    std::memcpy(copy, text, n);
    return copy;
}
