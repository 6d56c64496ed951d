/*
 * Stores copied name and value pairs in an HTList and finds them by a linear search from the head.
 */
#include "access/HTAssoc.h"

#include "access/HTString.h"
#include "access/HTUtils.h"

#include <cstdlib>

namespace {
constexpr const char* kUnit = "HTAssoc.cpp";
}

HTAssocList* HTAssocList_new() { return HTList_new(); }

void HTAssocList_delete(HTAssocList* alist) {
    if (!alist) return;
    // The pairs are freed first, because they can be reached only through the list.
    for (void* object : HTListObjects{alist}) {
        auto* assoc = static_cast<HTAssoc*>(object);
        std::free(assoc->name);
        std::free(assoc->value);
        std::free(assoc);
    }
    HTList_delete(alist);
}

void HTAssoc_add(HTAssocList* alist, const char* name, const char* value) {
    if (!alist) return;
    auto* assoc = static_cast<HTAssoc*>(HTMalloc(sizeof(HTAssoc), kUnit, "HTAssoc_add"));
    assoc->name = HTStrDup(name, kUnit, "HTAssoc_add");
    assoc->value = HTStrDup(value, kUnit, "HTAssoc_add");
    HTList_addObject(alist, assoc);
}

// The newest pair wins: after adding "realm" as "a" and then as "b", the result is "b". It is the
// stored string, not a copy, and dies with the list.
char* HTAssocList_lookup(HTAssocList* alist, const char* name) {
    if (!name) return nullptr;
    for (void* object : HTListObjects{alist}) {
        auto* assoc = static_cast<HTAssoc*>(object);
        if (assoc->name && HTStrCaseComp(assoc->name, name) == 0) return assoc->value;
    }
    return nullptr;
}
