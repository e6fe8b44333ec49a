/*
 * Keeps a mutex-guarded map of open MCI device ids and whether each is playing, without producing
 * any sound. Ids come from a counter that starts at 1 and only grows until ResetMciStandIn, so a
 * closed id is not handed out again. Play remembers the notify window, and FinishMciPlayback later
 * ends that playback and posts MM_MCINOTIFY to the window.
 */
#include "platform/winmm/mci.h"

#include <map>
#include <mutex>

#include "platform/host/host.h"
#include "platform/win32/files.h"
#include "platform/win32/window.h"

namespace {

struct MciDevice {
    bool playing = false;
    HWND notifyWindow = nullptr;
};

std::mutex gMciLock;
std::map<MCIDEVICEID, MciDevice> gDevices;
MCIDEVICEID gNextDevice = 1;

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMSA* open) {
    if (!open) return MCIERR_UNRECOGNIZED_COMMAND;
    // A file to play must exist; the sequencer reads it only when it plays.
    if ((flags & MCI_OPEN_ELEMENT) &&
        (!open->lpstrElementName ||
         GetFileAttributesA(open->lpstrElementName) == INVALID_FILE_ATTRIBUTES)) {
        return MCIERR_FILE_NOT_FOUND;
    }
    // The file check runs before the lock, so the file system is not queried while gMciLock is
    // held.
    std::lock_guard lock(gMciLock);
    open->wDeviceID = gNextDevice++;
    gDevices[open->wDeviceID] = MciDevice{};
    return 0;
}

}  // namespace

MCIERROR WINAPI mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                DWORD_PTR parameters) {
    // The call is recorded before any checks, so failed and unknown commands are logged as well.
    host::RecordCall(message == MCI_OPEN    ? "mciSendCommandA open"
                     : message == MCI_PLAY  ? "mciSendCommandA play"
                     : message == MCI_STOP  ? "mciSendCommandA stop"
                     : message == MCI_CLOSE ? "mciSendCommandA close"
                                            : "mciSendCommandA");
    // Open has no device id yet, so it skips the lookup and takes the lock itself.
    if (message == MCI_OPEN) return Open(flags, reinterpret_cast<MCI_OPEN_PARMSA*>(parameters));
    std::lock_guard lock(gMciLock);
    auto found = gDevices.find(device);
    if (found == gDevices.end()) return MCIERR_INVALID_DEVICE_ID;
    switch (message) {
        case MCI_PLAY: {
            auto* play = reinterpret_cast<MCI_PLAY_PARMS*>(parameters);
            found->second.playing = true;
            // The window is cleared when a play has no MCI_NOTIFY or no parameters, so a later
            // finish does not notify a window from an earlier play.
            found->second.notifyWindow =
                (flags & MCI_NOTIFY) && play ? reinterpret_cast<HWND>(play->dwCallback) : nullptr;
            return 0;
        }
        case MCI_STOP:
            found->second.playing = false;
            return 0;
        case MCI_CLOSE:
            gDevices.erase(found);
            return 0;
        default:
            return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

int MciOpenDeviceCount() {
    std::lock_guard lock(gMciLock);
    return static_cast<int>(gDevices.size());
}

bool MciDevicePlaying(MCIDEVICEID device) {
    std::lock_guard lock(gMciLock);
    auto found = gDevices.find(device);
    return found != gDevices.end() && found->second.playing;
}

void FinishMciPlayback(MCIDEVICEID device) {
    HWND window = nullptr;
    {
        std::lock_guard lock(gMciLock);
        auto found = gDevices.find(device);
        // Returns early for a closed or stopped device, so each play posts at most one
        // notification.
        if (found == gDevices.end() || !found->second.playing) return;
        found->second.playing = false;
        window = found->second.notifyWindow;
    }
    // The message is posted after the lock is released; lParam carries the device id.
    if (window)
        PostMessageA(window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(device));
}

void ResetMciStandIn() {
    std::lock_guard lock(gMciLock);
    gDevices.clear();
    gNextDevice = 1;
}
