#include "engine/files/data_file.h"

#include <array>
#include <cstring>

#include "engine/fonts/double_byte.h"
#include "platform/win32/win32.h"

namespace {

// The bytes at which ReadDataLine's scan stops under a charset, as strcspn's set: CR and
// every byte that leads a two-byte character (the terminator stops strcspn by itself). A
// scan by strcspn makes no comparison per byte in code built with coverage tracing, where
// each one costs a callback; save lines run to kilobytes.
struct LineStopSet {
    char bytes[256] = {};
};

LineStopSet MakeLineStops(CharsetIndex charset) {
    LineStopSet stops;
    int count = 0;
    stops.bytes[count++] = '\r';
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (IsDoubleByteLead(&c, charset)) stops.bytes[count++] = c;
    }
    return stops;
}

const char* LineStops(CharsetIndex charset) {
    static const std::array<LineStopSet, 5> sets = {
        MakeLineStops(CharsetNone), MakeLineStops(CharsetShiftJis), MakeLineStops(CharsetHangul),
        MakeLineStops(CharsetBig5), MakeLineStops(CharsetGb2312)};
    // Any other index takes the rule of CharsetNone (see IsDoubleByteLead).
    const auto index = static_cast<unsigned>(charset);
    return sets[index < sets.size() ? index : static_cast<unsigned>(CharsetNone)].bytes;
}

}  // namespace

DataFileHandle OpenDataFileEx(const char* path, int cacheFlag, int reserved, int asyncFlag) {
    return gFileAccessFunctions.Open(path, cacheFlag, reserved, asyncFlag);
}

DataFileHandle OpenDataFile(const char* path, int asyncFlag) {
    return gFileAccessFunctions.Open(path, 0, 1, asyncFlag ? 1 : 0);
}

int CloseDataFile(DataFileHandle file) {
    return gFileAccessFunctions.Close(file);
}

int TellDataFile(DataFileHandle file) {
    return gFileAccessFunctions.Tell(file);
}

int SeekDataFile(DataFileHandle file, int offset, int origin) {
    return gFileAccessFunctions.Seek(file, offset, origin);
}

std::size_t ReadDataFile(void* buffer, std::size_t itemSize, std::size_t itemCount,
                         DataFileHandle file) {
    return gFileAccessFunctions.Read(buffer, itemSize, itemCount, file);
}

int IsDataFileAtEnd(DataFileHandle file) {
    return gFileAccessFunctions.Eof(file);
}

int IsDataFileIdle(DataFileHandle file) {
    return gFileAccessFunctions.Idle(file);
}

void WaitDataFileIdle(DataFileHandle file) {
    while (!IsDataFileIdle(file))
        Sleep(0);
}

int ReadDataLine(char* buffer, int bufferSize, DataFileHandle file) {
    if (!buffer || bufferSize < 2) {
        if (buffer && bufferSize == 1) buffer[0] = '\0';
        return -1;
    }
    if (IsDataFileAtEnd(file)) return -1;
    int start = TellDataFile(file);
    int got = static_cast<int>(ReadDataFile(buffer, 1, bufferSize - 1, file));
    WaitDataFileIdle(file);
    if (got <= 0) {
        buffer[0] = '\0';
        return -1;
    }
    bool bufferFull = got == bufferSize - 1;
    // Ends the scan behind what was read; the buffer keeps a byte for the terminator.
    buffer[got] = '\0';
    const char* stops = LineStops(EngineCharset());
    int length = got;
    int i = 0;
    while ((i += static_cast<int>(std::strcspn(buffer + i, stops))) < got) {
        if (buffer[i] == '\0') {
            length = i;
            break;
        }
        if (buffer[i] == '\r') {
            if (buffer[i + 1] != '\n') {
                ++i;
                continue;
            }
            length = i;
            SeekDataFile(file, start + i + 2, 0);
            break;
        }
        // A lead byte: its character takes the next byte, whatever that is.
        if (i + 1 < got) {
            i += 2;
            continue;
        }
        // A character cut by the buffer's end is left for the next call; a lone lead byte
        // at the file's end, or one that no buffer could hold, stays in this line (leaving
        // it would return the same empty piece for ever).
        if (bufferFull && i > 0) {
            length = i;
            SeekDataFile(file, start + i, 0);
        }
        break;
    }
    buffer[length] = '\0';
    return length;
}

int ReadDataByte(DataFileHandle file) {
    if (IsDataFileAtEnd(file)) return -1;
    unsigned char byte = 0;
    std::size_t got = ReadDataFile(&byte, 1, 1, file);
    WaitDataFileIdle(file);
    if (got == 0) return -1;
    return static_cast<signed char>(byte);
}
