// A singly linked list of untyped object pointers reached through a header node.
// The list owns its nodes, never its objects. Position 0 is the node right after
// the header. Every operation tolerates a null list.
#pragma once

struct HTList {
    void* object;  // the element; null in the header node
    HTList* next;  // the following node; null at the end
};

HTList* HTList_new();
void HTList_delete(HTList* me);
void HTList_addObject(HTList* me, void* newObject);     // at position 0
void HTList_appendObject(HTList* me, void* newObject);  // at the end
int HTList_removeObject(HTList* me, void* oldObject);   // 1 removed, 0 absent
void* HTList_removeHead(HTList* me);                    // object at position 0
void* HTList_removeTail(HTList* me);                    // object at the end
int HTList_count(HTList* me);
int HTList_indexOf(HTList* me, void* object);  // -1 when absent
void* HTList_objectAt(HTList* me, int position);

inline bool HTList_isEmpty(HTList* me) { return !me || !me->next; }

// Walks the objects of a list: for (void* o : HTListObjects(list)) ...
struct HTListObjects {
    HTList* list;
    struct iterator {
        HTList* node;
        void* operator*() const { return node->object; }
        iterator& operator++() {
            node = node->next;
            return *this;
        }
        bool operator!=(const iterator& other) const { return node != other.node; }
    };
    iterator begin() const { return {list ? list->next : nullptr}; }
    iterator end() const { return {nullptr}; }
};
