/*
 * Relinks the nodes behind a fixed header, so the pointer a caller holds stays valid until the
 * list is deleted. Adding and removing at the front touch only the header's link. No tail or
 * length is stored, so appending, counting and removing the last object walk the whole chain.
 */
#include "access/HTList.h"

#include "access/HTUtils.h"

#include <cstdlib>

static HTList* newNode(void* object, HTList* next, const char* operation) {
    auto* node = static_cast<HTList*>(HTMalloc(sizeof(HTList), "HTList.cpp", operation));
    node->object = object;
    node->next = next;
    return node;
}

HTList* HTList_new() { return newNode(nullptr, nullptr, "HTList_new"); }

void HTList_delete(HTList* me) {
    // The link is read before its node is freed; the header goes too.
    while (me) {
        HTList* next = me->next;
        std::free(me);
        me = next;
    }
}

void HTList_addObject(HTList* me, void* newObject) {
    if (me) me->next = newNode(newObject, me->next, "HTList_addObject");
}

void HTList_appendObject(HTList* me, void* newObject) {
    if (!me) return;
    // Starting at the header lets an empty list take its first node without a special case.
    HTList* last = me;
    while (last->next) last = last->next;
    last->next = newNode(newObject, nullptr, "HTList_addObject");
}

// Compares pointers and unlinks the first match only; later duplicates stay.
int HTList_removeObject(HTList* me, void* oldObject) {
    if (!me) return 0;
    for (HTList* previous = me; previous->next; previous = previous->next) {
        HTList* node = previous->next;
        if (node->object == oldObject) {
            previous->next = node->next;
            std::free(node);
            return 1;
        }
    }
    return 0;
}

void* HTList_removeHead(HTList* me) {
    if (!me || !me->next) return nullptr;
    HTList* node = me->next;
    void* object = node->object;
    me->next = node->next;
    std::free(node);
    return object;
}

void* HTList_removeTail(HTList* me) {
    if (!me || !me->next) return nullptr;
    // The check above makes the two-step look-ahead valid; with one object, the header itself
    // becomes the last node.
    HTList* previous = me;
    while (previous->next->next) previous = previous->next;
    HTList* last = previous->next;
    void* object = last->object;
    previous->next = nullptr;
    std::free(last);
    return object;
}

int HTList_count(HTList* me) {
    int count = 0;
    if (me)
        for (HTList* node = me->next; node; node = node->next) ++count;
    return count;
}

int HTList_indexOf(HTList* me, void* object) {
    if (!me) return -1;
    int position = 0;
    for (HTList* node = me->next; node; node = node->next, ++position)
        if (node->object == object) return position;
    return -1;
}

// Counts down: position 2 in A, B, C reaches 0 at C.
void* HTList_objectAt(HTList* me, int position) {
    if (!me || position < 0) return nullptr;
    for (HTList* node = me->next; node; node = node->next, --position)
        if (position == 0) return node->object;
    return nullptr;
}
