// The keeper of the desktop display mode: remembers it when the program starts and puts it
// back at the end when the program changed the display and left it changed.
#pragma once

#include <array>

#include "platform/win32/display.h"

class DisplayModeList {
public:
    static constexpr int kMaxModes = 1000;

    DisplayModeList() { RememberDesktopMode(); }
    ~DisplayModeList() { RestoreDesktopMode(); }
    DisplayModeList(const DisplayModeList&) = delete;
    DisplayModeList& operator=(const DisplayModeList&) = delete;

    // The remembered desktop mode (all zero when no enumerated mode matched the desktop).
    const DEVMODEA& DesktopMode() const { return modes_[0]; }
    // Modes enumerated (entries 1 to count).
    int Count() const { return count_; }
    const DEVMODEA& Mode(int index) const { return modes_[index + 1]; }

private:
    void RememberDesktopMode();
    void RestoreDesktopMode();

    // Slot 0: the desktop mode; slots 1 to 1000: the enumerated modes.
    std::array<DEVMODEA, kMaxModes + 1> modes_{};
    int count_ = 0;
};
