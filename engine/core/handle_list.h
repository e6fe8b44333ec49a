// An intrusive doubly linked list of engine handles between two caller-owned sentinel
// nodes; the owners embed one node in each listed record.
#pragma once

struct HandleListNode {
    int handle;  // -1 in the sentinels
    void* record;
    HandleListNode* prev;
    HandleListNode* next;
};

// head {-1, null, null, tail}, tail {-1, null, head, null}. 0.
int HandleListInit(HandleListNode* head, HandleListNode* tail);
// Fills the node and links it right behind the head: the newest node comes first. 0.
int HandleListAdd(HandleListNode* head, HandleListNode* node, int handle, void* record);
// Links the node's neighbours to each other; the node's own links stay as they were. 0.
int HandleListRemove(HandleListNode* node);
