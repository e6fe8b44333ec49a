// The host: the only code that touches the real machine (window system, input, audio,
// clocks). The stand-in's platform calls reach the machine only through the current host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/instance_lock.h"

namespace host {

// The display's current mode as the machine reports it.
struct DesktopMode {
    int width;
    int height;
    int bitsPerPixel;
    int refreshRate;
};

// A moment of the local calendar, to the second.
struct CalendarTime {
    int year = 1970;
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int weekday = 4;  // 0 Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};
// The calendar moment of a count of seconds since 1970, in the machine's time zone or in UTC.
CalendarTime CalendarOf(std::int64_t seconds, bool utc);

// What the user did to the host window, in the terms the window stand-in turns into
// messages. Coordinates are client pixels; keys are Windows virtual-key codes.
enum class EventKind {
    kActivate,    // the window gained the focus
    kDeactivate,  // the window lost the focus
    kMinimise,
    kRestore,
    kClose,   // the user asked the window to close
    kExpose,  // part of the window must be drawn again
    kKeyDown,
    kKeyUp,
    kText,  // typed text that no key event carries (input method), UTF-8
    kMouseMove,
    kMouseButtonDown,
    kMouseButtonUp,
    kMouseWheel,
    // Window services.
    kComposition,  // an input method's text being composed (UTF-8; empty: ended)
    kDropFile,     // a file dropped on the window (host path, UTF-8)
};

struct Event {
    EventKind kind = EventKind::kActivate;
    int virtualKey = 0;
    int scanCode = 0;
    int x = 0;
    int y = 0;
    int button = 0;      // 0 left, 1 right, 2 middle
    int wheelDelta = 0;  // 120 per notch, positive away from the user
    bool horizontal = false;
    std::string text{};
    int cursor = 0;  // kComposition: the cursor's place in the text, in characters
};

// The one real window a host shows: the client size and the title (UTF-8).
struct WindowSpec {
    int clientWidth = 0;
    int clientHeight = 0;
    int x = 0;
    int y = 0;
    std::string title;
};

// ---- Input devices: the keyboard by DirectInput key code, the mouse, and up to
// kPadSlots game pads. A pad keeps its slot while it is plugged in, and gets the same slot
// back when it comes again and the slot is still free. ----
inline constexpr int kPadSlots = 16;
inline constexpr int kPadAxes = 6;  // X, Y, Z, Rx, Ry, Rz
inline constexpr int kPadButtons = 32;
inline constexpr int kPadHats = 4;

struct PadInfo {
    std::uint64_t id = 0;  // the same device has the same id whenever it is plugged in
    std::string name;      // UTF-8
    std::string product;   // UTF-8
    int axes = 0x3;        // bit i: axis i of PadState exists
    int buttons = 0;
    int hats = 0;
    bool rumble = false;
};

struct PadState {
    int axes[kPadAxes] = {};  // -32768 .. 32767, 0 centred; X grows right, Y grows down
    bool buttons[kPadButtons] = {};
    int hats[kPadHats] = {-1, -1, -1, -1};  // hundredths of a degree clockwise from up; -1 centred
};

struct MouseState {
    int buttons = 0;  // bit i: button i down (0 left, 1 right, 2 middle, then further ones)
    int dx = 0;       // motion and wheel notches since the previous read
    int dy = 0;
    int wheel = 0;
};

// ---- Audio output ----
// What an audio device plays: interleaved signed 16-bit frames of `channels` samples at
// `rate` frames per second.
struct AudioFormat {
    int rate = 44100;
    int channels = 2;
};
// Fills `frames` frames at `out`; a null `out` only moves the mixer on by that many frames.
// It runs on the device's own thread (headless: inside AudioCatchUp), so it must not block
// for long and must not allocate.
using AudioCallback = void (*)(void* context, std::int16_t* out, int frames);

// What the fault plan does to one ReadFile or WriteFile call (see Host::FileRunCallFault).
struct FileRunFault {
    int error = 0;  // the errno the call fails with, having done nothing; 0: it goes on
    // A read only: it stops short at this file offset, delivering the bytes before it, and
    // every later read of its handle fails with `error`; -1: no stop.
    long long stopAt = -1;
};

// What the fault plan does to a folder's listing (see Host::FileListingLookUpFault).
struct FileListingFault {
    int error = 0;  // the errno one of its readdir calls fails with; 0: it lists the folder whole
    // The entries ("." and ".." among them, in the folder's order) it delivers before that
    // readdir; a listing that ends before then does not fail.
    int entriesFirst = 0;
};

class Host {
public:
    virtual ~Host() = default;
    virtual const char* Name() const = 0;

