#include "platform/win32/sync.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Every kernel handle of the stand-in points at one of these; the tag catches handles
// of another kind (and stale or foreign pointers that happen to look alike).
constexpr std::uint32_t kEventTag = 0x45564E54;  // "EVNT"

struct Event {
    std::uint32_t tag = kEventTag;
    bool manualReset = false;
    bool signalled = false;
    std::mutex mutex;
    std::condition_variable changed;
};

Event* AsEvent(HANDLE handle) {
    auto* event = static_cast<Event*>(handle);
    if (!event || event->tag != kEventTag) return nullptr;
    return event;
}

std::atomic<DWORD> gNextThreadId{1};

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    if (section) section->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (!section) return;
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    static_cast<std::recursive_mutex*>(section->impl)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

DWORD GetCurrentThreadId() {
    thread_local const DWORD id = gNextThreadId++;
    return id;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) {
    auto* event = new Event;
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return event;
}

BOOL SetEvent(HANDLE handle) {
    Event* event = AsEvent(handle);
    if (!event) return FALSE;
    {
        std::lock_guard lock(event->mutex);
        event->signalled = true;
    }
    event->changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    Event* event = AsEvent(handle);
    if (!event) return FALSE;
    std::lock_guard lock(event->mutex);
    event->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    Event* event = AsEvent(handle);
    if (!event) return WAIT_FAILED;
    std::unique_lock lock(event->mutex);
    auto isSignalled = [event] { return event->signalled; };
    if (milliseconds == INFINITE) {
        event->changed.wait(lock, isSignalled);
    } else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                        isSignalled)) {
        return WAIT_TIMEOUT;
    }
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
    Event* event = AsEvent(handle);
    if (!event) return FALSE;
    event->tag = 0;
    delete event;
    return TRUE;
}
