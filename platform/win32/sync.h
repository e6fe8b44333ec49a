// Threads and synchronisation of the platform interface (kernel32): thread ids, critical
// sections, events, named mutexes and threads, over std::thread, std::mutex,
// std::condition_variable and the host's per-user locks.
#pragma once

#include "platform/win32/win32_types.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD STILL_ACTIVE = 259;

// A re-entrant lock; the object is opaque to its users.
struct CRITICAL_SECTION {
    void* impl = nullptr;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// A small number unique to the calling thread for the life of the process (never 0).
DWORD GetCurrentThreadId();

// Events: manual- or auto-reset, optionally named (a name is accepted and ignored).
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Named mutexes, as a program tells whether another copy of it runs: the name is the user's
// across processes (the host's lock of that name). Making one looks and takes in one step:
// when the name exists already, in this process or another, the handle is to that mutex
// and GetLastError gives ERROR_ALREADY_EXISTS, else 0. A name that can be neither taken
// nor found taken gives null (ERROR_ACCESS_DENIED). The name lasts while this process
// keeps a handle open to the mutex it made; a handle to another process's mutex does not
// keep the name. Nothing waits on a mutex here: its ownership is accepted and ignored.
HANDLE CreateMutexA(void* attributes, BOOL initialOwner, LPCSTR name);

// Threads: the start routine's result is the exit code. Security attributes and stack size
// are accepted and ignored; CREATE_SUSPENDED holds the routine back until ResumeThread.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
inline constexpr DWORD CREATE_SUSPENDED = 0x4;
HANDLE CreateThread(void* attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);
// The previous suspend count (1 for a thread created suspended, then 0), or -1 as a DWORD
// for a bad handle.
DWORD ResumeThread(HANDLE thread);
// Priorities are accepted and kept, not applied: the host schedules its threads itself.
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// STILL_ACTIVE while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Waits on an event (set) or a thread (ended); WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED
// for a bad handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Closes any kernel handle of the stand-in (events, mutexes, threads, files, searches); a
// thread keeps running when its handle is closed.
BOOL CloseHandle(HANDLE handle);
