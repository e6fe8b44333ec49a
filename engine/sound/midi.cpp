// MIDI handles played through MCI: the table, the play state, the end-of-play notification
// that repeats a looping tune, stopping and deleting. The engine has only the DirectSound
// output mode, so no handle carries a DirectMusic segment.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/files/os_file.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_state.h"
#include "platform/win32/files.h"

namespace {

// StopMidiHandle pumps the window's messages this many times after closing the device and before
// it deletes the temporary file.
constexpr int kStopPumpPasses = 5;

using MciSendCommandEntry = MCIERROR (*)(MCIDEVICEID, UINT, DWORD_PTR, DWORD_PTR);

// Every command goes to gSound.mciDevice, the device opened last; without the winmm entry the
// nonzero error makes callers treat the command as failed.
MCIERROR SendMci(UINT message, DWORD_PTR flags, void* parameters) {
    auto send = ProcCast<MciSendCommandEntry>(gSystemState.libraries.winmm.mciSendCommandA);
    if (!send) return MCIERR_UNRECOGNIZED_COMMAND;
    return send(gSound.mciDevice, message, flags, reinterpret_cast<DWORD_PTR>(parameters));
}

MidiHandleRecord* AcceptMidi(int handle) {
    return static_cast<MidiHandleRecord*>(AcceptInTable(gSound.midi, kMidiHandleKind, handle));
}

// Deletes only a file the flag marks as written, and clears the flag, so a second call does
// nothing.
void DeleteTemporaryMidiFile() {
    if (!gSound.midiTempFileFlag) return;
    DeleteFileA(gSound.midiTempFilePath);
    gSound.midiTempFileFlag = 0;
}

}  // namespace

// The bytes are copied, so the caller keeps its buffer; when the table refuses the record, both
// allocations are freed and -1 is returned.
int AddMidiData(const void* data, int bytes) {
    if (!gSound.directSound || !data || bytes <= 0) return -1;
    auto* record = static_cast<MidiHandleRecord*>(MemAllocZero(sizeof(MidiHandleRecord), "", 0));
    if (!record) return -1;
    record->data = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(bytes), "", 0));
    if (!record->data) {
        MemFree(record);
        return -1;
    }
    std::memcpy(record->data, data, static_cast<std::size_t>(bytes));
    record->dataBytes = bytes;
    const int handle = AddToTable(gSound.midi, kMidiHandleKind, record);
    if (handle == -1) {
        MemFree(record->data);
        MemFree(record);
    }
    return handle;
}

int PlayMidiHandle(int handle, int playType) {
    MidiHandleRecord* record = gSound.directSound ? AcceptMidi(handle) : nullptr;
    if (!record) return -1;
    // One tune plays at a time through the one sequencer.
    if (gSound.mciPlaying) {
        // Clearing the loop first makes HandleMidiNotify close the playing device instead of
        // starting it again.
        gSound.mciLoop = 0;
        HandleMidiNotify();
    }
    DeleteTemporaryMidiFile();
    // The sequencer is opened on a file name, so the tune's bytes are written to the scratch file
    // first.
    HANDLE file = CreateScratchFile(gSound.midiTempFilePath);
    if (!file || file == INVALID_HANDLE_VALUE) return -1;
    DWORD written = 0;
    const bool complete =
        WriteFile(file, record->data, static_cast<DWORD>(record->dataBytes), &written, nullptr) &&
        written == static_cast<DWORD>(record->dataBytes);
    CloseHandle(file);
    // The flag is set even after a short write, so the failure path below deletes the partial file
    // too.
    gSound.midiTempFileFlag = 1;
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = gSound.midiTempFilePath;
    if (!complete || SendMci(MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open) != 0) {
        DeleteTemporaryMidiFile();
        return -1;
    }
    gSound.mciDevice = open.wDeviceID;
    MCI_PLAY_PARMS play{};
    // With MCI_NOTIFY, the end-of-play notification goes to the main window.
    play.dwCallback = reinterpret_cast<DWORD_PTR>(GetMainWindow());
    if (SendMci(MCI_PLAY, MCI_NOTIFY, &play) != 0) {
        SendMci(MCI_CLOSE, 0, nullptr);
        DeleteTemporaryMidiFile();
        return -1;
    }
    // Only play type 3 loops; every other type plays once.
    gSound.mciLoop = playType == 3 ? 1 : 0;
    gSound.mciPlaying = 1;
    record->playing = 1;
    return 0;
}

int GetMidiPlayState(int handle) {
    if (!gSound.directSound) return -1;
    MidiHandleRecord* record = AcceptMidi(handle);
    if (!record) return -1;
    // In output mode 0 the answer is the shared mciPlaying, which tells whether any tune holds the
    // sequencer, not this handle alone.
    return gSound.outputMode == 0 ? gSound.mciPlaying : record->playing;
}

int PollMusicSegments() {
    if (!gSound.directSound) return -1;
    // Segments exist only in the DirectMusic output mode, which this engine does not offer.
    return 0;
}

// A looping tune is played again from its start; otherwise a playing device is closed, and a
// second call then finds nothing playing and does nothing.
int HandleMidiNotify() {
    if (gSound.mciLoop == 1) {
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(GetMainWindow());
        play.dwFrom = 0;
        SendMci(MCI_PLAY, MCI_NOTIFY | MCI_FROM, &play);
        gSound.mciPlaying = 1;
    } else if (gSound.mciPlaying == 1) {
        SendMci(MCI_CLOSE, 0, nullptr);
        gSound.mciPlaying = 0;
    }
    return 0;
}

int StopMidiHandle(int handle) {
    MidiHandleRecord* record = gSound.directSound ? AcceptMidi(handle) : nullptr;
    if (!record) return -1;
    gSound.mciLoop = 0;
    HandleMidiNotify();
    for (int i = 0; i < kStopPumpPasses; ++i)
        PumpWindowMessages();
    DeleteTemporaryMidiFile();
    record->playing = 0;
    record->seenPlaying = 0;
    return 0;
}

int DeleteMidiHandle(int handle) {
    MidiHandleRecord* record = gSound.directSound ? AcceptMidi(handle) : nullptr;
    if (!record) return -1;
    // A handle still playing is stopped before its data goes, and the tune's bytes are zeroed
    // before they are freed.
    if (GetMidiPlayState(handle) == 1) StopMidiHandle(handle);
    if (record->data) std::memset(record->data, 0, static_cast<std::size_t>(record->dataBytes));
    MemFree(record->data);
    MemFree(record);
    ReleaseTableSlot(gSound.midi, handle);
    return 0;
}

int DeleteAllMidiHandles() {
    if (!gSound.directSound) return -1;
    // Each occupied slot is turned back into its handle, so the deletion goes through the same
    // checks as a caller's own.
    for (int slot = 0; slot < kMidiTableSize; ++slot) {
        if (gSound.midi.slots[slot]) {
            DeleteMidiHandle(HandleOfSlot(gSound.midi, kMidiHandleKind, slot));
        }
    }
    return 0;
}

int DeleteTemporaryMidi() {
    DeleteTemporaryMidiFile();
    return 0;
}
