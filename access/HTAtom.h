// Interned strings: two atoms name the same type or encoding exactly when their
// pointers are equal. Atoms are never freed.
#pragma once

struct HTAtom {
    HTAtom* next;  // next atom in the same hash bucket
    char* name;    // the interned text, never changed
};

// The atom for `string` (null and "" both give the atom "blargh"), made on first use.
HTAtom* HTAtom_for(const char* string);
// The atom if it was ever made, else null; never makes one.
HTAtom* HTAtom_exists(const char* string);

inline const char* HTAtom_name(const HTAtom* atom) { return atom ? atom->name : nullptr; }
