/*
 * Answers the joystick queries from the host's pad slots, where a joystick id is the slot number.
 * joyGetDevCapsA describes the pad in a slot, and joyGetPosEx reads the slot's current state. Both
 * look the slot up through host::Current() on every call, so nothing is cached between calls.
 */
#include "platform/winmm/joystick.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/host/host.h"
#include "platform/host/text_encoding.h"

// The structures' layouts must keep these exact byte sizes, because callers pass them by size; any
// change to a field in the header stops the build here.
static_assert(sizeof(JOYCAPSA) == 404);
static_assert(sizeof(JOYINFOEX) == 52);

namespace {

// A host axis (-32768 .. 32767) as a joystick position (0 .. 65535).
DWORD Position(const host::PadInfo& pad, const host::PadState& state, int axis) {
    // An axis the pad lacks reads as the centre, 32767.
    if (!(pad.axes & (1 << axis))) return 32767;
    // A present axis is shifted up by 32768, so -32768 gives 0, 0 gives 32768 and 32767 gives
    // 65535.
    return static_cast<DWORD>(state.axes[axis] + 32768);
}

int CountBits(int bits) {
    int count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit; 0b101101 takes four
    // passes.
    for (; bits; bits &= bits - 1)
        ++count;
    return count;
}

}  // namespace

MMRESULT WINAPI joyGetDevCapsA(UINT_PTR id, JOYCAPSA* caps, UINT size) {
    // The size must match exactly; a larger buffer is refused too.
    if (!caps || size != sizeof(JOYCAPSA) || id >= host::kPadSlots) return JOYERR_PARMS;
    host::PadInfo pad;
    if (!host::Current().PadInSlot(static_cast<int>(id), &pad)) return JOYERR_UNPLUGGED;
    *caps = JOYCAPSA{};
    std::snprintf(caps->szPname, sizeof caps->szPname, "%s",
                  host::Utf8ToCp932(pad.product).c_str());
    caps->wXmax = caps->wYmax = caps->wZmax = 65535;
    caps->wRmax = caps->wUmax = caps->wVmax = 65535;
    // Buttons past kPadButtons are not reported, because joyGetPosEx reads only that many.
    caps->wNumButtons = static_cast<UINT>(std::min(pad.buttons, host::kPadButtons));
    caps->wPeriodMin = 10;
    caps->wPeriodMax = 1000;
    // Axes X, Y, Z, U (Rx), V (Ry), R (Rz).
    if (pad.axes & (1 << 2)) caps->wCaps |= JOYCAPS_HASZ;
    if (pad.axes & (1 << 5)) caps->wCaps |= JOYCAPS_HASR;
    if (pad.axes & (1 << 3)) caps->wCaps |= JOYCAPS_HASU;
    if (pad.axes & (1 << 4)) caps->wCaps |= JOYCAPS_HASV;
    if (pad.hats > 0) caps->wCaps |= JOYCAPS_HASPOV;
    caps->wMaxAxes = host::kPadAxes;
    // Only the six axis bits count; axes 0x47 gives 3 because bit 6 is masked off.
    caps->wNumAxes = static_cast<UINT>(CountBits(pad.axes & 0x3F));
    caps->wMaxButtons = host::kPadButtons;
    return JOYERR_NOERROR;
}

MMRESULT WINAPI joyGetPosEx(UINT id, JOYINFOEX* info) {
    if (!info || info->dwSize != sizeof(JOYINFOEX) || id >= host::kPadSlots) return JOYERR_PARMS;
    host::PadInfo pad;
    host::PadState state;
    if (!host::Current().PadInSlot(static_cast<int>(id), &pad) ||
        !host::Current().ReadPad(static_cast<int>(id), &state))
        return JOYERR_UNPLUGGED;
    info->dwXpos = Position(pad, state, 0);
    info->dwYpos = Position(pad, state, 1);
    info->dwZpos = Position(pad, state, 2);
    info->dwUpos = Position(pad, state, 3);
    info->dwVpos = Position(pad, state, 4);
    info->dwRpos = Position(pad, state, 5);
    info->dwButtons = 0;
    info->dwButtonNumber = 0;
    for (int i = 0; i < host::kPadButtons; ++i) {
        if (!state.buttons[i]) continue;
        info->dwButtons |= 1u << i;
        ++info->dwButtonNumber;
    }
    // A negative first hat means centred; any other value passes through unchanged.
    info->dwPOV = state.hats[0] < 0 ? JOY_POVCENTERED : static_cast<DWORD>(state.hats[0]);
    return JOYERR_NOERROR;
}
