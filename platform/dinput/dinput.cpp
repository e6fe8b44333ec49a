/*
 * Implements DirectInput 7 and 8 over the host's keyboard, mouse and pad slots. CreateInputObject
 * builds a DirectInput whose version fixes which interface it answers; after Initialize it lists
 * pads and makes Devices, each of which needs SetDataFormat and then Acquire before GetDeviceState
 * reads the host. A pad is named by an instance GUID carrying its slot and host id, and each pad
 * call checks that id again, so a pad replaced in its slot reports DIERR_INPUTLOST. Effects made
 * on a pad write motor strengths into the shared gMotors table and send them to the host, and
 * every object here counts itself in gLiveObjects.
 */
#include "platform/dinput/dinput.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "platform/host/text_encoding.h"
#include "platform/win32/com_object.h"
#include "platform/win32/window.h"

// The stand-in's own ids: only this program's objects ever see them.
const CLSID CLSID_DirectInput = {0x4B7A0001, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x07}};
const CLSID CLSID_DirectInput8 = {0x4B7A0001, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x08}};
const IID IID_IDirectInput7A = {0x4B7A0002, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x07}};
const IID IID_IDirectInput8A = {0x4B7A0002, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x08}};
const IID IID_IDirectInputDevice7A = {0x4B7A0003, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 7}};
const IID IID_IDirectInputDevice8A = {0x4B7A0003, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 8}};
const GUID GUID_SysMouse = {0x4B7A0004, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x01}};
const GUID GUID_SysKeyboard = {0x4B7A0004, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x02}};
const GUID GUID_Sine = {0x4B7A0005, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x01}};
const GUID GUID_ConstantForce = {0x4B7A0005, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x02}};
const GUID DIPROP_BUFFERSIZE = {0x4B7A0006, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x01}};
const GUID DIPROP_RANGE = {0x4B7A0006, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x04}};
const GUID DIPROP_DEADZONE = {0x4B7A0006, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0x05}};

// Only dwDataSize is filled in, and SetDataFormat compares it, and nothing else, with the device's
// StateSize.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 0, 0, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), 0, 0, sizeof(DIMOUSESTATE2), 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), 0, 0, sizeof(DIJOYSTATE), 0, nullptr};

// GetDeviceState and GetDeviceInfo check caller sizes against these structures, so their layouts
// must keep these sizes.
static_assert(sizeof(DIJOYSTATE) == 80);
static_assert(sizeof(DIMOUSESTATE2) == 20);
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);

