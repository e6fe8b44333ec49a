// Capture of sound output into a WAVE file of 16-bit stereo at 44100 Hz: the file starts
// with room for its header, the frames follow, and the header is written at the end.
#include <cstring>

#include "engine/sound/sound.h"
#include "engine/sound/sound_state.h"
#include "platform/win32/files.h"

namespace {

constexpr int kHeaderBytes = 46;
constexpr int kFrameBytes = 4;

void PutLe(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// RIFF, WAVE, an 18-byte "fmt " chunk and the "data" head for the data bytes.
void MakeHeader(std::uint8_t* header, std::uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    PutLe(header + 4, dataBytes + 38, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe(header + 16, 18, 4);
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    std::memcpy(header + 20, &format, sizeof format);
    std::memcpy(header + 38, "data", 4);
    PutLe(header + 42, dataBytes, 4);
}

}  // namespace

int StartCaptureWav(const char* path) {
    if (!gSound.directSound || !path || gSound.captureRunning) return -1;
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    std::uint8_t header[kHeaderBytes] = {};
    DWORD written = 0;
    if (!WriteFile(file, header, kHeaderBytes, &written, nullptr) || written != kHeaderBytes) {
        CloseHandle(file);
        return -1;
    }
    gSound.captureFile = file;
    gSound.capturedFrames = 0;
    gSound.captureRunning = 1;
    return 0;
}

int AppendCaptureFrames(const void* frames, int count) {
    if (!gSound.captureRunning || !frames || count < 0) return -1;
    // The header counts bytes in 32 bits: a capture stops growing before that overflows.
    if (std::int64_t{gSound.capturedFrames + std::int64_t{count}} * kFrameBytes + 38 >
        0xFFFFFFFFLL) {
        return -1;
    }
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(count) * kFrameBytes;
    if (!WriteFile(gSound.captureFile, frames, bytes, &written, nullptr)) return -1;
    gSound.capturedFrames += static_cast<int>(written / kFrameBytes);
    return written == bytes ? 0 : -1;
}

int FinishCaptureWav() {
    if (!gSound.captureRunning) return -1;
    std::uint8_t header[kHeaderBytes];
    MakeHeader(header, static_cast<std::uint32_t>(gSound.capturedFrames) * kFrameBytes);
    SetFilePointer(gSound.captureFile, 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    WriteFile(gSound.captureFile, header, kHeaderBytes, &written, nullptr);
    CloseHandle(gSound.captureFile);
    gSound.captureFile = nullptr;
    gSound.captureRunning = 0;
    return 0;
}
