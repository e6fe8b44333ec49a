/*
 * Holds the process's current host and the headless host's test tools. Current creates a headless
 * host the first time it is needed, unless Install put another there first, and the free
 * shorthands forward to whichever host is current. The headless host keeps, under mutex_, a call
 * record, a set of calls made to fail, the last presented frame and a file fault plan. Under that
 * plan each counted file call gets a 1-based index in fileCallsSeen_, a "read" or "write" begins a
 * run whose later calls FileRunCallFault checks, and disk_ learns from Before and After what would
 * survive a power cut. The virtual clock now_ is atomic and is read outside the lock.
 */
#include "platform/host/host.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/host/headless.h"

#include <string_view>

namespace host {
namespace {

std::mutex gHostMutex;
std::unique_ptr<Host> gHost;
thread_local bool tProgramThread = false;

}  // namespace

// The lock keeps two first callers from both creating a host. The reference points at the object
// gHost owns, and Install hands that object to its caller.
Host& Current() {
    std::lock_guard lock(gHostMutex);
    if (!gHost) gHost = std::make_unique<HeadlessHost>();
    return *gHost;
}

// Installing null makes the next Current create a fresh headless host.
std::unique_ptr<Host> Install(std::unique_ptr<Host> next) {
    std::lock_guard lock(gHostMutex);
    std::unique_ptr<Host> previous = std::move(gHost);
    gHost = std::move(next);
    return previous;
}

// Thread-local, so only the calling thread is marked, and nothing here ever clears the mark.
void MarkProgramThread() {
    tProgramThread = true;
}

bool IsProgramThread() {
    return tProgramThread;
}

void RecordCall(const char* call) {
    Current().RecordCall(call);
}

bool ShouldFail(const char* call) {
    return Current().ShouldFail(call);
}

int FileCallFault(const char* call, const char* hostPath) {
    return Current().FileCallFault(call, hostPath);
}

int FileLookUpFault(const char* call, const char* hostPath) {
    return Current().FileLookUpFault(call, hostPath);
}

FileListingFault FileListingLookUpFault(const char* call, const char* hostPath) {
    return Current().FileListingLookUpFault(call, hostPath);
}

FileRunFault FileRunCallFault(const char* hostPath, long long offset, long long length) {
    return Current().FileRunCallFault(hostPath, offset, length);
}

void FileCallDone(const char* call, const char* hostPath, int descriptor) {
    Current().FileCallDone(call, hostPath, descriptor);
}

// On a failed conversion the defaults come back (1970-01-01, a Thursday). Example: seconds 0 in
// UTC gives tm_year 70 and tm_mon 0, so 1970-01-01.
CalendarTime CalendarOf(std::int64_t seconds, bool utc) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts))) return {};
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

CalendarTime Host::LocalTimeNow() {
    return CalendarOf(static_cast<std::int64_t>(std::time(nullptr)), false);
}

void Host::ReadKeyboard(std::uint8_t keys[256]) {
    std::memset(keys, 0, 256);
}

// Example: lastIds {5, 0, 7}, plugged {false, false, true}, id 7. The first pass skips slot 2
// because it is plugged, and the second pass returns slot 1, free and never used. An id of 0 never
// matches in the first pass.
int ChoosePadSlot(const std::uint64_t lastIds[kPadSlots], const bool plugged[kPadSlots],
                  std::uint64_t id) {
    for (int slot = 0; slot < kPadSlots; ++slot) {
        if (!plugged[slot] && id != 0 && lastIds[slot] == id) return slot;
    }
    for (int slot = 0; slot < kPadSlots; ++slot) {
        if (!plugged[slot] && lastIds[slot] == 0) return slot;
    }
    for (int slot = 0; slot < kPadSlots; ++slot) {
        if (!plugged[slot]) return slot;
    }
    return -1;
}

