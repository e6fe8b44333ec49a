// The description of the machine written to the log at start-up. It also fills what the
// rest of the engine reads about the machine (SystemState's report block): the number of
// logical processors, the OsVersionId, the processor's MMX/SSE/SSE2 support and its clock.
#pragma once

// OsVersionId values: 0 unknown or Win32s; 1-3 Windows 95, 98, Me; 260 and above the NT
// family (263 XP, 264 Vista, 265 Windows 7 and anything newer).
inline constexpr int kOsVersionWin95 = 1;
inline constexpr int kOsVersionWin98 = 2;
inline constexpr int kOsVersionWinMe = 3;
inline constexpr int kOsVersionNt351 = 260;
inline constexpr int kOsVersionNt4 = 261;
inline constexpr int kOsVersion2000 = 262;
inline constexpr int kOsVersionXp = 263;
inline constexpr int kOsVersionVista = 264;
inline constexpr int kOsVersion7 = 265;

// 0.
int WriteSystemReport();
