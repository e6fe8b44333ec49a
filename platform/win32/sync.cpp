/*
 * Implements critical sections, events, named mutexes and threads. Each handle is a heap
 * KernelObject that CloseHandle deletes through its virtual destructor. Events and thread states
 * pair a mutex with condition variables, and WaitForSingleObject waits on whichever kind the
 * handle turns out to be. Named mutexes only detect other instances: the first handle for a name
 * takes the host's instance lock, and the last one destroyed gives it back.
 */
#include "platform/win32/sync.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/host.h"
#include "platform/win32/files.h"
#include "platform/win32/kernel_object.h"

namespace {

// manualReset decides whether a satisfied wait clears signalled. Both flags are read and written
// under mutex.
struct Event : KernelObject {
    bool manualReset = false;
    bool signalled = false;
    std::mutex mutex;
    std::condition_variable changed;
};

// The named mutexes this process made, with the count of their open handles: the first
// handle takes the host's lock on the name, the last one closed gives it back.
struct NamedMutexes {
    std::mutex mutex;
    std::map<std::string, int> handles;
};
NamedMutexes gNamedMutexes;

struct Mutex : KernelObject {
    std::string heldName;  // the name this handle keeps taken; empty when it keeps none
    // Drops this handle's count on the name, and at zero erases the entry and releases the host
    // lock. For example, two CreateMutexA calls on one name need two CloseHandle calls before the
    // lock is given back.
    ~Mutex() override {
        if (heldName.empty()) return;
        std::lock_guard lock(gNamedMutexes.mutex);
        if (--gNamedMutexes.handles[heldName] > 0) return;
        gNamedMutexes.handles.erase(heldName);
        host::Current().ReleaseInstanceLock(heldName);
    }
};

// Shared between the thread object and the running thread, so that a closed handle does
// not pull the state from under a thread that is still running.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = true;
    DWORD exitCode = STILL_ACTIVE;
    bool suspended = false;
    std::condition_variable resumed;
    int priority = 0;
};

struct Thread : KernelObject {
    std::shared_ptr<ThreadState> state = std::make_shared<ThreadState>();
    std::thread thread;
    ~Thread() override {
        if (!thread.joinable()) return;
        bool running;
        {
            std::lock_guard lock(state->mutex);
            running = state->running;
        }
        // A thread that is still running is detached, so closing its handle never blocks. A
        // finished thread is joined.
        if (running) {
            thread.detach();
        } else {
            thread.join();
        }
    }
};

std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