// The target is copied because argv needs writable strings. posix_spawnp looks the program up on
// PATH.
bool Host::OpenWithDesktop(const std::string& utf8Target) {
    char program[] = "xdg-open";
    std::string target = utf8Target;
    char* argv[] = {program, target.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
    // The opener may outlive the call (a browser it starts keeps going); reap it aside.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return true;
}

// Rounds up to the next whole multiple of the period. Example: period 16,666,666 and now
// 40,000,000 give (2 + 1) × period = 49,999,998. At exactly a multiple it waits a full period, and
// a zero period returns now without waiting.
std::uint64_t WaitForVerticalBlank() {
    Host& host = Current();
    const std::uint64_t period = host.RefreshPeriodNanoseconds();
    if (period == 0) return host.NowNanoseconds();
    const std::uint64_t next = (host.NowNanoseconds() / period + 1) * period;
    host.WaitUntilNanoseconds(next);
    return next;
}

// Null when the current host is not a headless one.
HeadlessHost* CurrentHeadless() {
    return dynamic_cast<HeadlessHost*>(&Current());
}

// Records the target in the call record and fails only when a test made "OpenWithDesktop" fail.
bool HeadlessHost::OpenWithDesktop(const std::string& utf8Target) {
    RecordCall(("OpenWithDesktop " + utf8Target).c_str());
    return !ShouldFail("OpenWithDesktop");
}

void HeadlessHost::RecordCall(const char* call) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(call);
}

bool HeadlessHost::ShouldFail(const char* call) {
    std::lock_guard lock(mutex_);
    return failing_.count(call) != 0;
}

void HeadlessHost::DebugOutput(const char* text) {
    std::lock_guard lock(mutex_);
    debugText_ += text;
}

std::vector<std::string> HeadlessHost::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void HeadlessHost::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void HeadlessHost::FailCall(const std::string& call) {
    std::lock_guard lock(mutex_);
    failing_.insert(call);
}

void HeadlessHost::ClearFailures() {
    std::lock_guard lock(mutex_);
    failing_.clear();
}

namespace {

// A planned fault strikes: as if the machine stopped here, nothing of this call or after it
// reaches the disk; or the call fails with the plan's error.
int StrikeFileFault(const FileFaultPlan& plan) {
    // SIGKILL ends the process, so the error returns only from a plan without kill.
    if (plan.kill) ::raise(SIGKILL);
    return plan.error;
}

}  // namespace

// counted is 1-based; it matches the plan's main index or any in alsoAt.
bool HeadlessHost::FileFaultPlannedAt(int counted) const {
    const std::vector<int>& also = fileFaultPlan_.alsoAt;
    return counted == fileFaultPlan_.at ||
           std::find(also.begin(), also.end(), counted) != also.end();
}

int HeadlessHost::FileCallFault(const char* call, const char* hostPath) {
    return PlannedFileFault(call, hostPath, false);
}

int HeadlessHost::FileLookUpFault(const char* call, const char* hostPath) {
    return PlannedFileFault(call, hostPath, true);
}

// entriesFirst is set only when the fault strikes at the plan's main index.
FileListingFault HeadlessHost::FileListingLookUpFault(const char* call, const char* hostPath) {
    FileListingFault fault;
    fault.error = PlannedFileFault(call, hostPath, true, &fault.entriesFirst);
    return fault;
}

