/*
 * Tests a recursive lock for engine calls built from a critical section, an owner thread id, a
 * recursion count and a queue of waiter events. The tests read gEngineCallLock directly to see how
 * many threads are waiting. This lets them order threads without relying on timing: a helper
 * thread starts, the main thread spins until the helper shows as queued, and only then releases.
 * Each test ends by destroying the lock, and the next lock call is expected to create it again.
 */
#include "engine/core/call_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Reads waiterCount inside the lock's own critical section, so the read cannot race with threads
// joining or leaving the queue. In these tests it is always called after the main thread has taken
// the lock, so the section already exists.
int WaiterCount() {
    EnterCriticalSection(&gEngineCallLock.section);
    int count = gEngineCallLock.waiterCount;
    LeaveCriticalSection(&gEngineCallLock.section);
    return count;
}

// Spins and yields until at least `count` threads are blocked in LockEngineCall. The tests use it
// to be sure a helper is queued before they release the lock.
void WaitForWaiters(int count) {
    while (WaiterCount() < count)
        std::this_thread::yield();
}

class EngineCallLockTest : public ::testing::Test {
protected:
    // Destroying the lock after every test means each test's first LockEngineCall builds a fresh
    // lock.
    void TearDown() override { DestroyEngineCallLock(); }
};

// Three nested locks need three unlocks. After two unlocks the queued helper must still be blocked
// and ownership must be unchanged; only the third unlock hands the lock over. Once the helper
// finishes, the owner reads 0xFFFFFFFF, the value these tests expect from an unowned lock.
TEST_F(EngineCallLockTest, OwnerNeedsOneReleasePerLock) {
    LockEngineCall();
    LockEngineCall();
    LockEngineCall();
    EXPECT_EQ(GetEngineCallLockOwner(), GetCurrentThreadId());

    bool otherGotIt = false;
    std::thread other([&] {
        LockEngineCall();
        otherGotIt = true;
        UnlockEngineCall();
    });
    WaitForWaiters(1);
    UnlockEngineCall();
    UnlockEngineCall();
    EXPECT_FALSE(otherGotIt);
    EXPECT_EQ(GetEngineCallLockOwner(), GetCurrentThreadId());
    UnlockEngineCall();
    other.join();
    EXPECT_TRUE(otherGotIt);
    EXPECT_EQ(GetEngineCallLockOwner(), 0xFFFFFFFFu);
}

// Three helpers are queued one at a time, each after the previous one is seen waiting, so they
// arrive in the order 0, 1, 2. Releasing the main thread's hold must let them in in that same
// order, which shows the lock goes to the oldest waiter rather than to whichever thread wakes
// first.
TEST_F(EngineCallLockTest, WaitersAreServedInArrivalOrder) {
    LockEngineCall();
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            LockEngineCall();
            {
                std::lock_guard guard(orderMutex);
                order.push_back(i);
            }
            UnlockEngineCall();
        });
        WaitForWaiters(i + 1);  // each one is queued before the next starts
    }
    UnlockEngineCall();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// After unlocking with one waiter queued, the main thread at once asks for the lock again. The
// queued waiter must still get the lock first, so the recorded order is 1 then 2.
TEST_F(EngineCallLockTest, NewcomerDoesNotBargePastQueue) {
    LockEngineCall();
    std::mutex orderMutex;
    std::vector<int> order;
    auto taker = [&](int id) {
        LockEngineCall();
        {
            std::lock_guard guard(orderMutex);
            order.push_back(id);
        }
        UnlockEngineCall();
    };
    std::thread first(taker, 1);
    WaitForWaiters(1);
    UnlockEngineCall();
    // Whether the waiter has woken yet or not, the main thread now queues behind it.
    taker(2);
    first.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Destroying the lock resets created to 0 and clears the first queue slot's event. The next
// LockEngineCall must build the lock again, setting created back to 1, and give it to the caller.
TEST_F(EngineCallLockTest, DestroyedLockIsCreatedAgainOnNextUse) {
    LockEngineCall();
    UnlockEngineCall();
    DestroyEngineCallLock();
    EXPECT_EQ(gEngineCallLock.created, 0);
    EXPECT_EQ(gEngineCallLock.queue[0].event, nullptr);
    LockEngineCall();
    EXPECT_EQ(gEngineCallLock.created, 1);
    EXPECT_EQ(GetEngineCallLockOwner(), GetCurrentThreadId());
    UnlockEngineCall();
}

// Threads that make their first call at the same moment: the lock is made once, and no
// thread uses it before it is whole. Each round starts from an ended lock.
TEST_F(EngineCallLockTest, SimultaneousFirstCallsAreSafe) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        DestroyEngineCallLock();
        // ready and go form a start barrier: every thread checks in and then all are released
        // together, so their first lock calls overlap as closely as possible.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        int inside = 0;
        int mostInside = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                ++ready;
                while (!go)
                    std::this_thread::yield();
                LockEngineCall();
                // inside and mostInside are plain ints changed only while the lock is held. If two
                // threads were ever inside at once, mostInside would reach 2 and the round's check
                // would fail.
                mostInside = std::max(mostInside, ++inside);
                --inside;
                UnlockEngineCall();
            });
        }
        while (ready < kThreads)
            std::this_thread::yield();
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(mostInside, 1) << "round " << round;
        EXPECT_EQ(GetEngineCallLockOwner(), 0xFFFFFFFFu);
    }
}

// A second unlock with no lock held must leave recursion at 0 rather than below it, so the next
// lock starts counting at 1 again.
TEST_F(EngineCallLockTest, UnmatchedReleaseLeavesLockUsable) {
    LockEngineCall();
    UnlockEngineCall();
    UnlockEngineCall();
    EXPECT_EQ(gEngineCallLock.recursion, 0);
    LockEngineCall();
    EXPECT_EQ(gEngineCallLock.recursion, 1);
    UnlockEngineCall();
}

}  // namespace
