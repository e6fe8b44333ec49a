// The whole program on the headless host: Escape or closing the window ends the first scene,
// and the program, at once (the play scene alone saves before it ends). A run whose data
// directory cannot be read ends as one that failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
        // A data directory that names nothing: every scene does without its files.
        std::filesystem::create_directory(folder_ + "/Data");
        std::ofstream(folder_ + "/Data/address.txt");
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
    // next second, with `status`. Should it go unheard, `fallback` ends the program much later
    // instead.
    void ExpectTheProgramEndsAtOnceBy(const host::Event& leave, const host::Event& fallback,
                                      int status = kExitQuit) {
        const std::uint64_t start = host_->NowNanoseconds();
        host_->PushAtTime(start + 2 * kSecond, leave);
        host_->PushAtTime(start + 60 * kSecond, fallback);

        EXPECT_EQ(RunProgram(), status);
        EXPECT_EQ(host_->WindowsOpened(), 1);
        EXPECT_FALSE(host_->WindowOpen());
        std::uint64_t ran = host_->NowNanoseconds() - start;
        EXPECT_GE(ran, 2 * kSecond);
        EXPECT_LT(ran, 3 * kSecond) << "ended by the fallback";
    }

    // A key by its Windows virtual key and DirectInput key code.
    static host::Event Key(host::EventKind kind, int virtualKey, int scanCode) {
        host::Event event;
        event.kind = kind;
        event.virtualKey = virtualKey;
        event.scanCode = scanCode;
        return event;
    }
    static host::Event Escape(host::EventKind kind) { return Key(kind, 0x1B, 0x01); }
};

TEST_F(EscapeTest, EscapeEndsTheSplashSceneAndTheProgram) {
    ExpectTheProgramEndsAtOnceBy(Escape(host::EventKind::kKeyDown), Close());
}

TEST_F(EscapeTest, TheWindowsCloseEndsTheSplashSceneAndTheProgram) {
    ExpectTheProgramEndsAtOnceBy(Close(), Escape(host::EventKind::kKeyDown));
}

// Without a data directory that can be read the run shows only why it cannot start; the key
// that ends it ends the program with a failure status.
TEST_F(EscapeTest, ARunThatCannotReadItsDataDirectoryEndsWithAFailureStatus) {
    std::filesystem::remove_all(folder_ + "/Data");
    std::filesystem::create_directories(folder_ + "/Data/address.txt");
    const host::Event z = Key(host::EventKind::kKeyDown, 0x5A, 0x2C);
    ExpectTheProgramEndsAtOnceBy(z, Close(), kExitStartFailed);
}

}  // namespace
