// Allocation and heap strings: the one policy of the access library, shared
// by every unit above it. A failed allocation is reported and ends the program.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

// Reports that an allocation failed in `unit` (the source file's name) while
// running `operation`, then ends the program with status 1.
[[noreturn]] void HTOutOfMemory(const char* unit, const char* operation);

// malloc that never returns null: on failure it reports through HTOutOfMemory.
void* HTMalloc(std::size_t size, const char* unit, const char* operation);
void* HTRealloc(void* old, std::size_t size, const char* unit, const char* operation);
// A heap copy of `text` (null for null), freed by the caller with free().
char* HTStrDup(const char* text, const char* unit, const char* operation);
char* HTStrDup(const std::string& text, const char* unit, const char* operation);

// Frees a heap string after copying it; `ifNull` stands for a null one.
std::string HTTakeString(char* heap, const char* ifNull = "");

// printf into a string of any length.
[[gnu::format(printf, 1, 2)]] std::string HTSprintf(const char* pattern, ...);

// A-Z folded to a-z; every other byte as it is.
inline char HTFoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `text` begins with `prefix`.
inline bool HTStartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Owns one malloc'd string (or null) and frees it when it goes.
class HTHeapString {
public:
    HTHeapString() = default;
    explicit HTHeapString(char* text) : text_(text) {}
    ~HTHeapString() { std::free(text_); }
    HTHeapString(HTHeapString&& other) noexcept : text_(other.release()) {}
    HTHeapString& operator=(HTHeapString&& other) noexcept {
        reset(other.release());
        return *this;
    }
    HTHeapString(const HTHeapString&) = delete;
    HTHeapString& operator=(const HTHeapString&) = delete;

    char* get() const { return text_; }
    // The text, or `ifNull` for null.
    const char* c_str(const char* ifNull = "") const { return text_ ? text_ : ifNull; }
    std::string str(const char* ifNull = "") const { return c_str(ifNull); }
    explicit operator bool() const { return text_ != nullptr; }
    // Hands the string over to the caller, who frees it.
    char* release() { return std::exchange(text_, nullptr); }
    void reset(char* text = nullptr) {
        if (text != text_) std::free(text_);
        text_ = text;
    }

private:
    char* text_ = nullptr;
};

// Overwrites `size` bytes with zeros in a way the compiler cannot drop, so no
// secret (a password, encoded credentials) stays behind in memory given back.
void HTWipe(void* memory, std::size_t size);
// Wipes a heap string's text, then frees it (null is fine).
void HTWipeAndFree(char* text);

// An allocator that wipes every block before giving it back: a string built
// with it leaves no copy of its text behind when it grows or goes away.
template <typename T>
struct HTWipingAllocator {
    using value_type = T;
    HTWipingAllocator() = default;
    template <typename U>
    HTWipingAllocator(const HTWipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        HTWipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const HTWipingAllocator<U>&) const noexcept {
        return true;
    }
};

// Text that holds a secret for a moment: its heap storage is wiped whenever it
// is given up. A text short enough for the string's own small buffer never
// reaches the heap; put secrets only into strings that have grown past it.
using HTSecretString = std::basic_string<char, std::char_traits<char>, HTWipingAllocator<char>>;

// Runs `work` and turns a failed allocation inside it (std::bad_alloc from a
// std::string or std::vector used for local work) into the same report.
template <typename Work>
decltype(auto) HTGuardAllocation(const char* unit, const char* operation, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        HTOutOfMemory(unit, operation);
    }
}
