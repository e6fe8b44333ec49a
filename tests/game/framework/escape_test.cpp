// The whole program on the headless host: Escape or closing the window ends the first scene,
// and the program, at once (the play scene alone saves before it ends).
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

    static host::Event Close() {
        host::Event close;
        close.kind = host::EventKind::kClose;
        return close;
    }
    // The program runs from its start; `leave` comes after 2 seconds and ends it within the
    // next second. Should it go unheard, `fallback` ends the program much later instead.
    void ExpectTheProgramEndsAtOnceBy(const host::Event& leave, const host::Event& fallback) {
        const std::uint64_t start = host_->NowNanoseconds();
        host_->PushAtTime(start + 2 * kSecond, leave);
        host_->PushAtTime(start + 60 * kSecond, fallback);

        EXPECT_EQ(RunProgram(), 0);
        EXPECT_EQ(host_->WindowsOpened(), 1);
        EXPECT_FALSE(host_->WindowOpen());
        std::uint64_t ran = host_->NowNanoseconds() - start;
        EXPECT_GE(ran, 2 * kSecond);
        EXPECT_LT(ran, 3 * kSecond) << "ended by the fallback";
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
    ExpectTheProgramEndsAtOnceBy(Escape(host::EventKind::kKeyDown), Close());
}

TEST_F(EscapeTest, TheWindowsCloseEndsTheSplashSceneAndTheProgram) {
    ExpectTheProgramEndsAtOnceBy(Close(), Escape(host::EventKind::kKeyDown));
}

}  // namespace
