#include "htmlwidget/core/CursorList.h"

#include "htmlwidget/core/HTMLMemory.h"

#include <cstdio>
#include <cstdlib>

CursorList* CursorListNew() {
    // The list's failures are reported through its own error call.
    auto* list = static_cast<CursorList*>(HTMLAllocOrReport(sizeof(CursorList), nullptr));
    if (!list) {
        CursorListError("Out of Memory\n");
        return nullptr;
    }
    *list = CursorList{nullptr, nullptr, nullptr, 0};
    return list;
}

void CursorListFree(CursorList* list) {
    if (!list) return;
    CursorListNode* node = list->head;
    while (node) {
        CursorListNode* next = node->next;
        std::free(node);
        node = next;
    }
    std::free(list);
}

int CursorListAppend(CursorList* list, void* data) {
    if (!list) return 0;
    auto* node = static_cast<CursorListNode*>(HTMLAllocOrReport(sizeof(CursorListNode), nullptr));
    if (!node) {
        CursorListError("Out of Memory\n");
        return 0;
    }
    *node = CursorListNode{data, nullptr, list->tail};
    if (list->head)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    list->current = node;
    list->count++;
    return 1;
}

void* CursorListFirst(CursorList* list) {
    if (!list) return nullptr;
    list->current = list->head;
    return list->head ? list->head->data : nullptr;
}

void* CursorListLast(CursorList* list) {
    if (!list) return nullptr;
    list->current = list->tail;
    return list->tail ? list->tail->data : nullptr;
}

void* CursorListCurrent(CursorList* list) {
    if (!list || !list->current) return nullptr;
    return list->current->data;
}

void* CursorListForward(CursorList* list) {
    if (!list || !list->current) return nullptr;
    list->current = list->current->next;
    return list->current ? list->current->data : nullptr;
}

void* CursorListBack(CursorList* list) {
    if (!list || !list->current) return nullptr;
    list->current = list->current->prev;
    return list->current ? list->current->data : nullptr;
}

// The first node from the head holding `data`; the cursor is left on it, or on
// nothing when the datum is absent.
static CursorListNode* CursorListFind(CursorList* list, void* data) {
    CursorListNode* node = list->head;
    while (node && node->data != data) node = node->next;
    list->current = node;
    return node;
}

int CursorListRemove(CursorList* list, void* data) {
    if (!list) return 0;
    CursorListNode* node = CursorListFind(list, data);
    if (!node) return 0;
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    list->current = node->next;
    std::free(node);
    list->count--;
    return 1;
}

int CursorListSeek(CursorList* list, void* data) {
    if (!list) return 0;
    return CursorListFind(list, data) ? 1 : 0;
}

int CursorListLength(CursorList* list) { return list ? list->count : 0; }

void* CursorListAt(CursorList* list, int index) {
    void* data = CursorListFirst(list);
    for (int i = 0; i < index; ++i) {
        if (!data) return nullptr;
        data = CursorListForward(list);
    }
    return data;
}

void CursorListError(const char* message) { std::fprintf(stderr, "%s", message); }