// Look-ups the plan does not name are neither counted nor failed.
int HeadlessHost::PlannedFileFault(const char* call, const char* hostPath, bool lookUp,
                                   int* entriesFirst) {
    FileFaultPlan plan;
    {
        std::lock_guard lock(mutex_);
        if (!fileFaultsPlanned_) return 0;
        const std::vector<std::string>& lookUps = fileFaultPlan_.lookUps;
        if (lookUp && std::find(lookUps.begin(), lookUps.end(), call) == lookUps.end()) return 0;
        // After a cut, every asked call fails, even one outside `within`.
        if (powerCut_) return fileFaultPlan_.error;
        // Any non-look-up call, even outside `within`, ends the run in progress, so later run
        // checks find none.
        if (!lookUp) runCall_ = 0;
        if (std::string_view(hostPath).find(fileFaultPlan_.within) == std::string_view::npos)
            return 0;
        const std::vector<std::string>& only = fileFaultPlan_.onlyCalls;
        // Calls left out by onlyLookUps or onlyCalls are not counted but still feed the power
        // record.
        if (!lookUp &&
            (fileFaultPlan_.onlyLookUps ||
             (!only.empty() && std::find(only.begin(), only.end(), call) == only.end()))) {
            if (RecordsPower()) disk_.Before(call, hostPath);
            return 0;
        }
        fileCallsSeen_.push_back(std::string(call) + " " + hostPath);
        // Starts at 1; FileRunCallFault raises the entry for a read or write run as its calls
        // arrive.
        fileCallRunLengths_.push_back(1);
        const int counted = static_cast<int>(fileCallsSeen_.size());
        // The call that reaches powerCutAt fails itself and starts the cut.
        if (counted == fileFaultPlan_.powerCutAt) {
            powerCut_ = true;
            return fileFaultPlan_.error;
        }
        const std::string_view name(call);
        if (!lookUp && RecordsPower()) disk_.Before(name, hostPath);
        // A read or write never fails here; it only begins its run, and its fault, if planned,
        // falls on a call of the run.
        if (name == "read" || name == "write") {
            runCall_ = counted;
            runPath_ = hostPath;
            runOfReads_ = name == "read";
            runLength_ = 0;
            return 0;
        }
        if (!FileFaultPlannedAt(counted)) return 0;
        if (entriesFirst && counted == fileFaultPlan_.at)
            *entriesFirst = fileFaultPlan_.entriesBeforeFault;
        // Copied so the strike happens after the lock is released.
        plan = fileFaultPlan_;
    }
    return StrikeFileFault(plan);
}

FileRunFault HeadlessHost::FileRunCallFault(const char* hostPath, long long offset,
                                            long long length) {
    FileFaultPlan plan;
    FileRunFault fault;
    {
        std::lock_guard lock(mutex_);
        if (fileFaultsPlanned_ && powerCut_) return {fileFaultPlan_.error};
        // Another thread's run going on between a call and its run's start is not this run.
        if (!fileFaultsPlanned_ || runCall_ == 0 || runPath_ != hostPath) return {};
        // 1-based position in the run. Example: a run begun by counted call 4 with plan.at 4 and
        // callInRun 3 fails its third ReadFile or WriteFile.
        const int call = ++runLength_;
        fileCallRunLengths_[static_cast<std::size_t>(runCall_ - 1)] = call;
        if (runCall_ != fileFaultPlan_.at) {
            // A run at an alsoAt index fails only on its first call.
            if (call != 1 || !FileFaultPlannedAt(runCall_)) return {};
        } else if (runOfReads_ && fileFaultPlan_.atByte >= 0) {
            const long long byte = fileFaultPlan_.atByte;
            // Example: offset 4096, length 4096 and atByte 5000 give stopAt 5000; callInRun is
            // ignored for such reads.
            if (byte < offset || byte >= offset + length) return {};
            fault.stopAt = byte;
        } else if (call != fileFaultPlan_.callInRun) {
            return {};
        }
        plan = fileFaultPlan_;
    }
    fault.error = StrikeFileFault(plan);
    return fault;
}

// Counts and the run start over; disk_ survives only with keepPowerRecord.
void HeadlessHost::PlanFileFaults(const FileFaultPlan& plan) {
    std::lock_guard lock(mutex_);
    fileFaultsPlanned_ = true;
    fileFaultPlan_ = plan;
    fileCallsSeen_.clear();
    fileCallRunLengths_.clear();
    runCall_ = 0;
    if (!plan.keepPowerRecord) disk_ = {};
    powerCut_ = false;
}

// The counts and run lengths are kept, so a test can still read them.
void HeadlessHost::ClearFileFaults() {
    std::lock_guard lock(mutex_);
    fileFaultsPlanned_ = false;
    powerCut_ = false;
}

