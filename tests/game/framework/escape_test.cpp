// The whole program on the headless host: Escape ends the first scene, and the program.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "game/framework/entry.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr std::uint64_t kSecond = 1000000000;

class EscapeTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetWindowManager();
        EnterFolder();
    }
    void TearDown() override {
        EndEngine();
        ResetWindowManager();
        EngineFixture::TearDown();
    }

    static host::Event Escape(host::EventKind kind) {
        host::Event event;
        event.kind = kind;
        event.virtualKey = 0x1B;
        event.scanCode = 0x01;
        return event;
    }
};

TEST_F(EscapeTest, EscapeEndsTheSplashSceneAndTheProgram) {
    const std::uint64_t start = host_->NowNanoseconds();
    host_->PushAtTime(start + 2 * kSecond, Escape(host::EventKind::kKeyDown));
    // Should Escape go unheard, the closed window ends the program much later instead.
    host::Event close;
    close.kind = host::EventKind::kClose;
    host_->PushAtTime(start + 60 * kSecond, close);

    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(host_->WindowsOpened(), 1);
    EXPECT_FALSE(host_->WindowOpen());
    std::uint64_t ran = host_->NowNanoseconds() - start;
    EXPECT_GE(ran, 2 * kSecond);
    EXPECT_LT(ran, 3 * kSecond) << "ended by the close, not by Escape";
}

}  // namespace
