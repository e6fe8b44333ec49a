// The headless host: no display or audio; a virtual clock that Sleep advances; the
// platform calls worth checking are recorded in order, and tests can make calls fail; a
// window that exists only as a record; events that a test scripts ahead of time.
#pragma once

#include <atomic>
#include <cerrno>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/power_loss.h"

namespace host {

// Faults for the file calls (see Host::FileCallFault), for tests of code that must survive a
// failing or dying disk. Once planned, every call that opens (files and folders), reads,
// writes, flushes, renames, deletes, makes a folder or changes attributes is counted in order;
// look-ups are not. A run of WriteFile calls on one handle, with no seek, read or other
// counted call between them, counts once, at its first write (a large file is written in
// many calls); so does a run of ReadFile calls with no other counted call between them (seeks
// between them included). A run already going when the plan is made goes on uncounted. A
// call of a run that the plan fails ends the run: the handle's next ReadFile or WriteFile is
// counted anew. A plan may count look-ups too (lookUps).
struct FileFaultPlan {
    int at = 0;         // the counted call (1 = the first) that fails or kills; 0: only count
    int error = EIO;    // the errno it fails with
    bool kill = false;  // raise SIGKILL at that call instead of failing it (a forked child)
    // Only calls on a path holding this text are counted (a folder's, say); empty: all.
    std::string within = {};
    // When the call `at` is a run of reads or of writes, the fault falls on the run's
    // callInRun-th ReadFile or WriteFile call (1 = its first), the calls before it working;
    // a run of fewer calls does not fail. No effect on other calls.
    int callInRun = 1;
    // When the call `at` is a run of reads: the ReadFile of the run that delivers the file's
    // byte at this offset returns TRUE with only the bytes before it (none when the read
    // starts there, which reads as the file's end), and every later ReadFile of that handle
    // fails with `error`, as on a dying disk; with `kill`, the process dies at that ReadFile.
    // A run that never delivers that byte does not fail. It takes the place of callInRun;
    // -1: none.
    long long atByte = -1;
    // Further counted calls that fail (or kill) as `at` does, each at its first call when it
    // is a run (callInRun and atByte serve `at` only): a failure and then one of its clean-up.
    std::vector<int> alsoAt = {};
    // The power-loss model (see power_loss.h): the host records what of the counted calls'
    // changes reaches the disk, for PowerLossStates.
    bool powerLoss = false;
    // With powerLoss: the record of the plan before goes on (its changes that no sync has made
    // last yet may still be lost at this plan's cut), instead of starting from what the disk
    // holds now. Only sound when every change since that plan went through the file calls.
    bool keepPowerRecord = false;
    // The counted call (1 = the first) at which the power goes, recorded as with powerLoss;
    // 0: it stays. That call fails with `error`, and so does every file call after it, counted
    // or not, each having done nothing, until the plan ends: nothing more reaches the disk.
    int powerCutAt = 0;
    // The look-ups counted too, in order with the other calls, and failed as they are: "fstat"
    // (GetFileSize), "stat" (GetFileAttributesA), a folder search's (FindFirstFileA)
    // "opendir", the folder not opened, and "readdir", its listing failing, and a listing of
    // the path layer (which finds a name in any letter case) failing as "listing opendir", the
    // folder not opened, or as "listing"; each on the folder's path. A look-up changes nothing:
    // it neither begins nor ends a run, and one the plan does not name goes on uncounted, so
    // that a plan without them counts the calls it always did.
    std::vector<std::string> lookUps = {};
    // Only the look-ups named are counted, so that `at` falls on one of them: every other call
    // goes on uncounted (the power-loss model still sees its changes).
    bool onlyLookUps = false;
    // When not empty, only the calls of these names are counted ("fsync folder", say), each other
    // call going on uncounted as above.
    std::vector<std::string> onlyCalls = {};
    // When the look-up `at` is a listing ("readdir", "listing"): the entries ("." and ".."
    // among them, in the folder's order) it delivers before its readdir fails; a listing that
    // ends before then does not fail. With `kill`, the process dies as the listing begins (it
    // changes nothing). No effect on other calls; 0: it fails before the first entry.
    int entriesBeforeFault = 0;
};

class HeadlessHost : public Host {
public:
    const char* Name() const override { return "headless"; }
    std::uint64_t NowNanoseconds() override { return now_.load(); }
    // A sleep moves the clock on, except on a program thread (see MarkProgramThread), which
    // waits until the clock has reached the end of its sleep.
    void SleepMilliseconds(std::uint32_t milliseconds) override;
    void SpinPause() override { now_ += 1000u; }
    // Moves the virtual clock without a Sleep call (tests).
    void Advance(std::uint64_t nanoseconds) { now_ += nanoseconds; }
    // The machine's local time, or, once a test has called UseVirtualLocalTime, the UTC
    // calendar moment `startSeconds` (seconds since 1970) plus the virtual time passed since
    // that call: the same dates on every run and in every time zone.
    CalendarTime LocalTimeNow() override;
    void UseVirtualLocalTime(std::int64_t startSeconds);

