/*
 * Brings the engine up and down. InitSystem loads system libraries by name into the entry slots of
 * gSystemState.libraries, then runs the settings, file, log, COM and device steps in a fixed
 * order. When a device step fails, it rolls back through ShutdownSystem. ShutdownSystem ends the
 * subsystems, waits for the window to close, restores the start-up directory and frees the
 * libraries last. StartEngine and EndEngine wrap both in the engine call lock, and the fatal exits
 * log, shut down and end the process.
 */
#include "engine/core/system.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/call_lock.h"
#include "engine/core/char_input.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/network.h"
#include "engine/core/screen_log.h"
#include "engine/core/system_report.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/core/window_services.h"
#include "engine/files/archive_files.h"
#include "engine/files/file_access.h"
#include "engine/files/stream.h"
#include "engine/graphics/device_restore.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/model_layer.h"
#include "engine/graphics/screen_mode.h"
#include "engine/images/soft_image.h"
#include "engine/input/input.h"
#include "engine/movies/movie.h"
#include "engine/sound/sound.h"

namespace {

// ---- Libraries loaded by name ----

template <class Entries>
struct EntryName {
    const char* name;
    // A pointer to the member of the entries record that receives the address, so that one table
    // shape fills any record type.
    FARPROC Entries::*slot;
};

template <class Entries, std::size_t N>
void LoadLibraryEntries(Entries& entries, const char* fileName,
                        const EntryName<Entries> (&names)[N]) {
    // A library that is already loaded is left as it is, so a repeated start loads nothing twice.
    if (entries.module) return;
    entries.module = LoadLibraryA(fileName);
    // When the library is missing, the slots stay as they were; StartCom and EndCom test their
    // slot before calling it.
    if (!entries.module) return;
    for (const EntryName<Entries>& entry : names) {
        // A name that the library does not export gives a null slot, and the other entries still
        // load.
        entries.*entry.slot = GetProcAddress(entries.module, entry.name);
    }
}

template <class Entries>
void FreeLibraryEntries(Entries& entries) {
    if (!entries.module) return;
    FreeLibrary(entries.module);
    // Resetting the whole record clears the module and every slot, so no address into the freed
    // library is left behind and a later load starts afresh.
    entries = Entries{};
}

using Ws = Ws2_32Entries;
constexpr EntryName<Ws> kWs2_32Names[] = {
    {"WSAGetLastError", &Ws::WSAGetLastError},
    {"WSAStartup", &Ws::WSAStartup},
    {"WSACleanup", &Ws::WSACleanup},
    {"WSAAsyncSelect", &Ws::WSAAsyncSelect},
    {"getaddrinfo", &Ws::getaddrinfo},
    {"gethostbyaddr", &Ws::gethostbyaddr},
    {"gethostbyname", &Ws::gethostbyname},
    {"gethostname", &Ws::gethostname},
    {"ntohs", &Ws::ntohs},
    {"htons", &Ws::htons},
    {"connect", &Ws::connect},
    {"socket", &Ws::socket},
    {"send", &Ws::send},
    {"sendto", &Ws::sendto},
    {"recvfrom", &Ws::recvfrom},
    {"accept", &Ws::accept},
    {"closesocket", &Ws::closesocket},
    {"shutdown", &Ws::shutdown},
    {"listen", &Ws::listen},
    {"bind", &Ws::bind},
    {"inet_addr", &Ws::inet_addr},
    {"recv", &Ws::recv},
    {"getsockname", &Ws::getsockname},
};

using Imm = Imm32Entries;
constexpr EntryName<Imm> kImm32Names[] = {
    {"ImmGetContext", &Imm::ImmGetContext},
    {"ImmReleaseContext", &Imm::ImmReleaseContext},
    {"ImmGetOpenStatus", &Imm::ImmGetOpenStatus},
    {"ImmGetConversionStatus", &Imm::ImmGetConversionStatus},
    {"ImmNotifyIME", &Imm::ImmNotifyIME},
    {"ImmSetOpenStatus", &Imm::ImmSetOpenStatus},
    {"ImmGetCandidateListA", &Imm::ImmGetCandidateListA},
    {"ImmGetCompositionStringA", &Imm::ImmGetCompositionStringA},
    {"ImmSetCompositionStringA", &Imm::ImmSetCompositionStringA},
};

using Mm = WinmmEntries;
constexpr EntryName<Mm> kWinmmNames[] = {
    {"timeSetEvent", &Mm::timeSetEvent},       {"timeKillEvent", &Mm::timeKillEvent},
    {"timeBeginPeriod", &Mm::timeBeginPeriod}, {"timeEndPeriod", &Mm::timeEndPeriod},
    {"timeGetTime", &Mm::timeGetTime},         {"timeGetDevCaps", &Mm::timeGetDevCaps},
    {"joyGetPosEx", &Mm::joyGetPosEx},         {"joyGetDevCapsA", &Mm::joyGetDevCapsA},
    {"mciSendCommandA", &Mm::mciSendCommandA},
};

using Ole = Ole32Entries;
constexpr EntryName<Ole> kOle32Names[] = {
    {"CoCreateInstance", &Ole::CoCreateInstance},
    {"CoTaskMemAlloc", &Ole::CoTaskMemAlloc},
    {"CoTaskMemFree", &Ole::CoTaskMemFree},
    {"CoInitialize", &Ole::CoInitialize},
    {"CoFreeUnusedLibraries", &Ole::CoFreeUnusedLibraries},
    {"CoUninitialize", &Ole::CoUninitialize},
};

constexpr EntryName<Comctl32Entries> kComctl32Names[] = {
    {"InitCommonControls", &Comctl32Entries::InitCommonControls},
};
constexpr EntryName<DwmapiEntries> kDwmapiNames[] = {
    {"DwmEnableComposition", &DwmapiEntries::DwmEnableComposition},
};
constexpr EntryName<User32Entries> kUser32Names[] = {
    {"WINNLSEnableIME", &User32Entries::WINNLSEnableIME},
};

// Run first in InitSystem; StartCom later takes CoInitialize from the ole32 slots filled here.
void LoadSystemLibraries() {
    LoadedLibraries& libs = gSystemState.libraries;
    LoadLibraryEntries(libs.ws2_32, "ws2_32.dll", kWs2_32Names);
    LoadLibraryEntries(libs.imm32, "Imm32.dll", kImm32Names);
    LoadLibraryEntries(libs.winmm, "winmm.dll", kWinmmNames);
    LoadLibraryEntries(libs.ole32, "ole32.dll", kOle32Names);
    LoadLibraryEntries(libs.comctl32, "comctl32.dll", kComctl32Names);
}

// Loaded later in InitSystem, after the log file and the system report.
void LoadDesktopLibraries() {
    LoadedLibraries& libs = gSystemState.libraries;
    LoadLibraryEntries(libs.dwmapi, "dwmapi.dll", kDwmapiNames);
    LoadLibraryEntries(libs.user32, "User32.dll", kUser32Names);
}

// Run last in ShutdownSystem, after COM and the other subsystems have ended.
void FreeLoadedLibraries() {
    LoadedLibraries& libs = gSystemState.libraries;
    FreeLibraryEntries(libs.dwmapi);
    FreeLibraryEntries(libs.user32);
    FreeLibraryEntries(libs.ws2_32);
    FreeLibraryEntries(libs.imm32);
    FreeLibraryEntries(libs.winmm);
    FreeLibraryEntries(libs.ole32);
    FreeLibraryEntries(libs.comctl32);
}

// ---- Start-up steps ----

void RememberStartupDirectory() {
    SystemSettings& s = gSystemState.settings;
    // Records the current directory; ShutdownSystem sets it back.
    gFileAccessFunctions.GetDir(s.startupDirectory);
    // An empty log folder setting takes the start-up directory, and StartLogFile runs after this
    // step.
    if (s.logFolder[0] == '\0') {
        std::memcpy(s.logFolder, s.startupDirectory, sizeof s.logFolder);
    }
}

// The engine draws only at 16 and 32 bits.
bool IsTwentyFourBitRequest() {
    // Without a window there is no screen mode to check.
    if (gSystemState.settings.noWindow) return false;
    int desktopBits = 0;
    GetDesktopMode(nullptr, nullptr, &desktopBits);
    // A windowed start goes by the desktop's depth, so a 24-bit desktop refuses it; otherwise the
    // screen's colour depth decides.
    if (gSystemState.settings.windowMode && desktopBits == 24) return true;
    return GetScreenColourBits() == 24;
}

void ReadPerformanceFrequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    gSystemState.performanceFrequency = frequency.QuadPart;
    // A zero frequency means there is no performance counter, and the flag marks it unusable.
    gSystemState.performanceCounterUsable = frequency.QuadPart != 0;
}

