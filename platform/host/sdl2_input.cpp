// The sdl2 host's input devices: the keyboard by DirectInput key code, the mouse, and the
// game pads. A game controller SDL knows gives its buttons in the order A, B, X, Y, LB, RB,
// Back, Start, LS, RS, its sticks on X/Y and Rx/Ry, the triggers together on Z and the
// d-pad as hat 0; any other joystick gives its raw axes, buttons and hats in order.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/host/sdl2_host.h"
#include "platform/host/sdl2_keys.h"

#if BRASK_HAVE_SDL2
#include <SDL.h>
#endif

namespace host {

#if BRASK_HAVE_SDL2

namespace {

// The same device gives the same id each time it is plugged in: its GUID and serial.
std::uint64_t DeviceId(SDL_Joystick* joystick) {
    // The id is built byte by byte: each GUID byte, then each byte of the serial when SDL gives
    // one, is XORed into the running value, which is then multiplied by the fixed factor, wrapping
    // modulo 2^64.
    SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (unsigned char byte : guid.data)
        mix(byte);
    if (const char* serial = SDL_JoystickGetSerial(joystick)) {
        for (; *serial; ++serial)
            mix(static_cast<unsigned char>(*serial));
    }
    // A hash of 0 becomes 1, so an id never equals the 0 that every entry of Sdl2Pads::lastIds_
    // starts with.
    return hash ? hash : 1;
}

// A hat's direction in hundredths of a degree clockwise from up; -1 centred.
int HatAngle(bool up, bool right, bool down, bool left) {
    // Rows are up, neither, down; columns are left, neither, right. When opposite directions are
    // both held, up and left win: up, down and right together give row 0, column 2, so 4500.
    static constexpr int kAngles[3][3] = {{31500, 0, 4500},        // up: left, none, right
                                          {27000, -1, 9000},       // neither
                                          {22500, 18000, 13500}};  // down
    int row = up ? 0 : down ? 2 : 1;
    int column = left ? 0 : right ? 2 : 1;
    return kAngles[row][column];
}

// The controller buttons in the order the engine numbers them: ReadController writes button i from
// entry i, and Open reports their count.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
};
constexpr int kControllerButtonCount = sizeof kControllerButtons / sizeof kControllerButtons[0];

}  // namespace

// Holds up to kPadSlots open devices. plugged_ marks the slots in use and pads_ holds their
// handles and info. lastIds_ keeps the id of the device last placed in each slot, even after it is
// pulled out, and is passed to ChoosePadSlot for each new device.
class Sdl2Pads {
public:
    ~Sdl2Pads() {
        for (int slot = 0; slot < kPadSlots; ++slot)
            Close(slot);
    }

    // Takes in the joysticks plugged in since the last look and lets go of those pulled out.
    void Scan() {
        // SDL_JoystickUpdate refreshes SDL's joystick state, so the attached check sees devices
        // pulled out since the last look. Departed devices are closed first, which frees their
        // slots before new devices are placed.
        SDL_JoystickUpdate();
        for (int slot = 0; slot < kPadSlots; ++slot) {
            if (plugged_[slot] && !SDL_JoystickGetAttached(pads_[slot].joystick)) Close(slot);
        }
        int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            // Devices are matched by instance id, so one already open is not opened again. A
            // device that failed to open or found no slot is tried again on each Scan.
            if (!IsOpen(SDL_JoystickGetDeviceInstanceID(index))) Open(index);
        }
    }

    bool Info(int slot, PadInfo* info) {
        if (!Valid(slot)) return false;
        if (info) *info = pads_[slot].info;
        return true;
    }

    // The state is reset first, so axes, buttons and hats the device lacks keep the
    // value-initialised PadState's values.
    bool Read(int slot, PadState* state) {
        if (!Valid(slot)) return false;
        *state = PadState{};
        const Pad& pad = pads_[slot];
        if (pad.controller) {
            ReadController(pad.controller, state);
        } else {
            ReadJoystick(pad.joystick, state);
        }
        return true;
    }

    bool Rumble(int slot, int low, int high) {
        // False for an empty slot or a device without rumble, and SDL is not called.
        if (!Valid(slot) || !pads_[slot].info.rumble) return false;
        auto strength = [](int value) { return static_cast<Uint16>(std::clamp(value, 0, 65535)); };
        // The longest rumble SDL runs; the engine sets the motors again when it changes them.
        constexpr Uint32 kLongest = 0xFFFF;
        return SDL_JoystickRumble(pads_[slot].joystick, strength(low), strength(high), kLongest) ==
               0;
    }