    DesktopMode Desktop() override { return desktop_; }
    void SetDesktop(const DesktopMode& mode) { desktop_ = mode; }

    void RecordCall(const char* call) override;
    bool ShouldFail(const char* call) override;
    void DebugOutput(const char* text) override;

    // The calls recorded so far, oldest first.
    std::vector<std::string> Calls() const;
    void ClearCalls();
    // Makes every later call of that name fail (until cleared).
    void FailCall(const std::string& call);
    void ClearFailures();
    // Everything sent to the debugger output, in order.
    std::string DebugText() const;

    // ---- File-call faults (see FileFaultPlan) ----
    using FileFaultPlan = host::FileFaultPlan;
    int FileCallFault(const char* call, const char* hostPath) override;
    int FileLookUpFault(const char* call, const char* hostPath) override;
    FileListingFault FileListingLookUpFault(const char* call, const char* hostPath) override;
    FileRunFault FileRunCallFault(const char* hostPath, long long offset,
                                  long long length) override;
    // Starts counting from nothing under a new plan.
    void PlanFileFaults(const FileFaultPlan& plan);
    // No plan: no call is counted or failed (what was counted stays readable).
    void ClearFileFaults();
    int FileCallsCounted() const;
    // The calls counted, in order: "open /x/Save/a", "rename /x/Save/a.next -> /x/Save/a".
    std::vector<std::string> FileCallsSeen() const;
    // Beside each of FileCallsSeen, the ReadFile or WriteFile calls its run took (1 for a
    // call that is no run): where a callInRun can fall.
    std::vector<int> FileCallRunLengths() const;
    // ---- Power loss (see FileFaultPlan::powerLoss) ----
    void FileCallDone(const char* call, const char* hostPath, int descriptor) override;
    // Whether the plan's power cut has come.
    bool PowerCut() const;
    // Every state a loss of the power at the cut (or now, when none came) leaves the folders
    // the plan's calls changed in, the one with every change first; the record stays once the
    // plan ends.
    std::vector<PowerLossState> PowerLossStates() const;
    // The power comes back: the plan ends, and the disk holds the state.
    void PutOnDisk(const PowerLossState& state);

    bool OpenWindow(const WindowSpec& spec) override;
    void CloseWindow() override;
    void SetWindowTitle(const std::string& utf8) override;
    void SetWindowClientSize(int width, int height) override;
    void SetWindowPosition(int x, int y) override;
    void SetWindowVisible(bool visible) override;
    bool PollEvent(Event* event) override;

    LockTake AcquireInstanceLock(const std::string& name) override;
    void ReleaseInstanceLock(const std::string& name) override;
    bool IsInstanceLockHeldElsewhere(const std::string& name) override;

    // Records "OpenWithDesktop <target>"; fails when a test failed that call.
    bool OpenWithDesktop(const std::string& utf8Target) override;

    // Scripting (tests). A pump is one complete drain of the host's events: it ends
    // each time PollEvent answers that nothing is there.
    void Push(const Event& event);  // due at once
    void PushAtPump(int pump, const Event& event);
    void PushAtTime(std::uint64_t nanoseconds, const Event& event);
    int Pumps();
    // Pretends that another process holds the named lock.
    void HoldInstanceLockElsewhere(const std::string& name);
    // Whether this process holds the named lock now.
    bool HoldsInstanceLock(const std::string& name);

    // ---- Input devices ----
    // Keys and mouse buttons follow the key and button events as PollEvent hands them
    // out (a key by its scanCode, the DirectInput key code); tests may also set them.
    void ReadKeyboard(std::uint8_t keys[256]) override;
    MouseState ReadMouse() override;
    bool PadInSlot(int slot, PadInfo* info) override;
    bool ReadPad(int slot, PadState* state) override;
    bool SetPadRumble(int slot, int low, int high) override;
    void SetKeyDown(int code, bool down);
    // Plugs a pad in (ChoosePadSlot picks the slot); returns the slot or -1.
    int PlugPad(const PadInfo& info);
    void UnplugPad(int slot);
    void SetPadState(int slot, const PadState& state);
    // The motor strengths a pad was last set to: low, high (tests).
    std::pair<int, int> PadRumble(int slot);

    // ---- Audio output: a device whose frames advance with the virtual clock ----
    bool OpenAudio(AudioCallback callback, void* context, AudioFormat* format) override;
    void CloseAudio() override;
    void AudioCatchUp() override;
    std::string AudioDeviceName() override;
    // A machine without an audio device (tests): opening fails while absent.
    void SetAudioDevicePresent(bool present);
    bool AudioOpen();
    // From now on the mixed frames are kept; TakeAudioCapture hands them over and empties
    // the capture (interleaved stereo, 44100 frames per second).
    void StartAudioCapture();
    std::vector<std::int16_t> TakeAudioCapture();

