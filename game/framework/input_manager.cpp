#include "game/framework/input_manager.h"

#include "engine/engine.h"

namespace {
constexpr int kEscapeScanCode = 1;
}

bool InputManager::UpdateInput() {
    if (ProcessWindowMessages() == -1) quit_ = true;
    return quit_;
}

bool InputManager::EscapeDown() const {
    return CheckKeyDown(kEscapeScanCode) != 0;
}
