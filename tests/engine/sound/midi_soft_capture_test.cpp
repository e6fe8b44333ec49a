// The dormant facilities: the capture file's header, the soft-sound players' refill with
// its end mark, soft-sound and MIDI handles and their deletion, and MIDI through MCI.
#include <string>

#include "platform/win32/files.h"
#include "platform/winmm/mci.h"
#include "tests/engine/sound/sound_fixture.h"

namespace {

using CaptureTest = SoundFixture;

// Converts a host path to the Windows form the engine's file calls take; a failed conversion fails
// the test but still returns whatever was written to the path.
std::string WindowsPath(const std::string& hostPath) {
    std::string path;
    EXPECT_TRUE(HostPathToWindows(hostPath.c_str(), &path));
    return path;
}

TEST_F(CaptureTest, FinishWritesTheHeaderBeforeTheFramesAndEndSoundFinishes) {
    const std::string path = WindowsPath(folder_ + "/capture.wav");
    ASSERT_EQ(StartCaptureWav(path.c_str()), 0);
    const std::int16_t frames[6] = {1, -1, 2, -2, 3, -3};
    ASSERT_EQ(AppendCaptureFrames(frames, 3), 0);
    ASSERT_EQ(FinishCaptureWav(), 0);
    EXPECT_EQ(FinishCaptureWav(), -1);  // none runs any more
    Bytes expected;
    PutId(expected, "RIFF");
    // The RIFF size counts everything after its own field: 38 header bytes (WAVE 4, fmt chunk 8 +
    // 18, data header 8) plus the 12 PCM bytes.
    PutLe(expected, 12 + 38, 4);
    PutId(expected, "WAVE");
    PutId(expected, "fmt ");
    // An 18-byte fmt body: the 16 bytes of PCM fields and a two-byte extra-size field.
    PutLe(expected, 18, 4);
    // Format tag 1, 2 channels, 44100 Hz, 176400 bytes a second (44100 frames of 4 bytes), block
    // align 4, 16 bits, extra size 0.
    for (auto [value, bytes] :
         {std::pair{1, 2}, {2, 2}, {44100, 4}, {176400, 4}, {4, 2}, {16, 2}, {0, 2}}) {
        PutLe(expected, static_cast<std::uint32_t>(value), bytes);
    }
    PutId(expected, "data");
    // Three stereo frames of two 16-bit samples make 12 data bytes.
    PutLe(expected, 12, 4);
    const Bytes pcm = Pcm16({1, -1, 2, -2, 3, -3});
    expected.insert(expected.end(), pcm.begin(), pcm.end());
    const std::string file = ReadFile("capture.wav");
    EXPECT_EQ(Bytes(file.begin(), file.end()), expected);

    // A capture still running at shut-down is finished with an empty data chunk.
    const std::string second = WindowsPath(folder_ + "/second.wav");
    ASSERT_EQ(StartCaptureWav(second.c_str()), 0);
    EndSound();
    const std::string header = ReadFile("second.wav");
    // 46 bytes is the 8-byte RIFF header and the 38 header bytes with no PCM, so the RIFF size is
    // 38, the data id sits at 12 + 8 + 18 = 38 and its size is 0.
    ASSERT_EQ(header.size(), 46u);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(header[4], 38);
    EXPECT_EQ(header.substr(38, 4), "data");
    EXPECT_EQ(header[42], 0);
    // EndSound stopped the sound system; it is restarted so the fixture's own EndSound in TearDown
    // finds it running.
    ASSERT_EQ(InitSound(), 0);
}

class SoftSoundTest : public SoundFixture {
protected:
    SoftSoundPlayer* Player(int handle) {
        // The low 16 bits of a handle index the slot table; the cast takes the slot to hold a
        // player.
        return static_cast<SoftSoundPlayer*>(gSound.soft.slots[handle & 0xFFFF]);
    }
    // Passes of the refill as a one-processor machine makes them, 10 ms apart.
    void RunPlayers(int milliseconds) {
        // One pass for each started 10 ms step, so a length that is not a multiple of 10 rounds
        // up.
        for (int t = 0; t < milliseconds; t += 10) {
            Sleep(10);
            RefillAllSoftSoundPlayers();
        }
    }
    Bytes BufferBytes(SoftSoundPlayer* player, int offset, int bytes) {
        void* region1 = nullptr;
        void* region2 = nullptr;
        DWORD length1 = 0;
        DWORD length2 = 0;
        EXPECT_EQ(
            PcmBufferLock(&player->buffer, offset, bytes, &region1, &length1, &region2, &length2),
            0);
        // Only the first locked region is copied: a span that wraps past the buffer's end comes
        // back short.
        Bytes out(static_cast<std::uint8_t*>(region1),
                  static_cast<std::uint8_t*>(region1) + length1);
        PcmBufferUnlock(&player->buffer, region1, length1, region2, length2);
        return out;
    }
};

TEST_F(SoftSoundTest, RefillWritesQueuedFramesThenSilenceAndMarksTheEnd) {
    // 8-bit mono at 8000 Hz: a 8000-byte buffer written 1000 bytes ahead of the cursor.
    const int handle = MakeSoftSoundPlayer(1, 8, 8000);
    ASSERT_NE(handle, -1);
    SoftSoundPlayer* player = Player(handle);
    ASSERT_EQ(player->bufferBytes, 8000);
    ASSERT_EQ(player->leadBytes, 1000);
    Bytes frames(1500);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<std::uint8_t>(i % 100);
    ASSERT_EQ(AddSoftSoundPlayerData(handle, frames.data(), 1500), 0);
    ASSERT_EQ(StartSoftSoundPlayer(handle), 0);
    // Cursor 0, write cursor 0: limit 7000, frames = (1000 + 1000) / 1 = 2000, of which
    // 1500 queued and 500 silence; the end mark at 1500.
    ASSERT_EQ(RefillSoftSoundPlayer(player), 0);
    EXPECT_EQ(player->writeCursor, 2000);
    EXPECT_EQ(player->queuedFrames, 0);
    EXPECT_EQ(player->endMark, 1500);
    EXPECT_EQ(player->endMarkCursor, 0);
    EXPECT_EQ(player->endPlayed, 0);
    const Bytes written = BufferBytes(player, 0, 2000);
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), written.begin()));
    // The 500 bytes after the queued frames hold the silence value 127.
    EXPECT_EQ(Bytes(written.begin() + 1500, written.end()), Bytes(500, 127));

    RunPlayers(400);  // the cursor passes 1500
    // 400 ms at 8000 bytes a second moves the cursor 3200 bytes, past the mark at 1500.
    EXPECT_EQ(player->endPlayed, 1);
    // New data clears the mark; the refill after it, finding the queue empty again, sets a
    // new one (a refill comes once the cursor is within 1000 bytes, 1/8 s, of the writes).
    ASSERT_EQ(AddSoftSoundPlayerData(handle, frames.data(), 100), 0);
    RunPlayers(300);
    EXPECT_EQ(player->queuedFrames, 0);
    EXPECT_NE(player->endMark, -1);
    EXPECT_EQ(player->endPlayed, 0);
    RunPlayers(400);
    EXPECT_EQ(player->endPlayed, 1);
}

