// The engine core's one block of global fields.
//
// Window creation resets the block, keeping what the caller set before StartEngine and what
// the engine found about the machine: those live in the kept part. Everything else lives in
// `run` and starts from zero at each window creation. A subsystem that adds a field puts it
// in the part whose lifetime it needs.
#pragma once

#include "platform/win32/win32.h"

inline constexpr int kSystemPathSize = 260;

// Entry points taken from the libraries loaded by name. A null module means the library is
// not loaded; an entry point the library lacks stays null and every user tests it first.
struct Ws2_32Entries {
    HMODULE module;
    FARPROC WSAGetLastError, WSAStartup, WSACleanup, WSAAsyncSelect, getaddrinfo, gethostbyaddr,
        gethostbyname, gethostname, ntohs, htons, connect, socket, send, sendto, recvfrom, accept,
        closesocket, shutdown, listen, bind, inet_addr, recv, getsockname;
};
struct Imm32Entries {
    HMODULE module;
    FARPROC ImmGetContext, ImmReleaseContext, ImmGetOpenStatus, ImmGetConversionStatus,
        ImmNotifyIME, ImmSetOpenStatus, ImmGetCandidateListA, ImmGetCompositionStringA,
        ImmSetCompositionStringA;
};
struct WinmmEntries {
    HMODULE module;
    FARPROC timeSetEvent, timeKillEvent, timeBeginPeriod, timeEndPeriod, timeGetTime,
        timeGetDevCaps, joyGetPosEx, joyGetDevCapsA, mciSendCommandA;
};
struct Ole32Entries {
    HMODULE module;
    FARPROC CoCreateInstance, CoTaskMemAlloc, CoTaskMemFree, CoInitialize, CoFreeUnusedLibraries,
        CoUninitialize;
};
struct Comctl32Entries {
    HMODULE module;
    FARPROC InitCommonControls;
};
struct DwmapiEntries {
    HMODULE module;
    FARPROC DwmEnableComposition;
};
struct User32Entries {
    HMODULE module;
    FARPROC WINNLSEnableIME;
};

struct LoadedLibraries {
    Ws2_32Entries ws2_32;
    Imm32Entries imm32;
    WinmmEntries winmm;
    Ole32Entries ole32;
    Comctl32Entries comctl32;
    DwmapiEntries dwmapi;
    User32Entries user32;
};

// Settings made before StartEngine; they survive the reset at window creation.
struct SystemSettings {
    // Window settings.
    int windowMode;  // 1 window, 0 full screen
    char windowTitle[256];
    int iconId;
    double windowScaleX;
    double windowScaleY;
    char windowClassName[256];  // empty: the title names the class
    int windowStyleIndex;       // row of the window style table (0-9)
    int fixedPositionSet;
    int fixedPositionX;
    int fixedPositionY;
    int clientSizeSet;  // a client size asked for instead of the scaled screen
    int clientWidth;
    int clientHeight;
    int fixedScale;  // the window size was set by a client-size setting
    int resizable;
    int hiddenWindow;
    int layeredWindow;
    int clipCursor;
    int backgroundSet;
    int backgroundRed;
    int backgroundGreen;
    int backgroundBlue;
    int modeSwitchAllowed;
    int runWhileInactive;
    int secondCopyAllowed;
    int closeDoesNotDestroy;
    int destroyDoesNotQuit;
    WNDPROC userMessageHook;
    HRGN windowRegion;  // given to the window when it is made; deleted at its end

    // The menu bar and its keyboard accelerators.
    HMENU menu;
    HACCEL accelerators;
    int menuHiddenByUser;
    int menuAlwaysShown;  // also in full screen, without the mouse near the top
    int menuAutoShowOff;
    void (*menuCommandCallback)(int id);
    void (*menuNameCallback)(const char* text, int id);

    // A window of the caller's that the engine drives instead of making its own.
    int userWindowMode;
    HWND userWindow;

    // Switches: the engine runs without that part.
    int noWindow;
    int graphicsOff;
    int soundOff;
    int inputOff;

    // Log settings.
    int logOff;           // 1 after SetLogFileOutput (0)
    int logDateStamp;     // date-stamped log file name
    int logNoTimePrefix;  // lines without the millisecond prefix
    char logFileName[kSystemPathSize];
    char logFolder[kSystemPathSize];  // empty: the start-up directory
    DWORD logStartTime;

    char startupDirectory[kSystemPathSize];
};

// What the system report found about the machine; kept across the reset.
struct SystemReportInfo {
    int processorCount;  // logical processors
    int osVersionId;     // see engine/core/system_report.h
    char osLine[512];    // "Windows7 ( Build 7601 Service Pack 1 )"
    char vendor[16];     // the processor's 12-character vendor text
    char processorName[256];
    int speedMhz;  // measured processor clock, truncated to MHz
    int mmx;       // 1 = usable
    int sse;
    int sse2;
    int processorCounterUsable;  // the time-stamp counter exists
    LONGLONG processorClock;     // Hz; 0 without a time-stamp counter
};