private:
    // controller is set only for devices SDL maps. joystick is set for every open pad, taken from
    // the controller when there is one. instance is -1 while the slot is empty.
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_Joystick* joystick = nullptr;
        SDL_JoystickID instance = -1;
        PadInfo info;
    };

    bool Valid(int slot) const { return slot >= 0 && slot < kPadSlots && plugged_[slot]; }

    bool IsOpen(SDL_JoystickID instance) const {
        for (int slot = 0; slot < kPadSlots; ++slot) {
            if (plugged_[slot] && pads_[slot].instance == instance) return true;
        }
        return false;
    }

    void Open(int index) {
        Pad pad;
        // For a mapped device the joystick handle is taken from the controller, and the code
        // closes only the controller for such a pad.
        if (SDL_IsGameController(index)) {
            pad.controller = SDL_GameControllerOpen(index);
            if (pad.controller) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
        } else {
            pad.joystick = SDL_JoystickOpen(index);
        }
        if (!pad.joystick) {
            if (pad.controller) SDL_GameControllerClose(pad.controller);
            return;
        }
        pad.instance = SDL_JoystickInstanceID(pad.joystick);
        pad.info.id = DeviceId(pad.joystick);
        const char* name = pad.controller ? SDL_GameControllerName(pad.controller)
                                          : SDL_JoystickName(pad.joystick);
        pad.info.name = name ? name : "Game pad";
        pad.info.product = pad.info.name;
        pad.info.rumble = SDL_JoystickHasRumble(pad.joystick) == SDL_TRUE;
        if (pad.controller) {
            // Five axes in bits 0 to 4; the two triggers share Z.
            pad.info.axes = 0x1F;  // X, Y, Z, Rx, Ry
            pad.info.buttons = kControllerButtonCount;
            pad.info.hats = 1;
        } else {
            int axes = std::clamp(SDL_JoystickNumAxes(pad.joystick), 0, kPadAxes);
            // One bit per axis from bit 0: three axes give (1 << 3) - 1 = 7.
            pad.info.axes = (1 << axes) - 1;
            pad.info.buttons = std::clamp(SDL_JoystickNumButtons(pad.joystick), 0, kPadButtons);
            pad.info.hats = std::clamp(SDL_JoystickNumHats(pad.joystick), 0, kPadHats);
        }
        // A negative result means no slot is free. The device is closed again here and will be
        // opened again on the next Scan.
        int slot = ChoosePadSlot(lastIds_, plugged_, pad.info.id);
        if (slot < 0) {
            if (pad.controller) {
                SDL_GameControllerClose(pad.controller);
            } else {
                SDL_JoystickClose(pad.joystick);
            }
            return;
        }
        pads_[slot] = pad;
        plugged_[slot] = true;
        lastIds_[slot] = pad.info.id;
    }

    // Resetting the Pad sets instance back to -1, so IsOpen cannot match the old id. lastIds_ is
    // left as it was.
    void Close(int slot) {
        if (!plugged_[slot]) return;
        Pad& pad = pads_[slot];
        if (pad.controller) {
            SDL_GameControllerClose(pad.controller);
        } else {
            SDL_JoystickClose(pad.joystick);
        }
        pad = Pad{};
        plugged_[slot] = false;
    }

    static void ReadController(SDL_GameController* controller, PadState* state) {
        auto axis = [controller](SDL_GameControllerAxis which) {
            return static_cast<int>(SDL_GameControllerGetAxis(controller, which));
        };
        state->axes[0] = axis(SDL_CONTROLLER_AXIS_LEFTX);
        state->axes[1] = axis(SDL_CONTROLLER_AXIS_LEFTY);
        // Z is the left trigger minus the right: left full with right released gives 32767, and
        // both full give 0. The clamp keeps the difference within a signed 16-bit axis.
        state->axes[2] = std::clamp(
            axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), -32768,
            32767);
        state->axes[3] = axis(SDL_CONTROLLER_AXIS_RIGHTX);
        state->axes[4] = axis(SDL_CONTROLLER_AXIS_RIGHTY);
        for (int i = 0; i < kControllerButtonCount; ++i)
            state->buttons[i] = SDL_GameControllerGetButton(controller, kControllerButtons[i]);
        auto down = [controller](SDL_GameControllerButton button) {
            return SDL_GameControllerGetButton(controller, button) != 0;
        };
        state->hats[0] =
            HatAngle(down(SDL_CONTROLLER_BUTTON_DPAD_UP), down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                     down(SDL_CONTROLLER_BUTTON_DPAD_DOWN), down(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    }

    // Counts are capped at the sizes of PadState's arrays; anything past them is not read.
    static void ReadJoystick(SDL_Joystick* joystick, PadState* state) {
        int axes = std::min(SDL_JoystickNumAxes(joystick), kPadAxes);
        for (int i = 0; i < axes; ++i)
            state->axes[i] = SDL_JoystickGetAxis(joystick, i);
        int buttons = std::min(SDL_JoystickNumButtons(joystick), kPadButtons);
        for (int i = 0; i < buttons; ++i)
            state->buttons[i] = SDL_JoystickGetButton(joystick, i) != 0;
        int hats = std::min(SDL_JoystickNumHats(joystick), kPadHats);
        for (int i = 0; i < hats; ++i) {
            Uint8 hat = SDL_JoystickGetHat(joystick, i);
            // Each SDL hat bit becomes one direction for HatAngle.
            state->hats[i] = HatAngle(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN,
                                      hat & SDL_HAT_LEFT);
        }
    }

    Pad pads_[kPadSlots];
    bool plugged_[kPadSlots]{};
    std::uint64_t lastIds_[kPadSlots]{};
};

