/*
 * Wraps malloc and calloc in two families, one that ends the program on failure and one that
 * returns null, and builds the layout's string store on the first policy. The store carves its
 * strings through reserve, which copy calls, and repeated and adopt go through copy. The note
 * functions append to side vectors, and later lookups depend on that order. A string never moves
 * once placed, so pointers handed out stay good while the store grows.
 */
#include "htmlwidget/core/HTMLMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void HTMLFatal(const char* message) {
    // The message goes straight to %s, so it must not be null here, unlike in
    // HTMLReportAllocation.
    std::fprintf(stderr, "%s", message);
    std::exit(1);
}

void HTMLReportAllocation(const char* message) {
    if (message) std::fprintf(stderr, "%s", message);
}

void* HTMLAllocOrExit(std::size_t size, const char* message) {
    // malloc(0) may return null without any shortage, so an empty request asks for one byte and
    // null means failure alone.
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

namespace {

constexpr std::size_t kStringBlockSize = std::size_t{1} << 18;

}  // namespace

// The store belongs to the layout's elements: running out of memory here ends
// the program as a failed element does.
char* HTMLStringStore::reserve(std::size_t n) {
    const std::size_t needed = n + 1;
    if (needed > left_) {
        // A string of more than a quarter block gets a block of its own, and
        // the room left in the current one stays for the next strings.
        const bool own = needed > kStringBlockSize / 4;
        // The limit is 65536 bytes with the terminator: 65535 characters still start a shared
        // block, 65536 get their own. This is reached only when the string does not fit, so a long
        // one that fits goes into the current block.
        const std::size_t size = own ? needed : kStringBlockSize;
        char* block = static_cast<char*>(std::malloc(size));
        if (!block) HTMLFatal("Cannot allocate space for copy of text element data\n");
        try {
            // Growing the vector can throw before a unique_ptr owns the block, so the handler
            // still has to free the raw pointer.
            blocks_.emplace_back(block);
        } catch (const std::bad_alloc&) {
            std::free(block);
            HTMLFatal("Cannot allocate space for copy of text element data\n");
        }
        bytes_ += size;
        if (own) return block;
        // What was left of the former block is given up, at most 65535 bytes, though its strings
        // stay held.
        at_ = block;
        left_ = size;
    }
    char* p = at_;
    at_ += needed;
    left_ -= needed;
    return p;
}

char* HTMLStringStore::copy(const char* text, std::size_t n) {
    char* p = reserve(n);
    if (n) std::memcpy(p, text, n);
    p[n] = '\0';
    return p;
}

char* HTMLStringStore::repeated(const char* text) {
    for (char* held : repeated_)
        if (std::strcmp(held, text) == 0) return held;
    char* p = copy(text, std::strlen(text));
    // The cap bounds the linear search above to 32 comparisons; texts already held are still found
    // once it is reached.
    if (repeated_.size() < kMostRepeated) {
        try {
            repeated_.push_back(p);
        } catch (const std::bad_alloc&) {
            HTMLFatal("Cannot allocate space for copy of text element data\n");
        }
    }
    return p;
}

char* HTMLStringStore::adopt(char* text) {
    if (!text) return nullptr;
    char* p = copy(text, std::strlen(text));
    std::free(text);
    return p;
}

std::uint32_t HTMLStringStore::noteAnchor(const char* mark_text, const char* href, const char* name) {
    if (!mark_text) return 0;
    try {
        // The size is read before the anchor is pushed, so it is the place that anchor is about to
        // take. If the third anchor is the first with a NAME, it is stored with place 2 and gets
        // number 1.
        if (name) anchor_names_.push_back(AnchorName{anchors_.size(), name});
        anchors_.push_back(Anchor{mark_text, href});
    } catch (const std::bad_alloc&) {
        HTMLFatal("Cannot allocate space for copy of text element data\n");
    }
    // Elements keep the number in 24 bits. A NAME past that limit is still recorded, so anchorName
    // finds it.
    return name && anchor_names_.size() <= kMostElementNames
               ? static_cast<std::uint32_t>(anchor_names_.size())
               : 0;
}

int HTMLStringStore::noteImageMark(const char* name, FormRecord* form) {
    try {
        image_marks_.push_back(ImageMark{name, form});
    } catch (const std::bad_alloc&) {
        HTMLFatal("Cannot allocate space for copy of image element data\n");
    }
    return static_cast<int>(image_marks_.size());
}

const char* HTMLStringStore::anchorName(std::size_t i) const {
    // The binary search relies on noteAnchor having appended the places in rising order; i counts
    // from 0, unlike the NAME numbers.
    const auto at =
        std::lower_bound(anchor_names_.begin(), anchor_names_.end(), i,
                         [](const AnchorName& n, std::size_t anchor) { return n.anchor < anchor; });
    return at != anchor_names_.end() && at->anchor == i ? at->name : nullptr;
}

void HTMLStringStore::noteTable(LayoutElement* element, LayoutTable* table) {
    try {
        tables_.push_back(PlacedTable{element, table});
    } catch (const std::bad_alloc&) {
        // Only the next layout's reuse of the table is lost.
    }
}

bool HTMLSameString(const char* a, const char* b) {
    // Also makes two nulls equal; a single null differs from any string.
    if (a == b) return true;
    return a && b && std::strcmp(a, b) == 0;
}