void StartCom() {
    if (gSystemState.comInitialised) return;
    auto coInitialize =
        ProcCast<decltype(&CoInitialize)>(gSystemState.libraries.ole32.CoInitialize);
    LogWrite("ＣＯＭの初期化... ");
    // A missing CoInitialize entry and a failing (negative) result are both logged as failure. The
    // engine goes on without COM, and comInitialised stays 0 so that EndCom does nothing.
    if (!coInitialize || coInitialize(nullptr) < 0) {
        LogWrite("ＣＯＭの初期化に失敗しました\n");
        return;
    }
    LogWrite("成功しました\n");
    // Set only on success, so EndCom uninitialises once for each successful start.
    gSystemState.comInitialised = 1;
}

void EndCom() {
    if (!gSystemState.comInitialised) return;
    auto coUninitialize =
        ProcCast<decltype(&CoUninitialize)>(gSystemState.libraries.ole32.CoUninitialize);
    if (coUninitialize) coUninitialize();
    LogWrite("ＣＯＭを終了... 完了\n");
    gSystemState.comInitialised = 0;
}

// Window, input, sound and graphics; -1 when one that the engine needs fails.
int StartDeviceSubsystems() {
    // The window comes first; a failing input or graphics start aborts, unless the settings switch
    // that subsystem off.
    if (CreateMainWindow() == -1) return -1;
    if (!gSystemState.settings.inputOff && StartInputSystem() == -1) return -1;
    if (!gSystemState.settings.soundOff) InitSound();  // the engine runs on without sound
    if (!gSystemState.settings.graphicsOff && StartGraphicsSystem() < 0) return -1;
    return 0;
}

