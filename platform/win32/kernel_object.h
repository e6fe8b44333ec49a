// Kernel objects of the stand-in: every HANDLE that CloseHandle accepts (files, events,
// threads, find searches) points at one of these.
#pragma once

#include "platform/win32/win32_types.h"

struct KernelObject {
    virtual ~KernelObject() = default;
};

// The object behind a handle when it is of the wanted kind, else null.
template <typename T>
T* KernelObjectAs(HANDLE handle) {
    if (handle == nullptr || handle == reinterpret_cast<HANDLE>(-1)) return nullptr;
    return dynamic_cast<T*>(static_cast<KernelObject*>(handle));
}
