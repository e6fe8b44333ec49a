#include "engine/files/data_file.h"

#include "engine/files/text_chars.h"
#include "platform/win32/win32.h"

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
    int length = got;
    for (int i = 0; i < got;) {
        if (buffer[i] == '\0') {
            length = i;
            break;
        }
        if (IsEngineLead(buffer + i)) {
            if (i + 1 < got) {
                i += 2;
                continue;
            }
            // A character cut by the buffer's end is left for the next call; a lone lead
            // byte at the file's end, or one that no buffer could hold, stays in this line
            // (leaving it would return the same empty piece for ever).
            if (bufferFull && i > 0) {
                length = i;
                SeekDataFile(file, start + i, 0);
            }
            break;
        }
        if (buffer[i] == '\r' && i + 1 < got && buffer[i + 1] == '\n') {
            length = i;
            SeekDataFile(file, start + i + 2, 0);
            break;
        }
        ++i;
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
