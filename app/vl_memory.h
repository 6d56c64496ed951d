// Allocation and strings for the application: the access library's policy (a
// failed allocation is reported and ends the program) under the application's
// name. Every unit of app/ allocates through here; heap strings are owned by
// HTHeapString and taken into std::string by HTTakeString (access/HTUtils.h).
#pragma once

#include "access/HTUtils.h"

#include <cstddef>
#include <string>
#include <utility>

// The name failed allocations are reported under.
inline constexpr const char* kVlMemoryUnit = "Varlin";

// A heap copy of `text` (null for null), freed by the caller with free().
// `operation` names the caller in the report of a failed allocation.
char* vl_copy(const char* text, const char* operation);
char* vl_copy(const std::string& text, const char* operation);

// malloc, zeroed calloc and realloc that never return null.
void* vl_malloc(std::size_t size, const char* operation);
void* vl_calloc(std::size_t count, std::size_t size, const char* operation);
void* vl_realloc(void* old, std::size_t size, const char* operation);

// Runs `work`; a failed allocation inside it (std::bad_alloc from local
// std::string or std::vector work) is reported as the ones above are.
template <typename Work>
decltype(auto) vl_guard_allocation(const char* operation, Work&& work) {
    return HTGuardAllocation(kVlMemoryUnit, operation, std::forward<Work>(work));
}
