/*
 * Tests a doubly linked list whose head and tail sentinels belong to the caller; each node carries
 * a handle and a record pointer. Walk checks both link directions at every step, so each walk also
 * proves the back links stay consistent.
 */
#include "engine/core/handle_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects the handles between the sentinels, not counting head or tail.
std::vector<int> Walk(const HandleListNode& head, const HandleListNode& tail) {
    std::vector<int> handles;
    const HandleListNode* previous = &head;
    for (const HandleListNode* n = head.next; n != &tail; n = n->next) {
        EXPECT_EQ(n->prev, previous);  // the back links agree with the forward walk
        handles.push_back(n->handle);
        previous = n;
    }
    EXPECT_EQ(tail.prev, previous);
    return handles;
}

// Each node is added right after head, so the newest comes first. Removing a node relinks its
// neighbours but leaves the node's own pointers alone, which lets the same node, b here, be added
// again.
TEST(HandleList, NewestFirstAndRemoval) {
    HandleListNode head, tail, a, b, c;
    ASSERT_EQ(HandleListInit(&head, &tail), 0);
    EXPECT_EQ(head.handle, -1);
    EXPECT_EQ(head.prev, nullptr);
    EXPECT_EQ(tail.next, nullptr);
    EXPECT_TRUE(Walk(head, tail).empty());

    int recordA = 0;
    HandleListAdd(&head, &a, 10, &recordA);
    HandleListAdd(&head, &b, 20, nullptr);
    EXPECT_EQ(Walk(head, tail), (std::vector<int>{20, 10}));
    EXPECT_EQ(a.record, &recordA);

    HandleListRemove(&b);
    EXPECT_EQ(Walk(head, tail), (std::vector<int>{10}));
    EXPECT_EQ(b.next, &a);  // the removed node's own links stay

    HandleListAdd(&head, &c, 30, nullptr);
    HandleListAdd(&head, &b, 20, nullptr);
    HandleListRemove(&c);
    EXPECT_EQ(Walk(head, tail), (std::vector<int>{20, 10}));
    HandleListRemove(&a);
    HandleListRemove(&b);
    EXPECT_TRUE(Walk(head, tail).empty());
}

}  // namespace
