#include "game/framework/display_mode_list.h"

#include "engine/engine.h"

namespace {

struct ScreenShape {
    DWORD bits;
    DWORD width;
    DWORD height;
};

ScreenShape CurrentScreen() {
    HDC screen = GetDC(nullptr);
    ScreenShape shape{static_cast<DWORD>(GetDeviceCaps(screen, BITSPIXEL)),
                      static_cast<DWORD>(GetDeviceCaps(screen, HORZRES)),
                      static_cast<DWORD>(GetDeviceCaps(screen, VERTRES))};
    ReleaseDC(nullptr, screen);
    return shape;
}

bool Matches(const DEVMODEA& mode, const ScreenShape& shape) {
    return mode.dmBitsPerPel == shape.bits && mode.dmPelsWidth == shape.width &&
           mode.dmPelsHeight == shape.height;
}

}  // namespace

void DisplayModeList::RememberDesktopMode() {
    count_ = 0;
    while (count_ < kMaxModes) {
        DEVMODEA& slot = modes_[count_ + 1];
        slot.dmSize = sizeof slot;
        if (!EnumDisplaySettingsA(nullptr, static_cast<DWORD>(count_), &slot)) break;
        ++count_;
    }
    // The last enumerated mode of the desktop's depth and size; the refresh rate does not
    // count.
    for (int i = 1; i <= count_; ++i) {
        if (Matches(modes_[i], CurrentScreen())) modes_[0] = modes_[i];
    }
}

void DisplayModeList::RestoreDesktopMode() {
    DEVMODEA& desktop = modes_[0];
    if (desktop.dmSize == 0) return;  // no mode was remembered
    if (Matches(desktop, CurrentScreen())) return;
    // A display that someone else changed while the program ran is left as it is.
    if (!IsDisplayChangedByEngine()) return;
    if (ChangeDisplaySettingsA(&desktop, CDS_TEST) != DISP_CHANGE_SUCCESSFUL) return;
    ChangeDisplaySettingsA(&desktop, 0);
}