// Records only while a plan runs, before a cut, and when the plan asks for power loss or a cut
// point.
bool HeadlessHost::RecordsPower() const {
    return fileFaultsPlanned_ && !powerCut_ &&
           (fileFaultPlan_.powerLoss || fileFaultPlan_.powerCutAt > 0);
}

// Only calls inside the planned path teach the power record.
void HeadlessHost::FileCallDone(const char* call, const char* hostPath, int descriptor) {
    std::lock_guard lock(mutex_);
    if (!RecordsPower() ||
        std::string_view(hostPath).find(fileFaultPlan_.within) == std::string_view::npos)
        return;
    disk_.After(call, hostPath, descriptor);
}

bool HeadlessHost::PowerCut() const {
    std::lock_guard lock(mutex_);
    return powerCut_;
}

std::vector<PowerLossState> HeadlessHost::PowerLossStates() const {
    std::lock_guard lock(mutex_);
    return disk_.States();
}

// The plan ends before the chosen state is written.
void HeadlessHost::PutOnDisk(const PowerLossState& state) {
    ClearFileFaults();
    PutPowerLossState(state);
}

int HeadlessHost::FileCallsCounted() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(fileCallsSeen_.size());
}

std::vector<std::string> HeadlessHost::FileCallsSeen() const {
    std::lock_guard lock(mutex_);
    return fileCallsSeen_;
}

std::vector<int> HeadlessHost::FileCallRunLengths() const {
    std::lock_guard lock(mutex_);
    return fileCallRunLengths_;
}

// pitch is in pixels. Example: width 3 and pitch 4 copy pixels 0-2, 4-6, and so on.
void HeadlessHost::PresentFrame(const std::uint32_t* pixels, int width, int height, int pitch) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        lastFrame_.width = width;
        lastFrame_.height = height;
        lastFrame_.pixels.resize(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * pitch;
            std::copy(row, row + width,
                      lastFrame_.pixels.begin() + static_cast<std::size_t>(y) * width);
        }
        ++framesPresented_;
        hook = presentHook_;
    }
    // Outside the lock: the hook may wait for a test that reads the host meanwhile.
    if (hook) hook();
}

void HeadlessHost::SetPresentHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    presentHook_ = std::move(hook);
}

// Start seconds plus the whole virtual seconds since UseVirtualLocalTime, made into a calendar as
// UTC so the machine's zone does not matter. Example: start 0 and 2.5e9 ns give 00:00:02.
CalendarTime HeadlessHost::LocalTimeNow() {
    std::int64_t seconds = 0;
    {
        std::lock_guard lock(mutex_);
        if (!virtualLocalTime_) return Host::LocalTimeNow();
        seconds = localStartSeconds_ +
                  static_cast<std::int64_t>((now_.load() - localStartNanoseconds_) / 1000000000u);
    }
    return CalendarOf(seconds, true);
}

void HeadlessHost::UseVirtualLocalTime(std::int64_t startSeconds) {
    std::lock_guard lock(mutex_);
    virtualLocalTime_ = true;
    localStartSeconds_ = startSeconds;
    localStartNanoseconds_ = now_.load();
}

HeadlessHost::Frame HeadlessHost::LastFrame() const {
    std::lock_guard lock(mutex_);
    return lastFrame_;
}

int HeadlessHost::FramesPresented() const {
    std::lock_guard lock(mutex_);
    return framesPresented_;
}

// Moves the clock only forward. A failed exchange reloads now, so the loop retries until the clock
// is at or past the time.
void HeadlessHost::WaitUntilNanoseconds(std::uint64_t time) {
    std::uint64_t now = now_.load();
    while (now < time && !now_.compare_exchange_weak(now, time)) {
    }
}

std::string HeadlessHost::DebugText() const {
    std::lock_guard lock(mutex_);
    return debugText_;
}

}  // namespace host
