// The engine call lock: serialises the engine's public entry calls between threads.
// Recursive for its owner; waiting threads are served first come, first served.
#pragma once

#include <atomic>

#include "platform/win32/win32.h"

inline constexpr int kEngineCallLockQueueSize = 4096;

struct EngineCallLockWaiter {
    DWORD threadId;
    HANDLE event;  // belongs to the slot, not to the thread
};

struct EngineCallLock {
    int locked;
    DWORD owner;  // 0xFFFFFFFF while free
    int recursion;
    EngineCallLockWaiter queue[kEngineCallLockQueueSize];
    int waiterCount;
    CRITICAL_SECTION section;
    // Set once everything above is made; read without the section, so atomic.
    std::atomic<int> created;
};

// Survives the reset of the system-state block: it lives on its own.
extern EngineCallLock gEngineCallLock;

void LockEngineCall();
void UnlockEngineCall();
// Closes the queue's events; the next LockEngineCall creates the lock again.
void DestroyEngineCallLock();
// The id of the thread that owns the lock, or 0xFFFFFFFF when it is free.
DWORD GetEngineCallLockOwner();
