// Named files served from memory through a file-access table of our own: a target puts the
// bytes of each file it needs here, and the engine's data-file calls read them as if they
// came from disk. Opening any other name fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "engine/files/file_access.h"
#include "engine/files/stream.h"

namespace memory_files {

// The files by name; looked up by the name as given, without making a string of it.
using Bytes = std::map<std::string, std::string, std::less<>>;

struct Files {
    Bytes bytes;
    std::map<DataFileHandle, MemoryReader*> open;
    DataFileHandle next = 1;
    // The file looked up last: a table is read a byte at a time, every read one look-up.
    DataFileHandle lastFile = 0;
    MemoryReader* lastReader = nullptr;
};

inline Files& State() {
    static Files files;
    return files;
}

inline StreamHandle Reader(DataFileHandle file) {
    Files& files = State();
    if (file != files.lastFile || file == 0) {
        auto found = files.open.find(file);
        if (found == files.open.end()) return ToStreamHandle(nullptr);
        files.lastFile = file;
        files.lastReader = found->second;
    }
    return ToStreamHandle(files.lastReader);
}

inline DataFileHandle Open(const char* path, int, int, int) {
    Files& files = State();
    auto found = files.bytes.find(path);
    if (found == files.bytes.end()) return 0;
    const std::string& bytes = found->second;
    MemoryReader* reader = OpenMemoryReader(bytes.data(), static_cast<int>(bytes.size()));
    if (!reader) return 0;
    files.open[files.next] = reader;
    return files.next++;
}

inline int Close(DataFileHandle file) {
    auto found = State().open.find(file);
    if (found == State().open.end()) return -1;
    CloseMemoryReader(ToStreamHandle(found->second));
    State().open.erase(found);
    if (file == State().lastFile) State().lastFile = 0;
    return 0;
}

inline const FileAccessFunctions kTable = {
    Open,
    Close,
    [](DataFileHandle file) { return MemoryReaderTell(Reader(file)); },
    [](DataFileHandle file, int offset, int origin) {
        return MemoryReaderSeek(Reader(file), offset, origin);
    },
    [](void* buffer, std::size_t itemSize, std::size_t itemCount, DataFileHandle file) {
        return MemoryReaderRead(buffer, itemSize, itemCount, Reader(file));
    },
    [](DataFileHandle file) { return MemoryReaderEof(Reader(file)) ? -1 : 0; },
    [](DataFileHandle) { return 1; },
    [](const char*) { return 0; },
    [](char*) { return 0; },
    [](const char*, FindFileInfo*) { return FindHandle{-1}; },
    [](FindHandle, FindFileInfo*) { return -1; },
    [](FindHandle) { return -1; },
};

// Replaces every file with `files` and installs the table. Readers still open are a
// fault of the target: they would read freed bytes.
inline void Serve(Bytes files) {
    State().bytes = std::move(files);
    InstallFileFunctions(&kTable);
}

// Sets the bytes of file `name`, adding it when it is missing, and installs the table. The
// file keeps its room from run to run: a target that serves kilobytes every run does not
// allocate them every run. The bytes as served.
inline const std::string& Put(std::string_view name, std::string_view bytes) {
    Bytes& files = State().bytes;
    auto found = files.find(name);
    if (found == files.end()) found = files.emplace(std::string(name), std::string()).first;
    found->second.assign(bytes);
    InstallFileFunctions(&kTable);
    return found->second;
}

// Two files from one input: the bytes before its first zero byte, and those after it
// (none when it holds no zero byte).
inline std::pair<std::string, std::string> SplitAtFirstZero(const std::uint8_t* data,
                                                            std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(data, 0, size);
    if (!zero) return {std::string(bytes, size), {}};
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data);
    return {std::string(bytes, at), std::string(bytes + at + 1, size - at - 1)};
}

// True when every file that was opened has been closed again.
inline bool AllClosed() {
    return State().open.empty();
}

}  // namespace memory_files
