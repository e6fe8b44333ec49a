#include "engine/core/call_lock.h"

#include <mutex>

EngineCallLock gEngineCallLock;

namespace {

// Makes and ends the lock, so that threads making their first call at the same moment
// make it once and none of them uses it half made.
std::mutex gCallLockLifetime;

constexpr DWORD kNoOwner = 0xFFFFFFFFu;

void CreateEngineCallLock(EngineCallLock& lock) {
    lock.locked = 0;
    lock.owner = kNoOwner;
    lock.recursion = 0;
    lock.waiterCount = 0;
    for (EngineCallLockWaiter& waiter : lock.queue) {
        waiter.threadId = 0;
        waiter.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    InitializeCriticalSection(&lock.section);
}

void EnsureEngineCallLock(EngineCallLock& lock) {
    if (lock.created.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(gCallLockLifetime);
    if (lock.created.load(std::memory_order_relaxed)) return;
    CreateEngineCallLock(lock);
    lock.created.store(1, std::memory_order_release);
}

// Removes the first waiter. Its event moves to the slot that becomes free at the end,
// so each waiter keeps waiting on the event of the slot it now occupies.
void LeaveQueueFront(EngineCallLock& lock) {
    HANDLE frontEvent = lock.queue[0].event;
    for (int i = 1; i < lock.waiterCount; ++i)
        lock.queue[i - 1] = lock.queue[i];
    lock.queue[lock.waiterCount - 1] = {0, frontEvent};
    --lock.waiterCount;
}

enum class Decision { kTake, kWait };

// Called inside the critical section.
Decision Decide(EngineCallLock& lock, DWORD me) {
    if (lock.locked) return lock.owner == me ? Decision::kTake : Decision::kWait;
    if (lock.waiterCount == 0 || lock.owner == me) return Decision::kTake;
    if (lock.queue[0].threadId == me) {
        LeaveQueueFront(lock);
        return Decision::kTake;
    }
    return Decision::kWait;  // no barging past threads that wait already
}

}  // namespace

void LockEngineCall() {
    EngineCallLock& lock = gEngineCallLock;
    EnsureEngineCallLock(lock);
    const DWORD me = GetCurrentThreadId();
    for (;;) {
        EnterCriticalSection(&lock.section);
        if (Decide(lock, me) == Decision::kTake) break;
        if (lock.waiterCount >= kEngineCallLockQueueSize) {
            LeaveCriticalSection(&lock.section);
            Sleep(1);
            continue;
        }
        EngineCallLockWaiter& slot = lock.queue[lock.waiterCount++];
        slot.threadId = me;
        HANDLE event = slot.event;
        LeaveCriticalSection(&lock.section);
        WaitForSingleObject(event, INFINITE);
        ResetEvent(event);
    }
    ++lock.recursion;
    lock.locked = 1;
    lock.owner = me;
    LeaveCriticalSection(&lock.section);
}

void UnlockEngineCall() {
    EngineCallLock& lock = gEngineCallLock;
    if (!lock.created.load(std::memory_order_acquire)) return;
    EnterCriticalSection(&lock.section);
    bool wakeFirst = false;
    HANDLE firstEvent = nullptr;
    if (lock.recursion == 1) {
        lock.locked = 0;
        lock.owner = kNoOwner;
        wakeFirst = lock.waiterCount > 0;
        firstEvent = lock.queue[0].event;
    }
    if (lock.recursion > 0) --lock.recursion;
    LeaveCriticalSection(&lock.section);
    if (wakeFirst) {
        SetEvent(firstEvent);
        Sleep(0);
    }
}

void DestroyEngineCallLock() {
    EngineCallLock& lock = gEngineCallLock;
    std::lock_guard<std::mutex> guard(gCallLockLifetime);
    if (!lock.created.load(std::memory_order_relaxed)) return;
    lock.created.store(0, std::memory_order_relaxed);
    for (EngineCallLockWaiter& waiter : lock.queue) {
        CloseHandle(waiter.event);
        waiter.event = nullptr;
    }
    DeleteCriticalSection(&lock.section);
}

DWORD GetEngineCallLockOwner() {
    EngineCallLock& lock = gEngineCallLock;
    if (!lock.created.load(std::memory_order_acquire)) return kNoOwner;
    EnterCriticalSection(&lock.section);
    DWORD owner = lock.owner;
    LeaveCriticalSection(&lock.section);
    return owner;
}
