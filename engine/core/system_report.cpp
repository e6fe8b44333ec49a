/*
 * Gathers facts about the machine at start-up, writes them to the log and stores them in
 * gSystemState.report, which survives the reset at window creation. WriteSystemReport works in a
 * fixed order. It records the logical processor count, names the OS through the version table, and
 * raises the timer period. It then identifies the processor with CPUID and times its counter over
 * 100 ms. It puts the timer period back and logs the feature level, vendor and brand. The stored
 * osVersionId is what UpdateLayeredWindowImage compares with kOsVersionVista.
 */
#include "engine/core/system_report.h"

#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/core/system_state.h"

namespace {

constexpr const char* kEngineVersion = "3.05f";

struct OsVersionRow {
    DWORD platform;
    DWORD major;
    DWORD minor;
    const char* word;
    int id;
};

// Oldest first within each platform.
constexpr OsVersionRow kOsVersions[] = {
    {VER_PLATFORM_WIN32_WINDOWS, 4, 0, "95", kOsVersionWin95},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "98", kOsVersionWin98},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 90, "Me", kOsVersionWinMe},
    {VER_PLATFORM_WIN32_NT, 3, 0, "NT 3.51", kOsVersionNt351},
    {VER_PLATFORM_WIN32_NT, 4, 0, "4.0", kOsVersionNt4},
    {VER_PLATFORM_WIN32_NT, 5, 0, "2000", kOsVersion2000},
    {VER_PLATFORM_WIN32_NT, 5, 1, "XP", kOsVersionXp},
    {VER_PLATFORM_WIN32_NT, 6, 0, "Vista", kOsVersionVista},
    {VER_PLATFORM_WIN32_NT, 6, 1, "7", kOsVersion7},
};

// A row matches on platform and major version. For the Nt351 and Nt4 rows the minor version is
// ignored as well, so NT 3.51 (major 3, minor 51) matches the 3.0 row.
bool IsExact(const OsVersionRow& row, const OSVERSIONINFOA& v) {
    if (row.platform != v.dwPlatformId || row.major != v.dwMajorVersion) return false;
    // NT 3.x is one row whatever the minor version.
    return row.id == kOsVersionNt351 || row.id == kOsVersionNt4 || row.minor == v.dwMinorVersion;
}

// Appends the version's word to name and returns the OsVersionId. A version the table
// does not name (Windows 8 and later among them) appends nothing and gives 0.
int NameOsVersion(const OSVERSIONINFOA& v, char* name) {
    // Win32s has no row: it only gets "3.1" and id 0.
    if (v.dwPlatformId == VER_PLATFORM_WIN32s) {
        std::strcat(name, "3.1");
        return 0;
    }
    // The first matching row in table order wins; for example 5.1 on NT appends "XP" and returns
    // 263.
    for (const OsVersionRow& row : kOsVersions) {
        if (IsExact(row, v)) {
            std::strcat(name, row.word);
            // The suffix is appended with no space, so Windows 95 with a service text starting
            // with 'C' becomes "Windows95OSR2".
            if (row.id == kOsVersionWin95 && v.szCSDVersion[0] == 'C') std::strcat(name, "OSR2");
            if (row.id == kOsVersionWin98 && v.szCSDVersion[0] == 'A') std::strcat(name, "SE");
            return row.id;
        }
    }
    return 0;
}

void ReportOperatingSystem(SystemReportInfo& report) {
    LogWrite("ＯＳ  ");
    // 64 bytes holds "Windows" plus the longest word and suffix in the table.
    char name[64] = "Windows";
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    report.osVersionId = NameOsVersion(version, name);
    // Forces a terminator into the service-pack text so the %s below cannot read past the array;
    // snprintf cuts the line to osLine's size.
    version.szCSDVersion[sizeof version.szCSDVersion - 1] = '\0';
    std::snprintf(report.osLine, sizeof report.osLine, "%s ( Build %d %s )", name,
                  static_cast<int>(version.dwBuildNumber), version.szCSDVersion);
    LogWriteFormat("%s", report.osLine);
}

struct ProcessorFeatures {
    // The levels are cumulative: SSE is only counted with MMX, and SSE2 only with SSE.
    int level;  // 0 no identification, 1 identification only, 3 MMX, 4 SSE, 5 SSE2
    bool timeStampCounter;
    // 12 vendor characters plus a terminator, and 48 brand characters plus a terminator; the
    // value-initialisation at the start of IdentifyProcessor supplies the zeros.
    char vendor[13];
    char brand[49];
};