namespace {

std::atomic<int> gLiveObjects{0};

// A pad's instance id: the family of pad ids with the slot in Data2 and the host's device id
// in Data4, so a device made from it reaches that pad and no other.
constexpr DWORD kPadInstanceFamily = 0x4B7A0010;
const GUID kPadProduct = {0x4B7A0011, 0x0001, 0x4B56, {0x84, 0x49, 0, 0, 0, 0, 0, 0}};

// Example: slot 2 puts 2 in Data2, and the eight bytes of id are copied into Data4 in the host's
// byte order, which DecodePadInstance reads back the same way.
GUID PadInstanceGuid(int slot, std::uint64_t id) {
    GUID guid{kPadInstanceFamily, static_cast<WORD>(slot), 0x4B56, {}};
    std::memcpy(guid.Data4, &id, sizeof id);
    return guid;
}

bool DecodePadInstance(REFGUID guid, int* slot, std::uint64_t* id) {
    if (guid.Data1 != kPadInstanceFamily || guid.Data3 != 0x4B56) return false;
    // The slot bound keeps a caller's GUID from naming a slot at or past host::kPadSlots, which
    // also sizes gMotors.
    if (guid.Data2 >= host::kPadSlots) return false;
    *slot = guid.Data2;
    std::memcpy(id, guid.Data4, sizeof *id);
    return true;
}

// The pad in the slot is still the one the id names.
bool PadPresent(int slot, std::uint64_t id, host::PadInfo* info = nullptr) {
    host::PadInfo found;
    // If the slot now holds a pad with another id this fails, so a device or effect made for the
    // old pad stops working instead of reaching the new one.
    if (!host::Current().PadInSlot(slot, &found) || found.id != id) return false;
    if (info) *info = found;
    return true;
}

void CopyName(CHAR (&to)[260], const std::string& utf8) {
    // The text is converted to CP932 first, and snprintf then cuts it to 259 bytes plus the
    // terminator.
    std::string text = host::Utf8ToCp932(utf8);
    std::snprintf(to, sizeof to, "%s", text.c_str());
}

// A raw host axis (-32768 .. 32767) in the range [min, max], with the dead zone (0-10000 of
// the half range around the centre) cut out and the rest stretched back to the full range.
// Worked in doubled units so odd ranges keep their exact centre.
LONG ScaleAxis(int raw, LONG min, LONG max, DWORD deadZone) {
    // Clamping -32768 to -32767 makes both ends equal in magnitude. With a dead zone of 10000,
    // dead is 32767, so every input returns the centre and the division below never meets zero.
    // For 0..65535 with no dead zone, raw 0 gives 65535 / 2 = 32767, raw 32767 gives (65535 +
    // 65535) / 2 = 65535 and raw -32767 gives 0.
    long long r = std::clamp(raw, -32767, 32767);
    long long dead = static_cast<long long>(std::min<DWORD>(deadZone, 10000)) * 32767 / 10000;
    long long centre2 = static_cast<long long>(min) + max;
    long long span2 = static_cast<long long>(max) - min;
    long long magnitude = r < 0 ? -r : r;
    if (magnitude <= dead) return static_cast<LONG>(centre2 / 2);
    // With dead zone 1000 on 0..65535, dead is 3276, and raw 16384 gives offset2 = 13108 * 65535 /
    // 29491 = 29128, so the result is (65535 + 29128) / 2 = 47331.
    long long offset2 = (magnitude - dead) * span2 / (32767 - dead);
    return static_cast<LONG>((r < 0 ? centre2 - offset2 : centre2 + offset2) / 2);
}

// Motor strengths of the effects playing on each pad slot: constant forces drive the low
// (heavy) motor, periodic ones the high motor.
struct PadMotors {
    int low = 0;
    int high = 0;
};
// One pair per slot, shared by all effects on that slot: an effect writes only its own motor, so
// two effects of the same kind leave whichever value was written last.
PadMotors gMotors[host::kPadSlots];

// An object of the library, counted among the live ones while it exists.
template <class Interface>
class Counted : public ComObject<Interface> {
public:
    // The count rises here and falls in the destructor, so LiveDirectInputObjects sees every
    // DirectInput, Device and Effect that exists.
    Counted() { ++gLiveObjects; }

protected:
    ~Counted() override { --gLiveObjects; }
};

class Effect final : public Counted<IDirectInputEffect> {
public:
    Effect(int slot, std::uint64_t padId, bool constant, int strength)
        : slot_(slot), padId_(padId), constant_(constant), strength_(strength) {}
    // Destroying a playing effect therefore sets its motor back to 0.
    ~Effect() override { Stop(); }

    // No interface is answered; the effect is reached only through the pointer CreateEffect hands
    // out.
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Start(DWORD, DWORD) override {
        // The arguments are ignored: an effect plays until Stop, and a pad gone from its slot
        // refuses to start.
        if (!PadPresent(slot_, padId_)) return DIERR_INPUTLOST;
        playing_ = true;
        return Apply() ? DI_OK : DIERR_INPUTLOST;
    }
    HRESULT Stop() override {
        if (!playing_) return DI_OK;
        playing_ = false;
        // playing_ is cleared before Apply so the motor is written as 0; when the pad has left, no
        // host call is made but the effect still counts as stopped.
        if (PadPresent(slot_, padId_)) Apply();
        return DI_OK;
    }

private:
    bool Apply() {
        // A constant force writes the low motor and the sine effect the high one; the other motor
        // keeps its value from gMotors.
        PadMotors& motors = gMotors[slot_];
        (constant_ ? motors.low : motors.high) = playing_ ? strength_ : 0;
        return host::Current().SetPadRumble(slot_, motors.low, motors.high);
    }