// The roll-back of a start-up that failed after the window step: the shut-down runs over
// what was started although the engine is not initialised yet.
int FailStartup() {
    // ShutdownSystem returns at once unless initialised is set, so it is raised here to let it end
    // the window, devices and COM already started.
    gSystemState.run.initialised = 1;
    ShutdownSystem();
    // ShutdownSystem has cleared initialised; the start-up flag is cleared as well, and the caller
    // gets -1.
    gSystemState.initialising = 0;
    return -1;
}

void WaitForWindowEnd() {
    if (gSystemState.settings.noWindow) return;
    // Pumps messages until the pump reports non-zero, a quit is requested or the window is
    // destroyed; only then is the class unregistered.
    while (PumpWindowMessages() == 0 && !IsQuitRequested() && !IsWindowDestroyed()) {
    }
}

}  // namespace

int InitSystem() {
    // A call after a successful start does nothing and reports success.
    if (gSystemState.run.initialised) return 0;
    gSystemState.initialising = 1;
    // A start that fails before the window's step is no refused second copy.
    gSystemState.run.window.secondCopyRefused = 0;

    LoadSystemLibraries();
    if (!gSystemState.settings.windowMode) SettleFullScreenMode();
    BuildYuvToRgbTables();
    CloseUnusedArchives();
    InstallFileFunctions(nullptr);
    RememberStartupDirectory();
    StartLogFile();
    // Checked once the log runs, so the refusal is written. The libraries loaded so far stay
    // loaded, and a later start reuses them because LoadLibraryEntries skips loaded ones.
    if (IsTwentyFourBitRequest()) {
        LogWrite("Korvaneは２４ビットカラーモードに対応していません\n");
        gSystemState.initialising = 0;
        return -1;
    }
    ReadPerformanceFrequency();
    WriteSystemReport();
    FillStreamFunctionTables();
    LoadDesktopLibraries();
    InstallGraphRestoreCallback(nullptr);
    StartCom();

    // From here on, a failure must undo devices that were partly started, so it rolls back instead
    // of returning a bare -1.
    if (StartDeviceSubsystems() == -1) return FailStartup();

    InitCharInput();
    // The start-up counts as done once the devices run; the results of the steps after it are not
    // checked.
    gSystemState.run.initialised = 1;
    // The main window is forced to the front only when full-screen and when DrivesCallerWindow
    // reports false.
    if (!gSystemState.settings.windowMode && !DrivesCallerWindow()) {
        ForceWindowForeground(GetMainWindow(), 1);
    }
    InitScreenLog();
    SelectDrawTarget(-2);
    SelectDrawTarget(-4);
    // The model layer starts only when graphics are on.
    if (!gSystemState.settings.graphicsOff) InitModelSystem();
    gSystemState.initialising = 0;
    // FitMainWindow keeps the fixed scale through the start-up and leaves its clearing here.
    if (gSystemState.run.window.clearFixedScaleAtStart) {
        gSystemState.run.window.clearFixedScaleAtStart = 0;
        gSystemState.settings.fixedScale = 0;
    }
    return 0;
}

