/*
 * Heap helpers in two families: the OrExit calls end the process when memory runs out, while the
 * OrReport calls print the caller's message, if there is one, and hand back null for the caller to
 * check. The blocks come from malloc or calloc, so they are released with free, as the string
 * store does with texts it adopts. Copying a null text gives null, which is not a failure.
 */
#include "htmlwidget/HTMLMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void HTMLFatal(const char* message) {
    std::fprintf(stderr, "%s", message);
    std::exit(1);
}

void HTMLReportAllocation(const char* message) {
    if (message) std::fprintf(stderr, "%s", message);
}

void* HTMLAllocOrExit(std::size_t size, const char* message) {
    // malloc(0) may return null, so a zero size asks for one byte and null can mean nothing but
    // failure.
    void* p = std::malloc(size ? size : 1);
    if (!p) HTMLFatal(message);
    return p;
}

void* HTMLZeroAllocOrExit(std::size_t count, std::size_t size, const char* message) {
    void* p = std::calloc(count ? count : 1, size ? size : 1);
    if (!p) HTMLFatal(message);
    return p;
}

char* HTMLCopyOrExit(const char* text, const char* message) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(HTMLAllocOrExit(n, message));
    std::memcpy(copy, text, n);
    return copy;
}

void* HTMLAllocOrReport(std::size_t size, const char* message) {
    void* p = std::malloc(size ? size : 1);
    if (!p) HTMLReportAllocation(message);
    return p;
}

void* HTMLZeroAllocOrReport(std::size_t count, std::size_t size, const char* message) {
    void* p = std::calloc(count ? count : 1, size ? size : 1);
    if (!p) HTMLReportAllocation(message);
    return p;
}

char* HTMLCopyRangeOrReport(const char* text, std::size_t n, const char* message) {
    char* copy = static_cast<char*>(HTMLAllocOrReport(n + 1, message));
    if (!copy) return nullptr;
    if (n) std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

char* HTMLCopyOrReport(const char* text, const char* message) {
    return text ? HTMLCopyRangeOrReport(text, std::strlen(text), message) : nullptr;
}

void HTMLStringStore::Free::operator()(char* p) const { std::free(p); }

// The store belongs to the layout's elements: running out of memory here ends
// the program as a failed element does.
char* HTMLStringStore::adopt(char* text) {
    if (!text) return nullptr;
    // The text has an owner before the container grows. Moving that owner leaves the characters
    // where they are, so the returned pointer stays good while the store keeps the text.
    std::unique_ptr<char, Free> owned(text);
    try {
        owned_.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        HTMLFatal("Cannot allocate space for copy of text element data\n");
    }
    return text;
}

bool HTMLSameString(const char* a, const char* b) {
    if (a == b) return true;
    return a && b && std::strcmp(a, b) == 0;
}
