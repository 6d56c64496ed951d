/*
 * Gives the library its allocation, string-copy and wiping helpers. The allocating functions here
 * go through HTMalloc or HTRealloc, or use std::string, whose failures are left to
 * HTGuardAllocation.
 */
#include "access/HTUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void HTOutOfMemory(const char* unit, const char* operation) {
    std::fprintf(stderr, "%s %s: out of memory.\nProgram aborted.\n", unit, operation);
    std::exit(1);
}

void HTWipe(void* memory, std::size_t size) {
    if (memory && size) explicit_bzero(memory, size);
}

void HTWipeAndFree(char* text) {
    // Only the text up to the first NUL is wiped, and the length must be taken before the wipe
    // clears it.
    if (text) HTWipe(text, std::strlen(text));
    std::free(text);
}

void* HTMalloc(std::size_t size, const char* unit, const char* operation) {
    // malloc(0) may return null, which would look like a failure, so one byte is requested
    // instead.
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

char* HTStrDup(const std::string& text, const char* unit, const char* operation) {
    char* copy = static_cast<char*>(HTMalloc(text.size() + 1, unit, operation));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string HTTakeString(char* heap, const char* ifNull) {
    // The owner frees the heap string after the result is copied, and also if that copy throws.
    const HTHeapString owner(heap);
    return owner.str(ifNull);
}

std::string HTSprintf(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list again;
    // The measuring pass uses up `args`, so the writing pass needs its own copy.
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    // The extra 1 is for the NUL, which lands on the string's own terminator. For "%d" with 42 the
    // size is 2 and the limit 3. A formatting error gives a negative size and an empty string.
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    va_end(again);
    return text;
}
