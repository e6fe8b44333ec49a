#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/host/sdl2_host.h"
#include "platform/win32/win32.h"
#include "tests/support/headless_fixture.h"

namespace {

using Modules = HeadlessFixture;

TEST_F(Modules, LoadedModuleGivesItsFunctions) {
    HMODULE winmm = LoadLibraryA("WINMM.DLL");  // names are case-insensitive
    ASSERT_NE(winmm, nullptr);
    auto timeGetTimeEntry = ProcCast<decltype(&timeGetTime)>(GetProcAddress(winmm, "timeGetTime"));
    ASSERT_NE(timeGetTimeEntry, nullptr);
    EXPECT_EQ(timeGetTimeEntry(), timeGetTime());
    EXPECT_EQ(GetProcAddress(winmm, "waveOutOpen"), nullptr);  // not provided
    EXPECT_EQ(StandInModuleLoadCount("winmm.dll"), 1);
    EXPECT_TRUE(FreeLibrary(winmm));
    EXPECT_EQ(StandInModuleLoadCount("winmm.dll"), 0);
    EXPECT_EQ(GetProcAddress(winmm, "timeGetTime"), nullptr);  // freed: no longer valid
    EXPECT_FALSE(FreeLibrary(winmm));
}

TEST_F(Modules, UnknownAndHiddenModulesDoNotLoad) {
    EXPECT_EQ(LoadLibraryA("nothing.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    HideStandInModule("ole32.dll", true);
    EXPECT_EQ(LoadLibraryA("ole32.dll"), nullptr);
    HideStandInModule("ole32.dll", false);
    HMODULE ole32 = LoadLibraryA("ole32.dll");
    EXPECT_NE(ole32, nullptr);
    FreeLibrary(ole32);
}

TEST_F(Modules, LoadsAreCountedAndRecorded) {
    HMODULE first = LoadLibraryA("ole32.dll");
    HMODULE second = LoadLibraryA("ole32.dll");
    EXPECT_EQ(first, second);
    EXPECT_EQ(StandInModuleLoadCount("ole32.dll"), 2);
    FreeLibrary(first);
    EXPECT_NE(GetProcAddress(second, "CoInitialize"), nullptr);
    FreeLibrary(second);
    EXPECT_EQ(host_->Calls(),
              std::vector<std::string>({"LoadLibraryA ole32.dll", "LoadLibraryA ole32.dll",
                                        "FreeLibrary ole32.dll", "FreeLibrary ole32.dll"}));
}

using Com = HeadlessFixture;

TEST_F(Com, FirstInitialisationPerThreadIsOk) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(ComInitCount(), 0);
    host_->FailCall("CoInitialize");
    EXPECT_TRUE(FAILED(CoInitialize(nullptr)));
    EXPECT_EQ(ComInitCount(), 0);
}

using Process = HeadlessFixture;

// A static object whose destructor would print: ExitProcess must not run it.
struct LoudAtExit {
    ~LoudAtExit() { fputs("static destructor ran", stderr); }
};

TEST_F(Process, ExitProcessSkipsStaticDestructors) {
    EXPECT_EXIT(
        {
            static LoudAtExit loud;
            ExitProcess(static_cast<UINT>(-1));
        },
        ::testing::ExitedWithCode(255), "^$");
}

TEST_F(Process, DebugOutputReachesTheHost) {
    OutputDebugStringA("one ");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("two");
    EXPECT_EQ(host_->DebugText(), "one two");
}

// SDL's offscreen driver needs no display, so the sdl2 host can start anywhere.
using HeadlessClock = HeadlessFixture;

// A virtual local time starts where the test says, in UTC whatever the machine's zone, and
// moves with the virtual clock only; GetLocalTime reads it.
TEST_F(HeadlessClock, VirtualLocalTimeFollowsTheVirtualClock) {
    host_->UseVirtualLocalTime(1'800'000'000);  // 2027-01-15 08:00:00 UTC, a Friday
    SYSTEMTIME t{};
    GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 2027);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 15);
    EXPECT_EQ(t.wDayOfWeek, 5);
    EXPECT_EQ(t.wHour, 8);
    EXPECT_EQ(t.wMinute, 0);
    EXPECT_EQ(t.wSecond, 0);
    host_->Advance(16 * 3600 * 1'000'000'000ull + 61'500'000'000ull);
    GetLocalTime(&t);
    EXPECT_EQ(t.wDay, 16);
    EXPECT_EQ(t.wHour, 0);
    EXPECT_EQ(t.wMinute, 1);
    EXPECT_EQ(t.wSecond, 1);
}

TEST_F(HeadlessClock, PresentHookRunsAfterEachFrameIsKept) {
    std::vector<int> seen;
    host_->SetPresentHook([&] { seen.push_back(host_->FramesPresented()); });
    const std::uint32_t pixel = 0x123456;
    host_->PresentFrame(&pixel, 1, 1, 1);
    host_->PresentFrame(&pixel, 1, 1, 1);
    host_->SetPresentHook({});
    host_->PresentFrame(&pixel, 1, 1, 1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(host_->LastFrame().pixels, std::vector<std::uint32_t>{0x123456});
}

TEST(Sdl2Host, StartsWithAVideoDriverAndKeepsTime) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    host::Sdl2Host sdl2;
    if (!sdl2.Started()) GTEST_SKIP() << "SDL has no offscreen video driver here";
    EXPECT_STREQ(sdl2.Name(), "sdl2");
    host::DesktopMode desktop = sdl2.Desktop();
    EXPECT_GT(desktop.width, 0);
    EXPECT_GT(desktop.height, 0);
    EXPECT_EQ(desktop.bitsPerPixel, 32);  // XRGB8888 storage
    std::uint64_t before = sdl2.NowNanoseconds();
    sdl2.SleepMilliseconds(2);
    EXPECT_GE(sdl2.NowNanoseconds() - before, 2000000u);
}

// Without a display the program gets no host at all (it tells the player and ends); the
// headless host is for tests only.
TEST(Sdl2Host, ProgramGetsNoHostWithoutADisplay) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_EQ(host::MakeProgramHost(), nullptr);
    // Without a display SDL itself falls back on its screenless driver: still none.
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", "", 1);
    setenv("WAYLAND_DISPLAY", "", 1);
    EXPECT_EQ(host::MakeProgramHost(), nullptr);
}

}  // namespace
