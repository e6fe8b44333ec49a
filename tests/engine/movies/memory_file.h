// One file held in memory behind a table of file operations (handle 1), for driving the
// Theora decoder without the file layer. A test may cut what reads can reach after open,
// and may hide the end of the file from the eof operation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/files/file_access.h"

struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::size_t readable = SIZE_MAX;  // reads stop here
    bool eofHidden = false;           // eof never reports the end
};

inline MemoryFile& TheMemoryFile() {
    static MemoryFile file;
    return file;
}

inline FileAccessFunctions MemoryFileFunctions() {
    FileAccessFunctions f{};
    f.Close = [](DataFileHandle) { return 0; };
    f.Tell = [](DataFileHandle) { return static_cast<int>(TheMemoryFile().position); };
    f.Seek = [](DataFileHandle, int offset, int origin) {
        MemoryFile& m = TheMemoryFile();
        const std::int64_t base = origin == 0   ? 0
                                  : origin == 1 ? static_cast<std::int64_t>(m.position)
                                                : static_cast<std::int64_t>(m.bytes.size());
        m.position = static_cast<std::size_t>(
            std::clamp<std::int64_t>(base + offset, 0, static_cast<std::int64_t>(m.bytes.size())));
        return 0;
    };
    f.Read = [](void* buffer, std::size_t itemSize, std::size_t itemCount, DataFileHandle) {
        MemoryFile& m = TheMemoryFile();
        const std::size_t end = std::min(m.bytes.size(), m.readable);
        if (itemSize == 0 || m.position >= end) return std::size_t{0};
        const std::size_t items = std::min(itemCount, (end - m.position) / itemSize);
        std::memcpy(buffer, m.bytes.data() + m.position, items * itemSize);
        m.position += items * itemSize;
        return items;
    };
    f.Eof = [](DataFileHandle) {
        const MemoryFile& m = TheMemoryFile();
        return !m.eofHidden && m.position >= std::min(m.bytes.size(), m.readable) ? 1 : 0;
    };
    f.Idle = [](DataFileHandle) { return 1; };
    return f;
}

inline void LoadMemoryFile(const std::vector<std::uint8_t>& bytes) {
    TheMemoryFile() = MemoryFile{};
    TheMemoryFile().bytes = bytes;
}
