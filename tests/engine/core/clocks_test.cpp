#include "engine/core/clocks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/system_state.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"

namespace {

class ClocksTest : public EngineFixture {
protected:
    std::uint64_t Nanoseconds() { return host_->NowNanoseconds(); }
    void UsePerformanceCounter() {
        gSystemState.performanceCounterUsable = 1;
        gSystemState.performanceFrequency = 1000000000;
    }
    // A started engine on a processor whose counter runs at half the stand-in's 3 GHz
    // clock, so readings through it differ from the performance counter's.
    void UseProcessorCounterAtHalfClock() {
        gSystemState.run.initialised = 1;
        gSystemState.report.processorCounterUsable = 1;
        gSystemState.report.processorClock = 1500000000;
    }
};

TEST_F(ClocksTest, MilliCountIsNeverNegative) {
    // Just past 2^31 ms, where the unmasked count would turn negative as an int.
    host_->Advance((std::uint64_t{1} << 31) * 1000000u);
    const int count = GetMilliCount();
    EXPECT_GE(count, 0);
    EXPECT_EQ(static_cast<unsigned>(count), timeGetTime() & 0x7FFFFFFFu);
}

TEST_F(ClocksTest, MicroCountSources) {
    // No performance counter: the millisecond clock, unmasked.
    EXPECT_EQ(GetMicroCount(0), std::int64_t{timeGetTime()} * 1000);
    UsePerformanceCounter();
    EXPECT_EQ(GetMicroCount(0), static_cast<std::int64_t>(Nanoseconds() / 1000));
    UseProcessorCounterAtHalfClock();
    EXPECT_EQ(GetMicroCount(0), static_cast<std::int64_t>(Nanoseconds() / 1000));
    EXPECT_EQ(GetMicroCount(1), static_cast<std::int64_t>(Nanoseconds() / 500));
}

TEST_F(ClocksTest, ProcessorCounterNeedsAStartedEngine) {
    UsePerformanceCounter();
    UseProcessorCounterAtHalfClock();
    gSystemState.run.initialised = 0;
    EXPECT_EQ(GetMicroCount(1), static_cast<std::int64_t>(Nanoseconds() / 1000));
    gSystemState.run.initialised = 1;
    gSystemState.report.processorClock = 0;  // never measured
    EXPECT_EQ(GetMicroCount(1), static_cast<std::int64_t>(Nanoseconds() / 1000));
}

TEST_F(ClocksTest, LargeCountsDoNotOverflow) {
    // 10^18 ns: count * 10^6 needs 80 bits.
    host_->Advance(1000000000000000000ull - Nanoseconds());
    UsePerformanceCounter();
    EXPECT_EQ(GetMicroCount(0), 1000000000000000LL);
    UseProcessorCounterAtHalfClock();
    EXPECT_EQ(GetMicroCount(1), 2000000000000000LL);
}

TEST_F(ClocksTest, LocalDateTime) {
    DateRecord date{};
    SYSTEMTIME before;
    GetLocalTime(&before);
    ASSERT_EQ(GetLocalDateTime(&date), 0);
    EXPECT_GE(date.year, before.wYear);
    EXPECT_GE(date.month, 1);
    EXPECT_LE(date.month, 12);
    EXPECT_GE(date.day, 1);
    EXPECT_LE(date.day, 31);
    EXPECT_LE(date.hour, 23);
    EXPECT_LE(date.minute, 59);
    EXPECT_LE(date.second, 60);
}

class WaitMillisTest : public ClocksTest, public testing::WithParamInterface<int> {};

TEST_P(WaitMillisTest, WaitsItsTime) {
    UsePerformanceCounter();
    const std::uint64_t start = Nanoseconds();
    ASSERT_EQ(WaitMillis(GetParam()), 0);
    const std::uint64_t waited = Nanoseconds() - start;
    const std::uint64_t wanted = std::uint64_t(std::max(GetParam(), 0)) * 1000000u;
    EXPECT_GE(waited, wanted);
    // The virtual clock moves only by the wait's own sleeps and spins.
    EXPECT_LE(waited, wanted + 1000000u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WaitMillisTest, testing::Values(500, 5, 4, 1, 0, -3));

}  // namespace
