/*
 * Adapts two kinds of source to the StreamFunctions table: data files, whose six operations
 * forward to the data-file calls, and MemoryReaders, which read a caller's block by position. The
 * two public tables start as copies of constexpr tables, and FillStreamFunctionTables writes them
 * again; the getters hand out their addresses, so a caller picks a table and passes the matching
 * handle to its operations. A memory reader is allocated here and freed by its Close entry.
 */
#include "engine/files/stream.h"

#include <cstring>

#include "engine/core/memory.h"
#include "engine/files/data_file.h"

namespace {

int DataFileTell(StreamHandle stream) {
    return TellDataFile(static_cast<DataFileHandle>(stream));
}
int DataFileSeek(StreamHandle stream, int offset, int origin) {
    return SeekDataFile(static_cast<DataFileHandle>(stream), offset, origin);
}
std::size_t DataFileRead(void* buffer, std::size_t itemSize, std::size_t itemCount,
                         StreamHandle stream) {
    return ReadDataFile(buffer, itemSize, itemCount, static_cast<DataFileHandle>(stream));
}
int DataFileEof(StreamHandle stream) {
    return IsDataFileAtEnd(static_cast<DataFileHandle>(stream));
}
int DataFileIdle(StreamHandle stream) {
    return IsDataFileIdle(static_cast<DataFileHandle>(stream));
}
int DataFileClose(StreamHandle stream) {
    return CloseDataFile(static_cast<DataFileHandle>(stream));
}

constexpr StreamFunctions kDataFileTable = {DataFileTell, DataFileSeek, DataFileRead,
                                            DataFileEof,  DataFileIdle, DataFileClose};
constexpr StreamFunctions kMemoryReaderTable = {MemoryReaderTell, MemoryReaderSeek,
                                                MemoryReaderRead, MemoryReaderEof,
                                                MemoryReaderIdle, CloseMemoryReader};

// Memory-reader handles are pointers held in the integer handle type; this turns them back.
MemoryReader* ReaderOf(StreamHandle stream) {
    return reinterpret_cast<MemoryReader*>(stream);
}

}  // namespace

StreamFunctions DataFileStreamFunctions = kDataFileTable;
StreamFunctions MemoryReaderStreamFunctions = kMemoryReaderTable;

const StreamFunctions* GetDataFileStreamFunctions() {
    return &DataFileStreamFunctions;
}

const StreamFunctions* GetMemoryReaderStreamFunctions() {
    return &MemoryReaderStreamFunctions;
}

void FillStreamFunctionTables() {
    DataFileStreamFunctions = kDataFileTable;
    MemoryReaderStreamFunctions = kMemoryReaderTable;
}

// Computed in long long so position or size plus a large offset cannot overflow int; any origin
// other than 1 or 2 counts from 0. Position 5, size 10, offset -8, origin 1 gives -3, clamped to
// 0.
int ClampedSeekPosition(int position, int size, int offset, int origin) {
    long long base = origin == 1 ? position : origin == 2 ? size : 0;
    long long target = base + offset;
    if (target < 0) return 0;
    return target > size ? size : static_cast<int>(target);
}

MemoryReader* OpenMemoryReader(const void* data, int size) {
    auto* reader = static_cast<MemoryReader*>(MemAlloc(sizeof(MemoryReader), __FILE__, __LINE__));
    if (!reader) return nullptr;
    reader->data = static_cast<const unsigned char*>(data);
    // Null data or a non-positive size gives an empty reader whose first read sets eof.
    reader->size = (data && size > 0) ? size : 0;
    reader->position = 0;
    reader->eof = 0;
    return reader;
}

int MemoryReaderTell(StreamHandle stream) {
    return ReaderOf(stream)->position;
}

int MemoryReaderSeek(StreamHandle stream, int offset, int origin) {
    MemoryReader* reader = ReaderOf(stream);
    reader->position = ClampedSeekPosition(reader->position, reader->size, offset, origin);
    reader->eof = 0;
    return 0;
}

std::size_t MemoryReaderRead(void* buffer, std::size_t itemSize, std::size_t itemCount,
                             StreamHandle stream) {
    MemoryReader* reader = ReaderOf(stream);
    // The end test comes before the zero-size test, so even a zero-size read at the end sets eof.
    if (reader->position >= reader->size) {
        reader->eof = 1;
        return 0;
    }
    if (itemSize == 0 || itemCount == 0) return 0;
    std::size_t left = static_cast<std::size_t>(reader->size - reader->position);
    // Size 10, position 0, 4-byte items, 3 wanted: 2 whole items, 8 bytes, returns 2. From
    // position 8 no whole item fits, so the last 2 bytes are copied and 1 is returned.
    std::size_t items = itemCount <= left / itemSize ? itemCount : left / itemSize;
    // Less than one whole item left: the remaining bytes count as one item.
    std::size_t bytes = items ? items * itemSize : left;
    std::memcpy(buffer, reader->data + reader->position, bytes);
    reader->position += static_cast<int>(bytes);
    reader->eof = 0;
    return items ? items : 1;
}

int MemoryReaderEof(StreamHandle stream) {
    return ReaderOf(stream)->eof;
}

// Memory is read at once, so no work is ever pending.
int MemoryReaderIdle(StreamHandle) {
    return 1;
}

int CloseMemoryReader(StreamHandle stream) {
    MemFree(ReaderOf(stream));
    return 0;
}
