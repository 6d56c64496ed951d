// Small helpers every unit of the access library shares.
#pragma once

#include <cstdlib>
#include <new>

// Reports that an allocation failed in `unit` (the source file's name) while
// running `operation`, then ends the program with status 1.
[[noreturn]] void HTOutOfMemory(const char* unit, const char* operation);

// malloc that never returns null: on failure it reports through HTOutOfMemory.
void* HTMalloc(std::size_t size, const char* unit, const char* operation);
void* HTRealloc(void* old, std::size_t size, const char* unit, const char* operation);
// A heap copy of `text` (null for null), freed by the caller with free().
char* HTStrDup(const char* text, const char* unit, const char* operation);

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