TEST_F(SoftSoundTest, HandlesAreAcceptedOnlyForTheirKindAndDeletedByKind) {
    const int data = MakeSoftSound(2, 16, 22050, 100);
    const int player = MakeSoftSoundPlayer(2, 16, 22050);
    ASSERT_NE(data, -1);
    ASSERT_NE(player, -1);
    // Bits 27 to 30 of a soft-sound handle carry the kind 13.
    EXPECT_EQ((data >> 27) & 0xF, 13);
    const struct {
        const char* name;
        int handle;
        int kind;
    } refused[] = {
        {"DataAsPlayer", data, 1},
        {"PlayerAsData", player, 0},
        {"StaleCheckId", data ^ (1 << 16), 0},
        {"SoundHandleKind", (2 << 27) | (data & 0x07FFFFFF), 0},
        {"Negative", -1, 0},
    };
    for (const auto& test : refused) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(DeleteSoftSound(test.handle, test.kind), -1);
    }
    EXPECT_EQ(MakeSoftSoundPlayer(3, 16, 22050), -1);  // no such channel count
    // Deleting every player leaves the data handle: one slot stays used and the player list runs
    // from head straight to tail.
    EXPECT_EQ(DeleteAllSoftSoundPlayers(), 0);
    EXPECT_EQ(gSound.soft.used, 1);
    EXPECT_EQ(gSound.softPlayerHead.next, &gSound.softPlayerTail);
    EXPECT_EQ(DeleteSoftSound(data, 0), 0);
    // A handle already deleted is refused.
    EXPECT_EQ(DeleteSoftSound(data, 0), -1);
    EXPECT_EQ(gSound.soft.used, 0);
}

class MidiTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        ResetMciStandIn();
        winmm_ = LoadLibraryA("winmm.dll");
        // MIDI goes through mciSendCommandA in the engine's library table, resolved here from
        // winmm.dll.
        gSystemState.libraries.winmm.mciSendCommandA = GetProcAddress(winmm_, "mciSendCommandA");
    }
    void TearDown() override {
        // The fixture's TearDown ends the sound system first, so the check sees whether shut-down
        // closed every MCI device.
        SoundFixture::TearDown();
        EXPECT_EQ(MciOpenDeviceCount(), 0);
        ResetMciStandIn();
    }
    HMODULE winmm_ = nullptr;
};

TEST_F(MidiTest, LoopingTunePlaysAgainAtItsEndAndStopClosesTheSequencer) {
    // A header chunk alone: length 6, format 0, one track, 96 ticks a quarter note, with no track
    // chunk after it.
    const Bytes tune = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
    const struct {
        const char* name;
        int playType;
        int stateAfterEnd;
    } cases[] = {{"Loop", 3, 1}, {"Once", 1, 0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const int handle = AddMidiData(tune.data(), static_cast<int>(tune.size()));
        ASSERT_NE(handle, -1);
        // MIDI handles carry the kind 8 in bits 27 to 30.
        EXPECT_EQ((handle >> 27) & 0xF, 8);
        EXPECT_EQ(GetMidiPlayState(handle), 0);
        ASSERT_EQ(PlayMidiHandle(handle, test.playType), 0);
        EXPECT_EQ(GetMidiPlayState(handle), 1);
        // The path is copied now because stopping deletes the temporary file it names.
        const std::string temporary = gSound.midiTempFilePath;
        EXPECT_NE(GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
        // The sequencer's end of play: a looping tune starts again, another one closes.
        FinishMciPlayback(gSound.mciDevice);
        HandleMidiNotify();
        EXPECT_EQ(GetMidiPlayState(handle), test.stateAfterEnd);
        EXPECT_EQ(MciDevicePlaying(gSound.mciDevice), test.stateAfterEnd == 1);
        // Stopping closes the sequencer and removes the temporary file, as the checks after it
        // show.
        EXPECT_EQ(StopMidiHandle(handle), 0);
        EXPECT_EQ(GetMidiPlayState(handle), 0);
        EXPECT_EQ(MciOpenDeviceCount(), 0);
        EXPECT_EQ(GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(DeleteMidiHandle(handle), 0);
        EXPECT_EQ(GetMidiPlayState(handle), -1);
        EXPECT_EQ(DeleteMidiHandle(handle), -1);
    }
}

TEST_F(MidiTest, ShutDownDeletesEveryHandleAndAStoppedSoundSystemAnswersMinusOne) {
    // Four bytes of header id are still accepted as MIDI data.
    const Bytes tune = {'M', 'T', 'h', 'd'};
    const int first = AddMidiData(tune.data(), 4);
    const int second = AddMidiData(tune.data(), 4);
    // The second tune loops so that a device is open when the sound system ends.
    ASSERT_EQ(PlayMidiHandle(second, 3), 0);
    EXPECT_EQ(gSound.midi.used, 2);
    EndSound();
    EXPECT_EQ(gSound.midi.used, 0);
    EXPECT_EQ(MciOpenDeviceCount(), 0);
    // With the sound system stopped each of these calls answers -1, making a player included.
    for (int result : {GetMidiPlayState(first), StopMidiHandle(second), DeleteMidiHandle(first),
                       DeleteAllMidiHandles(), PollMusicSegments(), RefillAllSoftSoundPlayers(),
                       MakeSoftSoundPlayer(1, 16, 8000)}) {
        EXPECT_EQ(result, -1);
    }
    // Restarted for the fixture's TearDown.
    ASSERT_EQ(InitSound(), 0);
}

}  // namespace
