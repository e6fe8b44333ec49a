/*
 * Tests the system-information calls of the Win32 layer: the reported OS version and changing it,
 * processor count, OEM code page, memory status, CPUID and the time-stamp and performance
 * counters. Version and processor overrides are process-wide settings that each test undoes. The
 * counter tests install a headless host, whose clock Sleep and YieldProcessor advance by exact
 * amounts, and reinstall the previous host afterwards.
 */
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/headless.h"
#include "platform/host/host.h"

namespace {

OSVERSIONINFOA QueryVersion() {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    EXPECT_TRUE(GetVersionExA(&v));
    return v;
}

TEST(SysInfo, ReportsWindows7ByDefault) {
    OSVERSIONINFOA v = QueryVersion();
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.dwMajorVersion, 6u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_STREQ(v.szCSDVersion, "Service Pack 1");

    // A size smaller than the structure makes the call fail, so callers must fill
    // dwOSVersionInfoSize first.
    v.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&v));
}

TEST(SysInfo, VersionCanBeChanged) {
    SetStandInOsVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, "A");
    OSVERSIONINFOA v = QueryVersion();
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(v.dwMinorVersion, 10u);
    EXPECT_EQ(v.dwBuildNumber, 2222u);
    EXPECT_STREQ(v.szCSDVersion, "A");
    // The override is process-wide, so it is reset here and the default major version 6 is checked
    // to come back.
    ResetStandInOsVersion();
    EXPECT_EQ(QueryVersion().dwMajorVersion, 6u);
}

TEST(SysInfo, ProcessorsAndCodePage) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    SetStandInProcessorCount(1);
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, 1u);
    SetStandInProcessorCount(0);
    EXPECT_EQ(GetOEMCP(), 932u);
}

TEST(SysInfo, MemoryStatus) {
    MEMORYSTATUSEX ex{};
    // dwLength is still zero, so the call fails until the size is set.
    EXPECT_FALSE(GlobalMemoryStatusEx(&ex));
    ex.dwLength = sizeof ex;
    ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
    EXPECT_GT(ex.ullTotalPhys, 0u);
    EXPECT_LE(ex.ullAvailPhys, ex.ullTotalPhys);
    MEMORYSTATUS old{};
    GlobalMemoryStatus(&old);
    EXPECT_GT(old.dwTotalPhys, 0u);
    EXPECT_LE(old.dwAvailPhys, old.dwTotalPhys);
}

TEST(SysInfo, ProcessorIdentification) {
    int registers[4] = {-1, -1, -1, -1};
    CpuId(registers, 0);
    // Without CPUID, function 0 writes zero into the first register instead of leaving the -1.
    if (!CpuIdAvailable()) {
        EXPECT_EQ(registers[0], 0);
        return;
    }
    EXPECT_GE(registers[0], 1);  // highest standard function
    char vendor[13] = {};
    // Function 0 spells the vendor in EBX, EDX, ECX order, which are registers 1, 3 and 2; a full
    // 12-character name shows all three were filled.
    std::memcpy(vendor, &registers[1], 4);
    std::memcpy(vendor + 4, &registers[3], 4);
    std::memcpy(vendor + 8, &registers[2], 4);
    EXPECT_EQ(std::strlen(vendor), 12u);
}

TEST(SysInfo, TimeStampCounterFollowsHostClock) {
    auto previous = host::Install(std::make_unique<host::HeadlessHost>());
    const ULONGLONG before = ReadTimeStampCounter();
    Sleep(100);
    // Sleep(100) moves the host clock by 100 ms, so the counter moves by exactly a tenth of
    // kStandInProcessorHz.
    EXPECT_EQ(ReadTimeStampCounter() - before, kStandInProcessorHz / 10);
    host::Install(std::move(previous));
}

TEST(SysInfo, SpinWaitMovesTheVirtualClock) {
    auto previous = host::Install(std::make_unique<host::HeadlessHost>());
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    for (int i = 0; i < 5; ++i)
        YieldProcessor();
    QueryPerformanceCounter(&after);
    // Each YieldProcessor advances the performance counter by 1000 ticks, so five calls give 5000.
    EXPECT_EQ(after.QuadPart - before.QuadPart, 5000);
    host::Install(std::move(previous));
}

}  // namespace