// INFINITE waits with no deadline, and any other value is a relative timeout. The result is the
// predicate's value when the wait ends, so a spurious wakeup is not reported as success.
template <typename Predicate>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
               Predicate ready) {
    if (milliseconds == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    if (section) section->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (!section) return;
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}

// The section must be initialized and not yet deleted. Because the mutex is recursive, one thread
// may enter again, and it must leave once for each enter.
void EnterCriticalSection(CRITICAL_SECTION* section) {
    static_cast<std::recursive_mutex*>(section->impl)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

DWORD GetCurrentThreadId() {
    // A thread not made by CreateThread gets its id on the first call, from the same counter, so
    // ids stay distinct.
    if (tThreadId == 0) tThreadId = gNextThreadId++;
    return tThreadId;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) {
    auto* event = new Event;
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return static_cast<KernelObject*>(event);
}

BOOL SetEvent(HANDLE handle) {
    Event* event = KernelObjectAs<Event>(handle);
    if (!event) return FALSE;
    {
        std::lock_guard lock(event->mutex);
        event->signalled = true;
    }
    // All waiters wake. For an auto-reset event, the first waiter to retake the lock clears
    // signalled, and the others go back to waiting.
    event->changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    Event* event = KernelObjectAs<Event>(handle);
    if (!event) return FALSE;
    std::lock_guard lock(event->mutex);
    event->signalled = false;
    return TRUE;
}

HANDLE CreateMutexA(void*, BOOL, LPCSTR name) {
    auto mutex = std::make_unique<Mutex>();
    DWORD error = 0;
    if (name && *name) {
        std::lock_guard lock(gNamedMutexes.mutex);
        auto made = gNamedMutexes.handles.find(name);
        // A name this process already holds only adds a handle and reports ERROR_ALREADY_EXISTS,
        // without asking the host again.
        if (made != gNamedMutexes.handles.end()) {
            ++made->second;
            mutex->heldName = name;
            error = ERROR_ALREADY_EXISTS;
        } else {
            switch (host::Current().AcquireInstanceLock(name)) {
                case host::LockTake::kTaken:
                    gNamedMutexes.handles[name] = 1;
                    mutex->heldName = name;
                    break;
                // Another process holds the name. The handle is still returned, but it keeps no
                // name, so closing it releases nothing.
                case host::LockTake::kHeldElsewhere:
                    error = ERROR_ALREADY_EXISTS;
                    break;
                case host::LockTake::kUnavailable:
                    SetLastError(ERROR_ACCESS_DENIED);
                    return nullptr;
            }
        }
    }
    // Every returned handle sets the last error, 0 for a new or unnamed mutex, so callers can test
    // for ERROR_ALREADY_EXISTS right after.
    SetLastError(error);
    return static_cast<KernelObject*>(mutex.release());
}

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId) {
    if (!start) return nullptr;
    auto* thread = new Thread;
    std::shared_ptr<ThreadState> state = thread->state;
    state->suspended = (creationFlags & CREATE_SUSPENDED) != 0;
    DWORD id = gNextThreadId++;
    try {
        thread->thread = std::thread([state, start, parameter, id] {
            tThreadId = id;
            host::MarkProgramThread();
            {
                std::unique_lock lock(state->mutex);
                // A CREATE_SUSPENDED thread waits here, before start runs, until ResumeThread
                // clears suspended.
                state->resumed.wait(lock, [&state] { return !state->suspended; });
            }
            DWORD code = start(parameter);
            {
                std::lock_guard lock(state->mutex);
                state->exitCode = code;
                state->running = false;
            }
            state->ended.notify_all();
        });
    } catch (...) {
        delete thread;
        return nullptr;
    }
    if (threadId) *threadId = id;
    return static_cast<KernelObject*>(thread);
}

DWORD ResumeThread(HANDLE handle) {
    Thread* thread = KernelObjectAs<Thread>(handle);
    if (!thread) return static_cast<DWORD>(-1);
    std::lock_guard lock(thread->state->mutex);
    // Suspend counts are not kept. The result is 1 if the thread was waiting to start and 0
    // otherwise, so a repeated call returns 0.
    DWORD previous = thread->state->suspended ? 1 : 0;
    thread->state->suspended = false;
    thread->state->resumed.notify_all();
    return previous;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
    Thread* thread = KernelObjectAs<Thread>(handle);
    if (!thread) return FALSE;
    std::lock_guard lock(thread->state->mutex);
    thread->state->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE handle) {
    Thread* thread = KernelObjectAs<Thread>(handle);
    if (!thread) return 0x7FFFFFFF;
    std::lock_guard lock(thread->state->mutex);
    return thread->state->priority;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    Thread* thread = KernelObjectAs<Thread>(handle);
    if (!thread || !exitCode) return FALSE;
    std::lock_guard lock(thread->state->mutex);
    *exitCode = thread->state->running ? STILL_ACTIVE : thread->state->exitCode;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (Event* event = KernelObjectAs<Event>(handle)) {
        std::unique_lock lock(event->mutex);
        if (!WaitUntil(event->changed, lock, milliseconds, [event] { return event->signalled; })) {
            return WAIT_TIMEOUT;
        }
        // The wait that consumes an auto-reset event clears it, so each SetEvent lets one waiter
        // through.
        if (!event->manualReset) event->signalled = false;
        return WAIT_OBJECT_0;
    }
    if (Thread* thread = KernelObjectAs<Thread>(handle)) {
        ThreadState& state = *thread->state;
        std::unique_lock lock(state.mutex);
        if (!WaitUntil(state.ended, lock, milliseconds, [&state] { return !state.running; })) {
            return WAIT_TIMEOUT;
        }
        return WAIT_OBJECT_0;
    }
    // Any other handle, such as a mutex or a null handle, gives WAIT_FAILED.
    return WAIT_FAILED;
}

BOOL CloseHandle(HANDLE handle) {
    // Accepts any kernel object. Deleting it runs that kind's destructor, which may release a
    // named lock or detach or join a thread.
    KernelObject* object = KernelObjectAs<KernelObject>(handle);
    if (!object) return FALSE;
    delete object;
    return TRUE;
}
