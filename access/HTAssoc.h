// Association lists: name and value pairs kept in an HTList, newest first.
// Names compare without regard to letter case, and whole: "realm" is not "realmx".
#pragma once

#include "access/HTList.h"

struct HTAssoc {
    char* name;   // owned copy
    char* value;  // owned copy
};

using HTAssocList = HTList;

HTAssocList* HTAssocList_new();
// Releases every pair with its name and value, and the list itself.
void HTAssocList_delete(HTAssocList* alist);
// Adds copies of `name` and `value` at the head; nothing with a null list.
void HTAssoc_add(HTAssocList* alist, const char* name, const char* value);
// The value of the first pair called `name`, or null.
char* HTAssocList_lookup(HTAssocList* alist, const char* name);
