// An engine started on a fresh headless host, with its window's first messages passed;
// ended again, with the window manager, clipboard and IME forgotten, after the test.
#pragma once

#include "engine/core/system.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_settings.h"
#include "platform/imm/imm.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"

class StartedEngineTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetWindowManager();
        ResetClipboardStandIn();
        ASSERT_EQ(StartEngine(), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(ProcessWindowMessages(), 0);
        host_->ClearCalls();
    }
    void TearDown() override {
        EndEngine();
        ResetWindowManager();
        ResetClipboardStandIn();
        EngineFixture::TearDown();
    }

    HWND Window() const { return GetMainWindow(); }
    void PushHost(host::EventKind kind, const std::string& text = "", int cursor = 0) {
        host::Event event;
        event.kind = kind;
        event.text = text;
        event.cursor = cursor;
        host_->Push(event);
    }
};
