#include "engine/core/system_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"

namespace {

class SystemReportTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Without the time prefix each log line starts with the tab or text itself, so LogText can
        // be compared byte for byte.
        gSystemState.settings.logNoTimePrefix = 1;
        // The count line of the report then reads 4 on any machine.
        SetStandInProcessorCount(4);
        StartLogFile();
    }
    void TearDown() override {
        SetStandInProcessorCount(0);
        ResetStandInOsVersion();
        EngineFixture::TearDown();
    }
};

// What the machine's processor identification says, read independently of the report.
struct Processor {
    bool identified = false;
    unsigned features = 0;  // function 1, EDX
    std::string vendor;
    std::string brand;
};

// Returns an unidentified Processor when CPUID is unavailable. The vendor is leaf 0's EBX, EDX and
// ECX in that order (r[1], r[3], r[2]). The features are leaf 1's EDX. The brand is read only if
// the highest extended leaf reaches 0x80000004.
Processor ReadProcessor() {
    Processor p;
    if (!CpuIdAvailable()) return p;
    p.identified = true;
    int r[4];
    CpuId(r, 0);
    // Holds the 12 vendor bytes plus a zero terminator.
    char vendor[13] = {};
    std::memcpy(vendor, &r[1], 4);
    std::memcpy(vendor + 4, &r[3], 4);
    std::memcpy(vendor + 8, &r[2], 4);
    p.vendor = vendor;
    CpuId(r, 1);
    p.features = static_cast<unsigned>(r[3]);
    CpuId(r, static_cast<int>(0x80000000u));
    if (static_cast<unsigned>(r[0]) >= 0x80000004u) {
        // Each of the three brand leaves gives 16 bytes, 48 in all; the 49th byte stays zero as
        // the terminator.
        char brand[49] = {};
        for (int i = 0; i < 3; ++i) {
            CpuId(r, static_cast<int>(0x80000002u + i));
            std::memcpy(brand + 16 * i, r, 16);
        }
        p.brand = brand;
    }
    return p;
}

std::string ExpectedProcessorLines(const Processor& p) {
    if (!p.identified) return "\tＣＰＵＩＤ命令は使えません\r\n";
    std::string lines;
    if ((p.features >> 4) & 1) lines += "\tＣＰＵ動作速度：大体3.00GHz\r\n";
    if ((p.features >> 23) & 1) {
        lines += "\tＭＭＸ命令を使用します\r\n";
        if ((p.features >> 25) & 1) {
            lines += "\tＳＳＥ命令が使用可能です\r\n";
            if ((p.features >> 26) & 1) lines += "\tＳＳＥ２命令が使用可能です\r\n";
        }
    } else {
        lines += "\tＭＭＸは使えません\r\n";
    }
    lines += "\tＣＰＵベンダ：" + p.vendor + "\r\n";
    if (!p.brand.empty()) lines += "\tＣＰＵ名：" + p.brand + "\r\n";
    return lines;
}

TEST_F(SystemReportTest, WritesTheMachineToTheLog) {
    const int periodsBefore = OutstandingTimePeriods();
    ASSERT_EQ(WriteSystemReport(), 0);
    const Processor processor = ReadProcessor();
    const std::string expected = std::string("システムの情報を出力します\r\n") +
                                 "\tKorvane Ver3.05f\r\n" + "\t論理プロセッサの数 : 4\r\n" +
                                 "\tＯＳ  Windows7 ( Build 7601 Service Pack 1 )\r\n" +
                                 ExpectedProcessorLines(processor);
    EXPECT_EQ(LogText(), expected);
    // An indent back at 0 shows the report closed the indented block it opened.
    EXPECT_EQ(gSystemState.run.logIndent, 0);
    // The report's own fine timer period is given back; window creation asks for its own.
    EXPECT_EQ(OutstandingTimePeriods(), periodsBefore);
}

TEST_F(SystemReportTest, FillsWhatTheEngineReads) {
    WriteSystemReport();
    const SystemReportInfo& report = gSystemState.report;
    const Processor processor = ReadProcessor();
    EXPECT_EQ(report.processorCount, 4);
    EXPECT_EQ(report.osVersionId, kOsVersion7);
    EXPECT_STREQ(report.osLine, "Windows7 ( Build 7601 Service Pack 1 )");
    EXPECT_EQ(std::string(report.vendor), processor.vendor);
    EXPECT_EQ(std::string(report.processorName), processor.brand);
    const bool mmx = (processor.features >> 23) & 1;
    const bool sse = mmx && ((processor.features >> 25) & 1);
    EXPECT_EQ(report.mmx, mmx ? 1 : 0);
    EXPECT_EQ(report.sse, sse ? 1 : 0);
    EXPECT_EQ(report.sse2, sse && ((processor.features >> 26) & 1) ? 1 : 0);
    if ((processor.features >> 4) & 1) {
        // 100 virtual milliseconds of a 3 GHz counter.
        EXPECT_EQ(report.processorCounterUsable, 1);
        // 3,000,000,000 counts over the virtual 100 ms give speedMhz 3000 (3e9 / 1e6).
        EXPECT_EQ(report.processorClock, 3000000000LL);
        EXPECT_EQ(report.speedMhz, 3000);
    } else {
        // Without the counter bit no clock is measured and processorClock stays 0.
        EXPECT_EQ(report.processorClock, 0);
    }
}