    // ---- Presentation: the last frame shown is kept for tests; the refresh period is
    // 60 Hz unless a test sets another.
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows of `width`
    };
    void PresentFrame(const std::uint32_t* pixels, int width, int height, int pitch) override;
    std::uint64_t RefreshPeriodNanoseconds() override { return refreshPeriod_; }
    void WaitUntilNanoseconds(std::uint64_t time) override;
    void SetRefreshPeriodNanoseconds(std::uint64_t period) { refreshPeriod_ = period; }
    Frame LastFrame() const;
    int FramesPresented() const;
    // Called on the presenting thread after each frame has been kept (tests that drive a
    // program frame by frame hold it there); an empty hook removes it.
    void SetPresentHook(std::function<void()> hook);

    // ---- Window services: a clipboard of its own and the cursor's visibility ----
    bool GetClipboardText(std::string* utf8) override;
    bool SetClipboardText(const std::string& utf8) override;
    void SetCursorVisible(bool visible) override;
    void ClearClipboard();
    bool CursorVisible();

    // What the window looks like now (tests).
    bool WindowOpen();
    bool WindowVisible();
    WindowSpec Window();
    int WindowsOpened();

private:
    // Starts a little after zero so that "time 0" is never mistaken for "unset".
    std::atomic<std::uint64_t> now_{1000000000ull};
    DesktopMode desktop_{1920, 1080, 32, 60};
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    // Looked up by the caller's text as it is: the sound buffers ask on every refill.
    std::set<std::string, std::less<>> failing_;
    std::string debugText_;
    bool fileFaultsPlanned_ = false;
    FileFaultPlan fileFaultPlan_;
    std::vector<std::string> fileCallsSeen_;
    std::vector<int> fileCallRunLengths_;
    // The counted call whose run of reads or writes is going on (1 = the first; 0: none), its
    // file, and the calls it has had so far.
    int runCall_ = 0;
    std::string runPath_;
    bool runOfReads_ = false;
    int runLength_ = 0;
    // The power-loss model's record, and whether the plan's cut has come.
    DiskRecord disk_;
    bool powerCut_ = false;
    // Whether the plan records what reaches the disk now (with mutex_ held).
    bool RecordsPower() const;
    // Whether the plan fails or kills the counted call `counted` (with mutex_ held).
    bool FileFaultPlannedAt(int counted) const;
    // FileCallFault, or FileLookUpFault for a `lookUp`; a listing's look-up also learns the
    // entries it delivers before it fails (`entriesFirst`).
    int PlannedFileFault(const char* call, const char* hostPath, bool lookUp,
                         int* entriesFirst = nullptr);
    Frame lastFrame_;
    int framesPresented_ = 0;
    std::atomic<std::uint64_t> refreshPeriod_{1000000000ull / 60};
    std::function<void()> presentHook_;
    // The virtual local time: its start in seconds since 1970 and the clock reading then.
    bool virtualLocalTime_ = false;
    std::int64_t localStartSeconds_ = 0;
    std::uint64_t localStartNanoseconds_ = 0;

    struct Scripted {
        int pump;              // due once this many pumps have ended (-1: not by pump)
        std::uint64_t atTime;  // due at this virtual time (0: not by time)
        Event event;
    };
    bool windowOpen_ = false;
    bool windowVisible_ = false;
    int windowsOpened_ = 0;
    WindowSpec window_;
    std::deque<Scripted> script_;
    int pumps_ = 0;
    std::set<std::string> heldHere_;
    std::set<std::string> heldElsewhere_;
    bool clipboardHolds_ = false;
    std::string clipboard_;
    bool cursorVisible_ = true;

    // Input devices.
    void NoteInput(const Event& event);  // with mutex_ held
    std::uint8_t keys_[256]{};
    MouseState mouse_;
    int mouseX_ = 0;
    int mouseY_ = 0;
    struct PadSlot {
        PadInfo info;
        PadState state;
        int low = 0;
        int high = 0;
    };
    PadSlot pads_[kPadSlots];
    bool plugged_[kPadSlots]{};
    std::uint64_t lastIds_[kPadSlots]{};

    // Audio: frames rendered since the device opened, counted against the virtual clock.
    std::mutex audioMutex_;
    bool audioPresent_ = true;
    bool audioOpen_ = false;
    bool capturing_ = false;
    AudioCallback audioCallback_ = nullptr;
    void* audioContext_ = nullptr;
    std::uint64_t audioOpenedAt_ = 0;
    std::uint64_t audioFramesDone_ = 0;
    std::vector<std::int16_t> capture_;
};

// The current host when it is a headless one, else null.
HeadlessHost* CurrentHeadless();

}  // namespace host
