/*
 * Answers display queries from the host's desktop mode, read afresh on each call, and hands out
 * device contexts: one fixed screen context and numbered window contexts kept in a slot table
 * under a mutex. Display-mode changes are only compared with the desktop, never applied. System
 * parameters keep the screen-saver switch and the foreground-lock time-out in process-wide
 * atomics.
 */
#include "platform/win32/display.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/window_dib.h"
#include "platform/host/host.h"
#include "platform/win32/window.h"

namespace {

const HDC kScreenDc = reinterpret_cast<HDC>(std::uintptr_t{0x1010010});
const HGDIOBJ kBlackBrush = reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x1900010});
const HGDIOBJ kNullBrush = reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x1900011});

std::atomic<bool> gScreenSaverActive{true};
constexpr DWORD kDefaultForegroundLockTimeout = 200000;
std::atomic<DWORD> gForegroundLockTimeout{kDefaultForegroundLockTimeout};
constexpr std::uintptr_t kWindowDcBase = 0x1020000;

}  // namespace

int GetSystemMetrics(int index) {
    host::DesktopMode desktop = host::Current().Desktop();
    switch (index) {
        case SM_CXSCREEN:
            return desktop.width;
        case SM_CYSCREEN:
            return desktop.height;
        case SM_CYCAPTION:
            return 23;
        case SM_CMONITORS:
            return 1;
        default:
            // Any other index reads as zero.
            return 0;
    }
}

// A window's context names its window; the contexts handed out are kept until released.
std::mutex gWindowDcMutex;
std::vector<HWND> gWindowDcs;  // slot i is context kWindowDcBase + i; null when free

// A null window gives the screen context; otherwise the lowest free slot is reused, so with slots
// {w1, free, w2} the new context is kWindowDcBase + 1, and with none free the table grows by one.
HDC GetDC(HWND window) {
    if (!window) return kScreenDc;
    if (!IsWindow(window)) return nullptr;
    std::lock_guard lock(gWindowDcMutex);
    std::size_t slot = 0;
    while (slot < gWindowDcs.size() && gWindowDcs[slot])
        ++slot;
    if (slot == gWindowDcs.size()) gWindowDcs.push_back(nullptr);
    gWindowDcs[slot] = window;
    return reinterpret_cast<HDC>(kWindowDcBase + slot);
}

int ReleaseDC(HWND window, HDC dc) {
    // The screen context is never tracked, so releasing it always succeeds.
    if (dc == kScreenDc) return 1;
    std::lock_guard lock(gWindowDcMutex);
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(dc);
    if (value < kWindowDcBase || value - kWindowDcBase >= gWindowDcs.size()) return 0;
    HWND& slot = gWindowDcs[value - kWindowDcBase];
    // A null window releases whatever window holds the slot; a different window, or a slot already
    // free, fails and leaves the slot as it is.
    if (!slot || (window && slot != window)) return 0;
    slot = nullptr;
    return 1;
}

HWND WindowOfDc(HDC dc) {
    std::lock_guard lock(gWindowDcMutex);
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(dc);
    if (value < kWindowDcBase || value - kWindowDcBase >= gWindowDcs.size()) return nullptr;
    HWND window = gWindowDcs[value - kWindowDcBase];
    // A context whose window has since been destroyed names no window.
    return window && IsWindow(window) ? window : nullptr;
}

int GetDeviceCaps(HDC dc, int index) {
    // Only the screen context has capabilities; a window's context reads zero for every index.
    if (dc != kScreenDc) return 0;
    host::DesktopMode desktop = host::Current().Desktop();
    switch (index) {
        case BITSPIXEL:
            return desktop.bitsPerPixel;
        case PLANES:
            return 1;
        case HORZRES:
            return desktop.width;
        case VERTRES:
            return desktop.height;
        case VREFRESH:
            return desktop.refreshRate;
        default:
            return 0;
    }
}

HGDIOBJ GetStockObject(int object) {
    if (object == BLACK_BRUSH) return kBlackBrush;
    if (object == NULL_BRUSH) return kNullBrush;
    // Only the black and null brushes exist; any other stock object is null.
    return nullptr;
}

BOOL EnumDisplaySettingsA(LPCSTR, DWORD modeIndex, DEVMODEA* mode) {
    // Only index 0 and ENUM_CURRENT_SETTINGS describe the desktop; any other index ends the
    // enumeration.
    if (!mode || (modeIndex != 0 && modeIndex != ENUM_CURRENT_SETTINGS)) return FALSE;
    host::DesktopMode desktop = host::Current().Desktop();
    // The caller's dmSize survives the clearing, and a zero one becomes the record's full size.
    WORD size = mode->dmSize;
    std::memset(mode, 0, sizeof *mode);
    mode->dmSize = size ? size : sizeof *mode;
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = static_cast<DWORD>(desktop.bitsPerPixel);
    mode->dmPelsWidth = static_cast<DWORD>(desktop.width);
    mode->dmPelsHeight = static_cast<DWORD>(desktop.height);
    mode->dmDisplayFrequency = static_cast<DWORD>(desktop.refreshRate);
    return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    // The test flag changes only the recorded name; no call ever changes the desktop.
    host::RecordCall(flags & CDS_TEST ? "ChangeDisplaySettingsA test" : "ChangeDisplaySettingsA");
    if (!mode) return DISP_CHANGE_SUCCESSFUL;
    host::DesktopMode desktop = host::Current().Desktop();
    // Only fields flagged in dmFields are compared, and the frequency never is: with a desktop of
    // 800 by 600 at 32 bits, a mode flagging only DM_BITSPERPEL with 32 succeeds, while one
    // flagging DM_PELSWIDTH with 640 gets DISP_CHANGE_BADMODE.
    bool same = (!(mode->dmFields & DM_PELSWIDTH) ||
                 mode->dmPelsWidth == static_cast<DWORD>(desktop.width)) &&
                (!(mode->dmFields & DM_PELSHEIGHT) ||
                 mode->dmPelsHeight == static_cast<DWORD>(desktop.height)) &&
                (!(mode->dmFields & DM_BITSPERPEL) ||
                 mode->dmBitsPerPel == static_cast<DWORD>(desktop.bitsPerPixel));
    return same ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
}

void ResetForegroundLockTimeout() {
    gForegroundLockTimeout = kDefaultForegroundLockTimeout;
}

BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT) {
    switch (action) {
        case SPI_SETSCREENSAVEACTIVE:
            // The switch comes from param; value is not read.
            gScreenSaverActive = param != 0;
            return TRUE;
        case SPI_GETSCREENSAVEACTIVE:
            if (!value) return FALSE;
            *static_cast<BOOL*>(value) = gScreenSaverActive ? TRUE : FALSE;
            return TRUE;
        case SPI_SETFOREGROUNDLOCKTIMEOUT: {
            // The time-out travels in the pointer's value and is cut to a DWORD.
            DWORD timeout = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(value));
            gForegroundLockTimeout = timeout;
            host::RecordCall(
                ("SystemParametersInfoA SPI_SETFOREGROUNDLOCKTIMEOUT " + std::to_string(timeout))
                    .c_str());
            return TRUE;
        }
        case SPI_GETFOREGROUNDLOCKTIMEOUT:
            if (!value) return FALSE;
            *static_cast<DWORD*>(value) = gForegroundLockTimeout;
            return TRUE;
        default:
            return FALSE;
    }
}