int ShutdownSystem() {
    if (!gSystemState.run.initialised) return 0;
    gSystemState.run.ending = 1;

    // The screen log's font is deleted before the graphics system ends.
    EndScreenLog();
    EndNetwork();
    StopBackgroundMusic();
    TerminateModelSystem();
    ShutdownGraphicsSystem();
    EndInputSystem();
    EndSound();
    EndWindow();
    EndCom();
    TerminateSoftImageHandles();
    // Cleared before the window wait, so a second ShutdownSystem call, such as one from a fatal
    // exit, returns at once.
    gSystemState.run.initialised = 0;

    WaitForWindowEnd();
    UnregisterMainWindowClass();
    if (!gSystemState.settings.noWindow) DestroyRemainingMainWindows();
    // Restores the directory that RememberStartupDirectory recorded.
    gFileAccessFunctions.SetDir(gSystemState.settings.startupDirectory);
    CloseUnusedArchives();
    // Runs after every end step above.
    DumpAllocations();
    // Last, after every step above that calls through the loaded entries.
    FreeLoadedLibraries();
    return 0;
}

int StartEngine() {
    // A started engine returns 0 without taking the lock; InitSystem checks the flag again inside
    // the lock.
    if (gSystemState.run.initialised) return 0;
    LockEngineCall();
    int result = InitSystem();
    UnlockEngineCall();
    return result;
}

int EndEngine() {
    // A stopped engine returns 0 without locking or destroying the lock.
    if (!gSystemState.run.initialised) return 0;
    LockEngineCall();
    int result = ShutdownSystem();
    UnlockEngineCall();
    // Destroyed only after the lock has been released.
    DestroyEngineCallLock();
    return result;
}

void EngineFatalExit(const char* message) {
    // The message reaches the log before the shut-down runs.
    LogWrite(message);
    LogWrite("\n");
    // Returns at once when the engine never finished starting.
    ShutdownSystem();
    DestroyEngineCallLock();
    // The process exit code is -1 converted to UINT, i.e. 0xFFFFFFFF.
    ExitProcess(static_cast<UINT>(-1));
}

void EngineFatalExitFormat(const char* format, ...) {
    // Bounded: a long message is cut, never written past the buffer.
    char message[1024] = "";
    // A null format gives an empty message.
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    EngineFatalExit(message);
}
