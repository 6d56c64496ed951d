// A doubly linked list of opaque data pointers with one remembered position,
// the cursor. Walks go through the list itself (first, forward, current), and a
// removal leaves the cursor on the removed entry's successor, so a loop can
// delete entries while it walks. The list never owns, copies or frees its data.
#pragma once

struct CursorListNode {
    void* data;            // the caller's datum, compared by identity
    CursorListNode* next;  // following node, null at the tail
    CursorListNode* prev;  // preceding node, null at the head
};

struct CursorList {
    CursorListNode* head;
    CursorListNode* tail;
    CursorListNode* current;  // node at the cursor, or null
    int count;
};

CursorList* CursorListNew();
void CursorListFree(CursorList* list);
int CursorListAppend(CursorList* list, void* data);  // 1, or 0 out of memory
void* CursorListFirst(CursorList* list);
void* CursorListLast(CursorList* list);
void* CursorListCurrent(CursorList* list);
void* CursorListForward(CursorList* list);
void* CursorListBack(CursorList* list);
int CursorListRemove(CursorList* list, void* data);  // 1 removed, 0 absent
int CursorListSeek(CursorList* list, void* data);    // 1 found, 0 absent
int CursorListLength(CursorList* list);
void* CursorListAt(CursorList* list, int index);
void CursorListError(const char* message);
