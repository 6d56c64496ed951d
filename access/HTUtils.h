// Small helpers every unit of the access library shares.
#pragma once

#include <cstdlib>

// Reports that an allocation failed in `unit` (the source file's name) while
// running `operation`, then ends the program with status 1.
[[noreturn]] void HTOutOfMemory(const char* unit, const char* operation);

// malloc that never returns null: on failure it reports through HTOutOfMemory.
void* HTMalloc(std::size_t size, const char* unit, const char* operation);
void* HTRealloc(void* old, std::size_t size, const char* unit, const char* operation);
// A heap copy of `text` (null for null), freed by the caller with free().
char* HTStrDup(const char* text, const char* unit, const char* operation);