inline constexpr int kActivationQueueSize = 512;
inline constexpr int kChosenMenuItemsSize = 64;

// The main window and its message processing; zero at every window creation.
struct WindowRuntime {
    HINSTANCE instance;
    DWORD mainThreadId;
    HWND mainWindow;
    int desktopWidth;
    int desktopHeight;
    int desktopBits;
    UINT timerPeriodMin;
    int frameTop;           // height of the frame above the client area
    RECT clientScreenRect;  // client area in screen coordinates
    RECT windowRect;        // the whole window, updated on every move and size
    int cursorShown;
    int creating;  // from class registration to the end of creation
    int classRegistered;
    HANDLE copyMutex;       // named after the window class: made by the second-copy test
    int secondCopyRefused;  // the last start ended because another copy runs
    int closePosted;        // the engine itself has posted WM_CLOSE
    int destroyed;
    int active;
    int minimised;
    int quit;
    int pumping;
    int keyInputGuard;
    int inPaint;
    int painted;
    int modeSwitchRequest;
    int modeChangeInProgress;
    int displayChanged;
    int styleApplied;
    int clearFixedScaleAtStart;  // FitMainWindow put the clearing off until start-up ends
    int fixedPositionApplied;    // the fixed window position is applied once
    int cursorApplied;           // what was last applied: 0 nothing yet, 1 hidden, 2 shown
    int compositionOff;          // the engine turned desktop composition off
    WNDPROC userWindowProc;      // the caller's window's own procedure
    // The menu bar: shown while attached to the window; the auto-show follows the mouse
    // near the top in full screen.
    int menuInUse;
    int menuShown;
    int menuAutoShown;
    int menuLastWanted;
    int menuDialogCount;  // menu dialog-box switches in a row (full screen)
    int menuDialogMode;   // the device's dialog-box mode is on for the menu bar
    int chosenMenuIds[kChosenMenuItemsSize];
    int chosenMenuCount;
    int wheel;
    int horizontalWheel;
    int cursorClipped;
    // WM_ACTIVATE parameters that arrived while a pass ran; replayed after it.
    WPARAM activationQueue[kActivationQueueSize];
    int activationCount;
    int activationRead;
    int activationWrite;
    // Milliseconds of the 64-bit clock, so comparisons survive the 32-bit wrap.
    ULONGLONG lastRepresentTime;
    int representArmed;
};

// ---- Window services: the menu's items, the toolbar, the click log, the dropped files ----
inline constexpr int kMenuItemRecordsSize = 128;
inline constexpr int kMenuTextSize = 128;
inline constexpr int kToolbarButtonsSize = 64;
inline constexpr int kToolbarSeparator = 3;
inline constexpr int kClickLogSize = 32;
inline constexpr int kDroppedFilesSize = 1000;

// One item of the menu as the window meets it: where it sits and what it says.
struct MenuItemRecord {
    HMENU menu;
    short position;
    WORD id;
    char text[kMenuTextSize];
};

struct ToolbarButton {
    int id;
    int image;
    int kind;  // kToolbarSeparator for a gap between buttons
    int disabled;
    int clicked;
};

// A mouse button pressed: 1 left, 2 right, 4 middle, at the game's screen position.
struct MouseClick {
    int button;
    int x;
    int y;
};

struct WindowServices {
    MenuItemRecord menuItems[kMenuItemRecordsSize];
    int menuItemCount;
    char menuText[kMenuTextSize];  // shared by every read of a menu item's text
    int toolbarExists;
    HWND toolbarWindow;
    ToolbarButton toolbarButtons[kToolbarButtonsSize];
    int toolbarButtonCount;
    MouseClick clicks[kClickLogSize];  // never emptied; nothing in the engine reads it
    int clickCount;
    char* droppedFiles[kDroppedFilesSize];  // MemAlloc blocks, freed by ClearDroppedFiles
    int droppedFileCount;
};

// The ending flag's value once the window was asked to close while running.
inline constexpr int kEndingCloseRequested = 4;

// Fields that start from zero at every window creation.
struct SystemRuntime {
    int initialised;  // 1 between a successful start and the end of ShutdownSystem
    int ending;       // 1 while ShutdownSystem runs; kEndingCloseRequested after a close request
    // Log nesting and line state.
    int logIndent;
    int logMidLine;

    LONGLONG inactiveSince;  // -1: none

    WindowRuntime window;
    WindowServices services;
};

struct SystemState {
    SystemSettings settings;
    SystemReportInfo report;
    LoadedLibraries libraries;
    int initialising;  // 1 while InitSystem runs
    // Kept as well, so that every CoInitialize of the start-up has its CoUninitialize.
    int comInitialised;
    int performanceCounterUsable;
    LONGLONG performanceFrequency;

    SystemRuntime run;
};

extern SystemState gSystemState;

// The reset at the start of window creation: `run` back to zero, the rest kept.
void ResetSystemStateForWindow();
