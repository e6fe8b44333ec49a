/*
 * Keeps the list between two sentinels: adding links a node right after the head and removing
 * unlinks it in constant time, with no null checks because the sentinels are always there.
 */
#include "engine/core/handle_list.h"

int HandleListInit(HandleListNode* head, HandleListNode* tail) {
    *head = HandleListNode{-1, nullptr, nullptr, tail};
    *tail = HandleListNode{-1, nullptr, head, nullptr};
    return 0;
}

int HandleListAdd(HandleListNode* head, HandleListNode* node, int handle, void* record) {
    node->handle = handle;
    node->record = record;
    node->prev = head;
    node->next = head->next;
    head->next->prev = node;
    head->next = node;
    return 0;
}

int HandleListRemove(HandleListNode* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    return 0;
}