    int slot_;
    std::uint64_t padId_;
    bool constant_;
    int strength_;  // 0-65535
    bool playing_ = false;
};

enum class DeviceKind { kKeyboard, kMouse, kPad };

class Device final : public Counted<IDirectInputDevice8A> {
public:
    Device(DeviceKind kind, int slot, std::uint64_t padId)
        : kind_(kind), slot_(slot), padId_(padId) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        return AnswerQuery<IDirectInputDevice8A>(
            this, iid, object, {IID_IDirectInputDevice7A, IID_IDirectInputDevice8A});
    }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
        // The caller must set dwSize to the full structure; everything after it is cleared before
        // the fields are filled.
        if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
        std::memset(reinterpret_cast<BYTE*>(info) + sizeof info->dwSize, 0,
                    sizeof *info - sizeof info->dwSize);
        if (kind_ != DeviceKind::kPad) {
            info->guidInstance = kind_ == DeviceKind::kKeyboard ? GUID_SysKeyboard : GUID_SysMouse;
            // Keyboard and mouse report their fixed GUIDs as both instance and product.
            info->guidProduct = info->guidInstance;
            CopyName(info->tszInstanceName, kind_ == DeviceKind::kKeyboard ? "Keyboard" : "Mouse");
            CopyName(info->tszProductName, kind_ == DeviceKind::kKeyboard ? "Keyboard" : "Mouse");
            return DI_OK;
        }
        host::PadInfo pad;
        // A pad that has left or been replaced in its slot yields DIERR_INPUTLOST.
        if (!PadPresent(slot_, padId_, &pad)) return DIERR_INPUTLOST;
        FillPadInstance(slot_, pad, info);
        return DI_OK;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (!format) return DIERR_INVALIDPARAM;
        // The format can only change while unacquired, and Acquire refuses until one has been
        // accepted; a size that differs from StateSize, such as 20 bytes on a keyboard, is
        // refused.
        if (acquired_) return DIERR_ACQUIRED;
        if (format->dwDataSize != StateSize()) return DIERR_INVALIDPARAM;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        bool exclusive = flags & DISCL_EXCLUSIVE;
        bool nonExclusive = flags & DISCL_NONEXCLUSIVE;
        bool foreground = flags & DISCL_FOREGROUND;
        bool background = flags & DISCL_BACKGROUND;
        // Exactly one flag of the exclusive pair and one of the foreground pair must be set, so
        // both or neither of either pair is refused.
        if (exclusive == nonExclusive || foreground == background) return DIERR_INVALIDPARAM;
        if (!IsWindow(window)) return DIERR_INVALIDPARAM;
        // The keyboard is never held exclusively while the program is in the background.
        if (kind_ == DeviceKind::kKeyboard && exclusive && background) return DIERR_UNSUPPORTED;
        // Acquire and GetDeviceState compare window_ with the active window whenever the
        // foreground flag was chosen.
        window_ = window;
        foreground_ = foreground;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        if (IsEqualGUID(property, DIPROP_BUFFERSIZE)) {
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE)
                return DIERR_INVALIDPARAM;
            bufferSize_ = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            return DI_OK;
        }
        bool range = IsEqualGUID(property, DIPROP_RANGE);
        bool deadZone = IsEqualGUID(property, DIPROP_DEADZONE);
        if (!range && !deadZone) return DIERR_UNSUPPORTED;
        // Range and dead zone apply only to an axis the pad has, addressed by its DIJOYSTATE
        // offset; anything else is DIERR_INVALIDPARAM.
        int axis = AxisAt(*header);
        if (axis < 0) return DIERR_INVALIDPARAM;
        if (range) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            const auto* r = reinterpret_cast<const DIPROPRANGE*>(header);
            // Requiring lMin below lMax keeps span2 in ScaleAxis positive.
            if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
            axes_[axis].min = r->lMin;
            axes_[axis].max = r->lMax;
            return DI_OK;
        }
        if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
        DWORD zone = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        // Dead zones run from 0 to 10000, the whole half range at 10000.
        if (zone > 10000) return DIERR_INVALIDPARAM;
        axes_[axis].deadZone = zone;
        return DI_OK;
    }

    HRESULT SetEventNotification(HANDLE event) override {
        // host::ShouldFail can fail this call for every device or for one by its Name, such as
        // "SetEventNotification pad 1".
        if (host::ShouldFail("SetEventNotification") ||
            host::ShouldFail(("SetEventNotification " + Name()).c_str()))
            return DIERR_INVALIDPARAM;
        if (acquired_) return DIERR_ACQUIRED;
        event_ = event;
        // The event is kept but never set: the devices are read when asked.
        return DI_POLLEDDEVICE;
    }

    HRESULT Acquire() override {
        // The checks run in a fixed order: a missing format comes first, then a forced failure,
        // then an already acquired device answers DI_NOEFFECT before the focus and pad checks.
        if (!formatSet_) return DIERR_INVALIDPARAM;
        if (host::ShouldFail("Acquire")) return DIERR_OTHERAPPHASPRIO;
        if (acquired_) return DI_NOEFFECT;
        // A foreground device can only be acquired while its window is the active one.
        if (foreground_ && GetActiveWindow() != window_) return DIERR_OTHERAPPHASPRIO;
        if (kind_ == DeviceKind::kPad && !PadPresent(slot_, padId_)) return DIERR_INPUTLOST;
        acquired_ = true;
        return DI_OK;
    }

    HRESULT Unacquire() override {
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT Poll() override {
        if (!acquired_) return DIERR_NOTACQUIRED;
        // Nothing is read here, since GetDeviceState reads the host on each call; only pads answer
        // DI_OK.
        return kind_ == DeviceKind::kPad ? DI_OK : DI_NOEFFECT;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override {
        // size must equal StateSize: 256 for the keyboard, 20 for the mouse, 80 for a pad.
        if (!data || !formatSet_ || size != StateSize()) return DIERR_INVALIDPARAM;
        if (!acquired_) return DIERR_NOTACQUIRED;
        // A foreground device is taken away when its window loses the focus.
        if (foreground_ && GetActiveWindow() != window_) {
            // With acquired_ cleared, the caller must call Acquire again, which repeats the focus
            // check.
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        switch (kind_) {
            case DeviceKind::kKeyboard:
                host::Current().ReadKeyboard(static_cast<std::uint8_t*>(data));
                return DI_OK;
            case DeviceKind::kMouse:
                ReadMouse(static_cast<DIMOUSESTATE2*>(data));
                return DI_OK;
            case DeviceKind::kPad:
                if (!ReadPad(static_cast<DIJOYSTATE*>(data))) {
                    acquired_ = false;
                    return DIERR_INPUTLOST;
                }
                return DI_OK;
        }
        // Reached only for a kind_ outside the enumeration.
        return DIERR_INVALIDPARAM;
    }

    HRESULT CreateEffect(REFGUID kind, const DIEFFECT* effect, IDirectInputEffect** created,
                         LPUNKNOWN outer) override {
        if (!created) return DIERR_INVALIDPARAM;
        *created = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!effect || effect->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
        host::PadInfo pad;
        // Only a pad still in its slot that reports rumble accepts effects.
        if (kind_ != DeviceKind::kPad || !PadPresent(slot_, padId_, &pad) || !pad.rumble)
            return DIERR_UNSUPPORTED;
        long long magnitude;
        bool constant = IsEqualGUID(kind, GUID_ConstantForce);
        if (constant) {
            if (effect->cbTypeSpecificParams != sizeof(DICONSTANTFORCE) ||
                !effect->lpvTypeSpecificParams)
                return DIERR_INVALIDPARAM;
            // The sign of a constant force is dropped, so only its size drives the motor.
            magnitude = std::llabs(
                static_cast<const DICONSTANTFORCE*>(effect->lpvTypeSpecificParams)->lMagnitude);
        } else if (IsEqualGUID(kind, GUID_Sine)) {
            if (effect->cbTypeSpecificParams != sizeof(DIPERIODIC) ||
                !effect->lpvTypeSpecificParams)
                return DIERR_INVALIDPARAM;
            magnitude = static_cast<const DIPERIODIC*>(effect->lpvTypeSpecificParams)->dwMagnitude;
        } else {
            return DIERR_UNSUPPORTED;
        }
        long long gain = std::min<DWORD>(effect->dwGain, DI_FFNOMINALMAX);
        // Magnitude and gain are each capped at DI_FFNOMINALMAX and scaled to the motor's 0-65535:
        // half the nominal maximum at full gain gives about 32767, and half gain halves that
        // again.
        long long strength = std::min<long long>(magnitude, DI_FFNOMINALMAX) * gain /
                             DI_FFNOMINALMAX * 65535 / DI_FFNOMINALMAX;
        *created = new Effect(slot_, padId_, constant, static_cast<int>(strength));
        return DI_OK;
    }

    // EnumDevices uses this too, so the guidInstance a caller receives is the one Make decodes
    // back to this slot and id.
    static void FillPadInstance(int slot, const host::PadInfo& pad, DIDEVICEINSTANCEA* info) {
        info->guidInstance = PadInstanceGuid(slot, pad.id);
        info->guidProduct = kPadProduct;
        info->dwDevType = DIDEVTYPE_JOYSTICK;
        CopyName(info->tszInstanceName, pad.name);
        CopyName(info->tszProductName, pad.product);
    }

private:
    // Until SetProperty changes them, an axis reports 0..65535 with no dead zone.
    struct AxisSetting {
        LONG min = 0;
        LONG max = 65535;
        DWORD deadZone = 0;
    };

    // The device as tests name it when they make one of its calls fail.
    std::string Name() const {
        if (kind_ == DeviceKind::kKeyboard) return "keyboard";
        if (kind_ == DeviceKind::kMouse) return "mouse";
        return "pad " + std::to_string(slot_);
    }

    DWORD StateSize() const {
        switch (kind_) {
            case DeviceKind::kKeyboard:
                return 256;
            case DeviceKind::kMouse:
                return sizeof(DIMOUSESTATE2);
            case DeviceKind::kPad:
                break;
        }
        return sizeof(DIJOYSTATE);
    }

    // The axis a property addresses by its offset in DIJOYSTATE; -1 when the device has none.
    int AxisAt(const DIPROPHEADER& header) const {
        // Example: dwObj 8 is lZ and gives axis 2, accepted only if bit 2 of the pad's axes mask
        // is set; offsets not on a 4-byte boundary or past lRz return -1.
        if (kind_ != DeviceKind::kPad || header.dwHow != DIPH_BYOFFSET) return -1;
        if (header.dwObj % 4 != 0 || header.dwObj > DIJOFS_RZ) return -1;
        int axis = static_cast<int>(header.dwObj / 4);
        host::PadInfo pad;
        if (!PadPresent(slot_, padId_, &pad) || !(pad.axes & (1 << axis))) return -1;
        return axis;
    }

    void ReadMouse(DIMOUSESTATE2* state) {
        // Movement and wheel are copied as the host returns them, and bit i of the button mask
        // sets button i to 0x80.
        host::MouseState mouse = host::Current().ReadMouse();
        state->lX = mouse.dx;
        state->lY = mouse.dy;
        state->lZ = mouse.wheel;
        for (int i = 0; i < 8; ++i)
            state->rgbButtons[i] = (mouse.buttons >> i) & 1 ? 0x80 : 0;
    }

    bool ReadPad(DIJOYSTATE* state) {
        host::PadInfo pad;
        host::PadState now;
        // A pad missing from its slot, or a failed host read, makes GetDeviceState drop
        // acquisition.
        if (!PadPresent(slot_, padId_, &pad) || !host::Current().ReadPad(slot_, &now)) return false;
        // This order matches the axes_ index and AxisAt's offset / 4 numbering.
        LONG* axes[host::kPadAxes] = {&state->lX,  &state->lY,  &state->lZ,
                                      &state->lRx, &state->lRy, &state->lRz};
        for (int i = 0; i < host::kPadAxes; ++i) {
            const AxisSetting& axis = axes_[i];
            // An axis the pad lacks reads as raw 0 and so sits at the centre of its range.
            int raw = (pad.axes & (1 << i)) ? now.axes[i] : 0;
            *axes[i] = ScaleAxis(raw, axis.min, axis.max, axis.deadZone);
        }
        state->rglSlider[0] = state->rglSlider[1] = 0;
        for (int i = 0; i < host::kPadHats; ++i) {
            // A negative hat is reported as 0xFFFFFFFF, the centred value; other values pass
            // through unchanged.
            state->rgdwPOV[i] = now.hats[i] < 0 ? 0xFFFFFFFFu : static_cast<DWORD>(now.hats[i]);
        }
        for (int i = 0; i < host::kPadButtons; ++i)
            state->rgbButtons[i] = now.buttons[i] ? 0x80 : 0;
        return true;
    }

    DeviceKind kind_;
    int slot_;
    std::uint64_t padId_;
    bool formatSet_ = false;
    bool acquired_ = false;
    bool foreground_ = false;
    HWND window_ = nullptr;
    HANDLE event_ = nullptr;
    DWORD bufferSize_ = 0;
    AxisSetting axes_[host::kPadAxes];
};

// The input object; one class serves both versions' interfaces.
class DirectInput final : public Counted<IDirectInput7A>, public IDirectInput8A {
public:
    explicit DirectInput(DWORD version) : version_(version) {}
    ~DirectInput() override { host::RecordCall("IDirectInput::Release"); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Each object answers only its own version's interface; any other IID returns
        // E_NOINTERFACE with *object null.
        if (version_ == 0x0700 && IsEqualGUID(iid, IID_IDirectInput7A)) {
            *object = static_cast<IDirectInput7A*>(this);
        } else if (version_ == 0x0800 && IsEqualGUID(iid, IID_IDirectInput8A)) {
            *object = static_cast<IDirectInput8A*>(this);
        } else {
            return E_NOINTERFACE;
        }
        // Both views share the one count in Counted<IDirectInput7A>, and AddRef and Release below
        // forward there as well.
        Counted<IDirectInput7A>::AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return Counted<IDirectInput7A>::AddRef(); }
    ULONG Release() override { return Counted<IDirectInput7A>::Release(); }

    HRESULT Initialize(HINSTANCE instance, DWORD version) override {
        if (!instance) return DIERR_INVALIDPARAM;
        if (host::ShouldFail(version_ == 0x0800 ? "IDirectInput8::Initialize"
                                                : "IDirectInput7::Initialize"))
            return DIERR_NOTINITIALIZED;
        // An 8 object needs exactly 0x0800, while a 7 object accepts 0x0300 through 0x0700, so
        // 0x0500 passes and 0x0800 is refused.
        if (version_ == 0x0800 ? version != 0x0800 : (version < 0x0300 || version > 0x0700))
            return DIERR_OLDDIRECTINPUTVERSION;
        initialised_ = true;
        return DI_OK;
    }

    HRESULT EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID context,
                        DWORD) override {
        if (!initialised_) return DIERR_NOTINITIALIZED;
        if (!callback) return DIERR_INVALIDPARAM;
        // Keyboard and mouse are never listed; any type other than joystick succeeds with no
        // callback.
        if ((type & 0xFF) != DIDEVTYPE_JOYSTICK) return DI_OK;  // only pads are listed
        for (int slot = 0; slot < host::kPadSlots; ++slot) {
            host::PadInfo pad;
            if (!host::Current().PadInSlot(slot, &pad)) continue;
            DIDEVICEINSTANCEA info{};
            info.dwSize = sizeof info;
            Device::FillPadInstance(slot, pad, &info);
            // A callback answering DIENUM_STOP ends the walk; empty slots are skipped.
            if (callback(&info, context) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    HRESULT CreateDeviceEx(REFGUID device, REFIID iid, LPVOID* created, LPUNKNOWN outer) override {
        if (!created) return DIERR_INVALIDPARAM;
        *created = nullptr;
        // Only the version 7 device interface is accepted here; the device is made as the 8
        // interface and handed out through its 7 base.
        if (!IsEqualGUID(iid, IID_IDirectInputDevice7A)) return E_NOINTERFACE;
        IDirectInputDevice8A* made = nullptr;
        HRESULT result = Make(device, &made, outer);
        *created = static_cast<IDirectInputDevice7A*>(made);
        return result;
    }

    HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** created, LPUNKNOWN outer) override {
        if (!created) return DIERR_INVALIDPARAM;
        *created = nullptr;
        return Make(device, created, outer);
    }

private:
    HRESULT Make(REFGUID device, IDirectInputDevice8A** created, LPUNKNOWN outer) {
        if (!initialised_) return DIERR_NOTINITIALIZED;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The forced-failure name is chosen before the GUID is checked, so any GUID other than
        // keyboard or mouse is tested as "CreateDevice pad".
        const char* name = IsEqualGUID(device, GUID_SysKeyboard) ? "CreateDevice keyboard"
                           : IsEqualGUID(device, GUID_SysMouse)  ? "CreateDevice mouse"
                                                                 : "CreateDevice pad";
        if (host::ShouldFail(name)) return DIERR_DEVICENOTREG;
        int slot = -1;
        std::uint64_t id = 0;
        // A pad GUID must decode and its pad must still be present; anything else, including a
        // stale pad GUID, gives DIERR_DEVICENOTREG.
        if (IsEqualGUID(device, GUID_SysKeyboard)) {
            *created = new Device(DeviceKind::kKeyboard, -1, 0);
        } else if (IsEqualGUID(device, GUID_SysMouse)) {
            *created = new Device(DeviceKind::kMouse, -1, 0);
        } else if (DecodePadInstance(device, &slot, &id) && PadPresent(slot, id)) {
            *created = new Device(DeviceKind::kPad, slot, id);
        } else {
            return DIERR_DEVICENOTREG;
        }
        return DI_OK;
    }

    DWORD version_;
    bool initialised_ = false;
};

}  // namespace

namespace {

HRESULT CreateInputObject(DWORD version, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The version passed in decides which IID the query accepts, so asking a version 7 object for
    // IID_IDirectInput8A fails with E_NOINTERFACE and *object stays null.
    auto* made = new DirectInput(version);
    HRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
}

}  // namespace

HRESULT CreateDirectInput7Object(REFIID iid, void** object) {
    return CreateInputObject(0x0700, iid, object);
}

HRESULT CreateDirectInput8Object(REFIID iid, void** object) {
    return CreateInputObject(0x0800, iid, object);
}

int LiveDirectInputObjects() {
    return gLiveObjects.load();
}