// pads_ stays empty when the controller subsystem fails to start, and every pad call then returns
// false.
void Sdl2Host::StartInput() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) pads_.reset(new Sdl2Pads);
}

// The subsystem is quit only when StartInput started it. Sdl2Pads is destroyed first, closing its
// devices, before their subsystem goes.
void Sdl2Host::EndInput() {
    if (!pads_) return;
    pads_.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// keys is indexed by DirectInput code: 0x80 for each pressed key whose code is in 1 to 255, and 0
// for everything else. It is cleared even when no display started.
void Sdl2Host::ReadKeyboard(std::uint8_t keys[256]) {
    std::memset(keys, 0, 256);
    if (!started_) return;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int scancode = 0; scancode < count; ++scancode) {
        int virtualKey = 0;
        int code = 0;
        if (state[scancode] && TranslateSdlKey(scancode, &virtualKey, &code) && code > 0 &&
            code < 256)
            keys[code] = 0x80;
    }
}

MouseState Sdl2Host::ReadMouse() {
    MouseState mouse;
    if (!started_) return mouse;
    // The relative state gives the motion since the previous read.
    Uint32 buttons = SDL_GetRelativeMouseState(&mouse.dx, &mouse.dy);
    // SDL counts left, middle, right, then the side buttons; the bits go left, right, middle.
    static constexpr int kSdlButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE,
                                          SDL_BUTTON_X1, SDL_BUTTON_X2};
    // Bit 0 is left, 1 right, 2 middle, and 3 and 4 the side buttons. With right and middle held
    // the result is 0b110 = 6.
    for (int bit = 0; bit < 5; ++bit) {
        if (buttons & SDL_BUTTON(kSdlButtons[bit])) mouse.buttons |= 1 << bit;
    }
    // wheel_ sums the vertical wheel notches PollEvent saw. Reading hands them over and starts the
    // count again.
    mouse.wheel = wheel_;
    wheel_ = 0;
    return mouse;
}

// Scans before each look, so pads plugged in or pulled out since the last call are seen here.
bool Sdl2Host::PadInSlot(int slot, PadInfo* info) {
    if (!pads_) return false;
    pads_->Scan();
    return pads_->Info(slot, info);
}

bool Sdl2Host::ReadPad(int slot, PadState* state) {
    // A null state is refused as well.
    if (!pads_ || !state) return false;
    pads_->Scan();
    return pads_->Read(slot, state);
}

bool Sdl2Host::SetPadRumble(int slot, int low, int high) {
    // Rumble does not scan; it acts on the slots as the last PadInSlot or ReadPad left them.
    return pads_ && pads_->Rumble(slot, low, high);
}

#else

class Sdl2Pads {};
#endif

// Defined here, where Sdl2Pads is a complete type, because the header only declares it.
void Sdl2PadsDeleter::operator()(Sdl2Pads* pads) const {
    delete pads;
}

#if !BRASK_HAVE_SDL2
void Sdl2Host::ReadKeyboard(std::uint8_t keys[256]) {
    std::memset(keys, 0, 256);
}
MouseState Sdl2Host::ReadMouse() {
    return {};
}
bool Sdl2Host::PadInSlot(int, PadInfo*) {
    return false;
}
bool Sdl2Host::ReadPad(int, PadState*) {
    return false;
}
bool Sdl2Host::SetPadRumble(int, int, int) {
    return false;
}

#endif

}  // namespace host
