/*
 * Passes requests on to the access library's allocators under the application's name; only zeroed
 * allocation works on the C library directly.
 */
#include "app/vl_memory.h"

#include <cstdlib>

char* vl_copy(const char* text, const char* operation) { return HTStrDup(text, kVlMemoryUnit, operation); }

char* vl_copy(const std::string& text, const char* operation) {
    return HTStrDup(text, kVlMemoryUnit, operation);
}

void* vl_malloc(std::size_t size, const char* operation) { return HTMalloc(size, kVlMemoryUnit, operation); }

void* vl_calloc(std::size_t count, std::size_t size, const char* operation) {
    // Dividing first detects a product too large for size_t without computing it; a zero size
    // skips the division.
    if (size && count > static_cast<std::size_t>(-1) / size) HTOutOfMemory(kVlMemoryUnit, operation);
    // Zero becomes 1 because calloc may return null for an empty request, which would read as
    // failure.
    void* p = std::calloc(count ? count : 1, size ? size : 1);
    if (!p) HTOutOfMemory(kVlMemoryUnit, operation);
    return p;
}

void* vl_realloc(void* old, std::size_t size, const char* operation) {
    return HTRealloc(old, size, kVlMemoryUnit, operation);
}
