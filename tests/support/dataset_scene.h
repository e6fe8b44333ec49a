// What the tests of scenes on the generated data set share: the engine started over the
// software renderer in the test's folder, which holds the data set's Data folder and an
// empty Save folder, and keys pressed as the default key-to-pad map reads them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/framework/startup_settings.h"
#include "platform/d3d9/d3d9.h"
#include "platform/host/headless.h"
#include "platform/win32/window.h"

// Keys by their Windows virtual key and DirectInput key code.
struct TestKey {
    int virtualKey;
    int keyCode;
};
inline constexpr TestKey kTestKeyEscape{0x1B, 0x01};
inline constexpr TestKey kTestKeyDecide{0x5A, 0x2C};  // Z: pad button 0
inline constexpr TestKey kTestKeyCancel{0x58, 0x2D};  // X: pad button 1

// The key goes down or up with the next message pass.
inline void PushKey(host::HeadlessHost& host, TestKey key, bool down) {
    host::Event event;
    event.kind = down ? host::EventKind::kKeyDown : host::EventKind::kKeyUp;
    event.virtualKey = key.virtualKey;
    event.scanCode = key.keyCode;
    host.Push(event);
}

// Makes `folder` (the current directory) the run folder of the data set at `data` and starts
// the engine's settings there. The software renderer draws: the same pixels on every
// machine; keys an earlier test left down live in the window manager's queues.
inline void StartInDatasetFolder(const std::string& folder, const std::filesystem::path& data) {
    D3D9StandIn().failCreateDevice = true;
    ResetWindowManager();
    std::filesystem::create_directory_symlink(data, folder + "/Data");
    std::filesystem::create_directory(folder + "/Save");
    ASSERT_TRUE(ApplyStartupSettings());
}
