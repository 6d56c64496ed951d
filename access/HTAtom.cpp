/*
 * Interns strings in a chained hash table, so that equal names share one record and can be
 * compared by pointer. Nothing here removes an atom, so the pointers stay valid.
 */
#include "access/HTAtom.h"

#include "access/HTUtils.h"

#include <cstring>

namespace {
constexpr int kBuckets = 101;
HTAtom* table[kBuckets];
bool initialised = false;

// Bytes are hashed unfolded, matching the case-sensitive strcmp in lookUp. "www" goes 18, 72, 32.
int bucketOf(const char* string) {
    unsigned hash = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(string); *p; ++p)
        hash = (hash * 3 + *p) % kBuckets;
    return static_cast<int>(hash);
}

HTAtom* lookUp(const char* string) {
    for (HTAtom* atom = table[bucketOf(string)]; atom; atom = atom->next)
        if (std::strcmp(atom->name, string) == 0) return atom;
    return nullptr;
}
}  // namespace

HTAtom* HTAtom_for(const char* string) {
    if (!string || !*string) string = "blargh";
    if (!initialised) {
        for (HTAtom*& head : table) head = nullptr;
        initialised = true;
    }
    if (HTAtom* found = lookUp(string)) return found;
    auto* atom = static_cast<HTAtom*>(HTMalloc(sizeof(HTAtom), "HTAtom.cpp", "HTAtom_for"));
    atom->name = HTStrDup(string, "HTAtom.cpp", "HTAtom_for");
    const int bucket = bucketOf(string);
    atom->next = table[bucket];
    table[bucket] = atom;
    return atom;
}

// Never creates an atom. A null or empty string asks for the same substitute name that HTAtom_for
// uses.
HTAtom* HTAtom_exists(const char* string) {
    if (!initialised) return nullptr;
    if (!string || !*string) string = "blargh";
    return lookUp(string);
}
