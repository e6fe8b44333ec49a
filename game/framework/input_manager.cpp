#include "game/framework/input_manager.h"

#include <algorithm>

#include "engine/engine.h"
#include "game/framework/table_reader.h"

namespace {

constexpr int kEscapeKey = 0x01;
constexpr int kInputConfigurationLine = 1;
constexpr int kHoldLimit = 1000;
// Pad 1 with the keyboard's row of the key-to-pad map.
constexpr int kKeyboardAndPad1 = 0x1000 + 1;

// The default masks of the ActionIndex, as pad state bits.
constexpr std::array<int, kActionCount> kDefaultMasks = {32,  16,   64,   256, 1024, 128, 2048,
                                                         512, 4096, 8192, 1,   2,    4,   8};

struct InputConfiguration {
    int devices = 1;
    int buttons = kActionCount;
};

// The device count and buttons per device, when the file gives a usable pair.
InputConfiguration ReadInputConfiguration() {
    TableReader reader;
    InputConfiguration read;
    if (!OpenDirectoryTable(reader, kInputConfigurationLine) ||
        reader.ReadTableLine({&read.devices, 1}) || reader.ReadTableLine({&read.buttons, 1}))
        return {};
    // Every default mask needs its entry, and there are ids for 16 devices only.
    if (read.devices < 1 || read.devices > kMaxInputDevices || read.buttons < 1 ||
        read.buttons > 32 || read.devices * read.buttons < kActionCount)
        return {};
    return read;
}

}  // namespace

int DefaultActionMask(int action) {
    if (action < 0 || action >= kActionCount) return 0;
    return kDefaultMasks[static_cast<std::size_t>(action)];
}

InputManager::InputManager(PadReader readPad) : readPad_(readPad ? readPad : GetPadStateBits) {
    InputConfiguration configuration = ReadInputConfiguration();
    deviceCount_ = configuration.devices;
    buttons_ = configuration.buttons;
    const std::size_t devices = static_cast<std::size_t>(deviceCount_);
    const std::size_t entries = devices * static_cast<std::size_t>(buttons_);
    current_.assign(devices, 0);
    previous_.assign(devices, 0);
    hold_.assign(entries, 0);
    masks_.assign(entries, 0);
    std::copy(kDefaultMasks.begin(), kDefaultMasks.end(), masks_.begin());
    deviceIds_[0] = kKeyboardAndPad1;
    for (int d = 1; d < kMaxInputDevices; ++d)
        deviceIds_[static_cast<std::size_t>(d)] = d + 1;
}

bool InputManager::UpdateInput() {
    if (ProcessWindowMessages() == -1) {
        quit_ = true;
        return true;
    }
    closeRequested_ = TakeWindowCloseRequest() != 0;
    for (int d = 0; d < deviceCount_; ++d) {
        const int now = current_[static_cast<std::size_t>(d)];
        const int before = previous_[static_cast<std::size_t>(d)];
        for (int b = 0; b < buttons_; ++b) {
            const std::size_t i = static_cast<std::size_t>(d * buttons_ + b);
            const int mask = masks_[i];
            hold_[i] = (mask & now) && (mask & before) ? std::min(hold_[i] + 1, kHoldLimit) : 0;
        }
    }
    previous_ = current_;
    for (int d = 0; d < deviceCount_; ++d)
        current_[static_cast<std::size_t>(d)] = readPad_(deviceIds_[static_cast<std::size_t>(d)]);
    return false;
}

int InputManager::HoldIndexOf(int mask) const {
    auto found = std::find(masks_.begin(), masks_.end(), mask);
    return found == masks_.end() ? -1 : static_cast<int>(found - masks_.begin());
}

bool InputManager::QueryInput(int mask, int device, int kind, int frames) {
    if (device < 0 || device >= deviceCount_) return false;
    const int now = current_[static_cast<std::size_t>(device)];
    const int before = previous_[static_cast<std::size_t>(device)];
    switch (kind) {
        case kQueryDown:
            return (mask & now) != 0;
        case kQueryUp:
            return (mask & now) == 0;
        case kQueryPressed:
            return (mask & now) && !(mask & before);
        case kQueryReleased:
            return (mask & before) && !(mask & now);
        case kQueryRepeat:
        case kQueryHeld: {
            int index = HoldIndexOf(mask);
            if (index < 0) return false;
            const std::size_t i = static_cast<std::size_t>(device * buttons_ + index);
            if (i >= hold_.size() || hold_[i] <= frames) return false;
            if (kind == kQueryRepeat) hold_[i] = 0;
            return true;
        }
        default:
            return false;
    }
}

bool InputManager::EscapeDown() const {
    return CheckKeyDown(kEscapeKey) != 0;
}

void InputManager::ApplyKeyConfiguration(const std::vector<int>& saved) {
    // The options save only pad buttons for the reassignable actions. Anything else comes
    // from a damaged save file and would put an action on a direction (down deciding too) or
    // on several buttons; decide and cancel on one button would leave menus that cannot be
    // answered, the options' own included.
    const std::size_t n =
        std::min({saved.size(), masks_.size(), std::size_t{kReassignableActions}});
    for (std::size_t i = 0; i < n; ++i) {
        if (std::find(kPadButtonMasks.begin(), kPadButtonMasks.end(), saved[i]) !=
            kPadButtonMasks.end())
            masks_[i] = saved[i];
    }
    if (masks_[kActionDecide] == masks_[kActionCancel]) {
        masks_[kActionDecide] = DefaultActionMask(kActionDecide);
        masks_[kActionCancel] = DefaultActionMask(kActionCancel);
    }
}