    // Monotonic clock in nanoseconds; never goes back.
    virtual std::uint64_t NowNanoseconds() = 0;
    // Blocks the calling thread (headless: advances the virtual clock instead).
    virtual void SleepMilliseconds(std::uint32_t milliseconds) = 0;
    // The local date and time now: the machine's (headless: unless a test fixed a virtual one).
    virtual CalendarTime LocalTimeNow();
    // One pass of a busy wait on the clock (headless: the virtual clock moves on by a
    // microsecond, so spinning code reaches its time as it would on a real machine).
    virtual void SpinPause() {}

    virtual DesktopMode Desktop() { return {1920, 1080, 32, 60}; }

    // Notes a platform call worth checking in tests (headless keeps them in order).
    virtual void RecordCall(const char* call) {}
    // True when a test asked this call to fail (headless only).
    virtual bool ShouldFail(const char* call) { return false; }
    // Asked by the file calls before each call that opens, reads or changes something on the
    // disk ("open", "read", "write", "fsync", "fsync folder", "rename", "unlink", "mkdir",
    // "chmod") with the host path it concerns: 0 lets the call go on; an errno value makes it
    // fail with that error, having done nothing (headless only: see FileFaultPlan). A "read"
    // or "write" begins a run of such calls on one handle, and always goes on: its fault, if
    // any, falls on a call of the run (FileRunCallFault).
    virtual int FileCallFault(const char* call, const char* hostPath) { return 0; }
    // Asked the same by a look-up, which changes nothing ("fstat" for a file's size, "stat"
    // for its attributes, "opendir" for the folder of a search, "listing opendir" for one the
    // path layer lists); headless counts it only when a plan names it
    // (FileFaultPlan::lookUps), and it never takes part in a run.
    virtual int FileLookUpFault(const char* call, const char* hostPath) { return 0; }
    // Asked the same, as a look-up, by a folder's listing before its first readdir ("readdir"
    // for a folder search, "listing" for a listing of the path layer): whether, and after how
    // many entries, its readdir fails.
    virtual FileListingFault FileListingLookUpFault(const char* call, const char* hostPath) {
        return {};
    }
    // Asked by every ReadFile and WriteFile call of the run that the last FileCallFault began,
    // its first included, with the file's host path and the bytes the call moves: `length`
    // bytes from file offset `offset` (a write asks before writing them, a read once it has
    // read them, so that a stop at a byte falls only on a read that delivers it). Headless
    // only: see FileFaultPlan.
    virtual FileRunFault FileRunCallFault(const char* hostPath, long long offset,
                                          long long length) {
        return {};
    }
    // Told after a call that FileCallFault let go on has worked, with the call and path it was
    // asked with: an "open" that may have made its file, an "unlink", a "rename", a "mkdir",
    // and an "fsync" or "fsync folder"; `descriptor` is what an "open" opened or a flush
    // flushed (-1 for the others). Headless only: the power-loss model learns from it what has
    // reached the disk (see FileFaultPlan::powerLoss).
    virtual void FileCallDone(const char* call, const char* hostPath, int descriptor) {}
    // Text sent to the debugger output.
    virtual void DebugOutput(const char* text) {}

    // The host window. Opening shows it; false when the window system refuses (and on
    // a host that has no window system).
    virtual bool OpenWindow(const WindowSpec& spec) { return false; }
    virtual void CloseWindow() {}
    virtual void SetWindowTitle(const std::string& utf8) {}
    virtual void SetWindowClientSize(int width, int height) {}
    virtual void SetWindowPosition(int x, int y) {}
    virtual void SetWindowVisible(bool visible) {}
    // Takes the next event of the host window; false when there is none now.
    virtual bool PollEvent(Event* event) { return false; }