ProcessorFeatures IdentifyProcessor() {
    ProcessorFeatures features{};
    if (!CpuIdAvailable()) return features;
    int r[4];
    CpuId(r, 0);
    // CPUID leaf 0 spells the vendor in EBX, EDX, ECX, which is r[1], r[3], r[2] in that order.
    std::memcpy(features.vendor, &r[1], 4);
    std::memcpy(features.vendor + 4, &r[3], 4);
    std::memcpy(features.vendor + 8, &r[2], 4);
    features.level = 1;
    // Leaf 1 is read only when leaf 0 reports it exists. In its EDX, bit 4 is the time-stamp
    // counter, bit 23 MMX, bit 25 SSE and bit 26 SSE2.
    if (r[0] >= 1) {
        CpuId(r, 1);
        const unsigned edx = static_cast<unsigned>(r[3]);
        features.timeStampCounter = (edx >> 4) & 1;
        if ((edx >> 23) & 1) {
            features.level = 3;
            if ((edx >> 25) & 1) features.level = (edx >> 26) & 1 ? 5 : 4;
        }
    }
    CpuId(r, static_cast<int>(0x80000000u));
    // The brand text needs extended leaves 0x80000002 to 0x80000004, 16 bytes each. When they are
    // missing, brand stays empty and is not logged.
    if (static_cast<unsigned>(r[0]) >= 0x80000004u) {
        for (int i = 0; i < 3; ++i) {
            CpuId(r, static_cast<int>(0x80000002u + i));
            std::memcpy(features.brand + 16 * i, r, 16);
        }
    }
    return features;
}

// Counts the time-stamp counter over 100 ms of the millisecond clock.
void MeasureProcessorClock(SystemReportInfo& report) {
    const DWORD begin = timeGetTime();
    const ULONGLONG before = ReadTimeStampCounter();
    // The unsigned subtraction keeps the elapsed time right across the 32-bit wrap of timeGetTime.
    while (timeGetTime() - begin < 100)
        Sleep(1);
    const ULONGLONG ticks = ReadTimeStampCounter() - before;
    // The ticks counted over 100 ms, times 10, give ticks per second. For example, 300,000,000
    // ticks give 3e9 Hz, speedMhz 3000, logged as 3.00 GHz.
    report.processorClock = static_cast<LONGLONG>(ticks * 10);
    report.speedMhz = static_cast<int>(ticks / 100000);
    LogWriteFormat("ＣＰＵ動作速度：大体%.2fGHz", report.speedMhz / 1000.0);
}

// Only sets flags to 1, so it relies on WriteSystemReport zeroing them first. Levels 0 and 1 only
// log, 3 sets mmx, 4 adds sse and 5 adds sse2.
void ReportFeatureLevel(SystemReportInfo& report, int level) {
    switch (level) {
        case 0:
            LogWrite("ＣＰＵＩＤ命令は使えません\n");
            return;
        case 1:
            LogWrite("ＭＭＸは使えません\n");
            return;
        default:
            break;
    }
    LogWrite("ＭＭＸ命令を使用します\n");
    report.mmx = 1;
    if (level >= 4) {
        LogWrite("ＳＳＥ命令が使用可能です\n");
        report.sse = 1;
    }
    if (level >= 5) {
        LogWrite("ＳＳＥ２命令が使用可能です\n");
        report.sse2 = 1;
    }
}

}  // namespace

int WriteSystemReport() {
    SystemReportInfo& report = gSystemState.report;
    LogWrite("システムの情報を出力します\n");
    LogIndentIn();
    LogWriteFormat("Korvane Ver%s", kEngineVersion);

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    report.processorCount = static_cast<int>(info.dwNumberOfProcessors);
    LogWriteFormat("論理プロセッサの数 : %d", report.processorCount);

    ReportOperatingSystem(report);

    // A fine timer period for the clock measurement; window creation asks for its own.
    TIMECAPS caps{};
    // timeEndPeriod below runs only when this begin succeeded, and it is given the same period,
    // since winmm needs each pair to match.
    const bool periodRaised = timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR &&
                              timeBeginPeriod(caps.wPeriodMin) == TIMERR_NOERROR;

    const ProcessorFeatures features = IdentifyProcessor();
    // The report block is kept across resets, so the flags are cleared here before
    // ReportFeatureLevel sets the ones that apply.
    report.mmx = report.sse = report.sse2 = 0;
    report.processorCounterUsable = features.timeStampCounter ? 1 : 0;
    report.processorClock = 0;
    report.speedMhz = 0;
    if (features.timeStampCounter) MeasureProcessorClock(report);
    if (periodRaised) timeEndPeriod(caps.wPeriodMin);

    ReportFeatureLevel(report, features.level);
    // Vendor and brand are copied even when empty; the log lines below appear only when CPUID was
    // available.
    StrCopy(report.vendor, features.vendor);
    StrCopy(report.processorName, features.brand);
    if (features.level > 0) {
        LogWrite("ＣＰＵベンダ：");
        LogWrite(features.vendor);
        LogWrite("\n");
        if (features.brand[0] != '\0') LogWriteFormat("ＣＰＵ名：%s", features.brand);
    }
    LogIndentOut();
    return 0;
}