struct VersionCase {
    DWORD platform, major, minor;
    const char* servicePack;
    const char* line;
    int id;
};

class OsVersions : public SystemReportTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(OsVersions, NamesAndIds) {
    const VersionCase& c = GetParam();
    // The build is fixed at 1234, so only the platform, version and service pack vary. An empty
    // service pack leaves two spaces before the closing bracket.
    SetStandInOsVersion(c.platform, c.major, c.minor, 1234, c.servicePack);
    WriteSystemReport();
    EXPECT_STREQ(gSystemState.report.osLine, c.line);
    EXPECT_EQ(gSystemState.report.osVersionId, c.id);
    // The log line carries the same text after the OS label.
    EXPECT_NE(LogText().find(std::string("\tＯＳ  ") + c.line + "\r\n"), std::string::npos);
}

constexpr DWORD k9x = VER_PLATFORM_WIN32_WINDOWS;
constexpr DWORD kNt = VER_PLATFORM_WIN32_NT;

// In this table the service pack splits 95 from 95 OSR2 ("C") and 98 from 98SE ("A"). 9x ids run 1
// to 3 and NT ids 260 to 265.
INSTANTIATE_TEST_SUITE_P(
    Table, OsVersions,
    testing::Values(
        VersionCase{VER_PLATFORM_WIN32s, 3, 10, "", "Windows3.1 ( Build 1234  )", 0},
        VersionCase{k9x, 4, 0, "C", "Windows95OSR2 ( Build 1234 C )", 1},
        VersionCase{k9x, 4, 0, "B", "Windows95 ( Build 1234 B )", 1},
        VersionCase{k9x, 4, 10, "A", "Windows98SE ( Build 1234 A )", 2},
        VersionCase{k9x, 4, 10, "", "Windows98 ( Build 1234  )", 2},
        VersionCase{k9x, 4, 90, "", "WindowsMe ( Build 1234  )", 3},
        VersionCase{kNt, 3, 51, "", "WindowsNT 3.51 ( Build 1234  )", 260},
        VersionCase{kNt, 4, 0, "Service Pack 6", "Windows4.0 ( Build 1234 Service Pack 6 )", 261},
        VersionCase{kNt, 5, 0, "", "Windows2000 ( Build 1234  )", 262},
        VersionCase{kNt, 5, 1, "Service Pack 3", "WindowsXP ( Build 1234 Service Pack 3 )", 263},
        VersionCase{kNt, 6, 0, "", "WindowsVista ( Build 1234  )", 264},
        VersionCase{kNt, 6, 1, "", "Windows7 ( Build 1234  )", 265},
        // Versions the table does not name append nothing and give 0.
        VersionCase{kNt, 5, 2, "", "Windows ( Build 1234  )", 0},
        VersionCase{kNt, 6, 2, "", "Windows ( Build 1234  )", 0},
        VersionCase{kNt, 6, 3, "", "Windows ( Build 1234  )", 0},
        VersionCase{kNt, 10, 0, "", "Windows ( Build 1234  )", 0},
        VersionCase{kNt, 2, 0, "", "Windows ( Build 1234  )", 0}));

TEST_F(SystemReportTest, StartUpWritesTheReportOnTheHeadlessHost) {
    // An empty log folder makes the start-up directory the log folder, so changing into folder_
    // puts the log where LogText reads it.
    gSystemState.settings.logFolder[0] = '\0';  // the start-up directory becomes it
    char previous[kSystemPathSize];
    ASSERT_EQ(getcwd(previous, sizeof previous), previous);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    ASSERT_EQ(StartEngine(), 0);
    const std::string log = LogText();
    EndEngine();
    // The previous directory is restored before the expectations, so a failed check does not leave
    // the process in folder_.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_NE(log.find("システムの情報を出力します\r\n\tKorvane Ver3.05f\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\tＯＳ  Windows7 ( Build 7601 Service Pack 1 )\r\n"), std::string::npos);
    EXPECT_EQ(gSystemState.report.osVersionId, kOsVersion7);
    EXPECT_EQ(gSystemState.report.processorCount, 4);
}

}  // namespace