    // A lock for the current user across processes, named by the caller: while one
    // process holds a name, IsInstanceLockHeldElsewhere reports it to every other and a
    // take there gives kHeldElsewhere. A take looks and takes in one step.
    virtual LockTake AcquireInstanceLock(const std::string& name) { return LockTake::kTaken; }
    virtual void ReleaseInstanceLock(const std::string& name) {}
    virtual bool IsInstanceLockHeldElsewhere(const std::string& name) { return false; }

    // ---- Input devices (see PadInfo above) ----
    // The keys down now, by DirectInput key code: 0x80 while down, else 0.
    virtual void ReadKeyboard(std::uint8_t keys[256]);
    virtual MouseState ReadMouse() { return {}; }
    // The pad in a slot (0 .. kPadSlots - 1); false for an empty slot.
    virtual bool PadInSlot(int slot, PadInfo* info) { return false; }
    // The state of the pad in a slot now; false when the slot is empty.
    virtual bool ReadPad(int slot, PadState* state) { return false; }
    // Runs the pad's motors at these strengths (0-65535) until changed; false when the
    // pad cannot rumble.
    virtual bool SetPadRumble(int slot, int low, int high) { return false; }

    // --- The desktop's opener ---
    // Opens a document or address with the desktop's own program for it (xdg-open), the
    // target passed as one argument and never through a shell. False when no opener runs.
    virtual bool OpenWithDesktop(const std::string& utf8Target);

    // ---- Presentation: the frames the stand-in's Direct3D and GDI show ------------------
    // Shows a frame of 0x00RRGGBB pixels (`pitch` pixels a row) in the window's client area.
    virtual void PresentFrame(const std::uint32_t* pixels, int width, int height, int pitch) {}
    // The display's refresh period; vertical blanks begin at whole multiples of it.
    virtual std::uint64_t RefreshPeriodNanoseconds() { return 1000000000ull / 60; }
    // Blocks until the clock reaches the time (headless: moves the virtual clock there).
    virtual void WaitUntilNanoseconds(std::uint64_t time) {}

    // ---- Audio output (see AudioCallback) ----
    // Opens the default audio device, which then pulls its frames from the callback; false
    // when the machine has no device or it is open already. The format is the device's.
    virtual bool OpenAudio(AudioCallback callback, void* context, AudioFormat* format) {
        return false;
    }
    virtual void CloseAudio() {}
    // Brings the device up to the present: headless renders the frames that the virtual
    // clock has passed since the last call; a real device pulls on its own and does nothing.
    virtual void AudioCatchUp() {}
    // The device's name for the sound report ("" while none is open).
    virtual std::string AudioDeviceName() { return ""; }

    // ---- Window services: the clipboard's text and the mouse cursor over the window ----
    // The clipboard's text (UTF-8); false when it holds none.
    virtual bool GetClipboardText(std::string* utf8) { return false; }
    virtual bool SetClipboardText(const std::string& utf8) { return false; }
    virtual void SetCursorVisible(bool visible) {}
};

// The host that the platform calls use. Until one is installed a headless host serves.
Host& Current();
// Installs a host; returns the previous one so a test can put it back.
std::unique_ptr<Host> Install(std::unique_ptr<Host> host);

// The slot for a pad that is plugged in: the slot it had last time when that is free, else
// the first free slot no pad has used, else the first free slot; -1 when all are taken.
// lastIds[i] is the id of the pad that used slot i last (0: none yet).
int ChoosePadSlot(const std::uint64_t lastIds[kPadSlots], const bool plugged[kPadSlots],
                  std::uint64_t id);

// Threads that the program starts itself (CreateThread) mark themselves: on the headless host
// their sleeps wait for the virtual clock instead of moving it, so a background loop that
// sleeps cannot run the clock away from the test that drives it.
void MarkProgramThread();
bool IsProgramThread();

// Shorthands for the current host's call record.
void RecordCall(const char* call);
bool ShouldFail(const char* call);
int FileCallFault(const char* call, const char* hostPath);
int FileLookUpFault(const char* call, const char* hostPath);
FileListingFault FileListingLookUpFault(const char* call, const char* hostPath);
FileRunFault FileRunCallFault(const char* hostPath, long long offset, long long length);
void FileCallDone(const char* call, const char* hostPath, int descriptor = -1);

// Waits for the start of the current host's next vertical blank and returns its time.
std::uint64_t WaitForVerticalBlank();

}  // namespace host
