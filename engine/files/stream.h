// Stream functions: one table of six operations over an opaque stream handle, so that the
// image and sound loaders read a data file and a block of memory alike.
#pragma once

#include <cstddef>
#include <cstdint>

// A DataFileHandle or a MemoryReader pointer, depending on the table.
using StreamHandle = std::intptr_t;

struct StreamFunctions {
    int (*Tell)(StreamHandle stream);
    // Origin 0 start, 1 current, 2 end; returns 0.
    int (*Seek)(StreamHandle stream, int offset, int origin);
    // Returns the number of whole items read.
    std::size_t (*Read)(void* buffer, std::size_t itemSize, std::size_t itemCount,
                        StreamHandle stream);
    // Non-zero once a read found nothing left (-1 data files, 1 memory readers).
    int (*Eof)(StreamHandle stream);
    // 1 when no asynchronous work is pending.
    int (*Idle)(StreamHandle stream);
    int (*Close)(StreamHandle stream);
};

// A copy of a stream table followed by the handle its operations take.
struct StreamDescription {
    StreamFunctions functions;
    StreamHandle handle;
};

// Reads memory that it does not own.
struct MemoryReader {
    const unsigned char* data;
    int size;
    int position;
    int eof;
};

// The table over DataFileHandles (the data-file calls) and the one over MemoryReaders.
extern StreamFunctions DataFileStreamFunctions;
extern StreamFunctions MemoryReaderStreamFunctions;
const StreamFunctions* GetDataFileStreamFunctions();
const StreamFunctions* GetMemoryReaderStreamFunctions();
// Fills both tables (engine start-up).
void FillStreamFunctionTables();

// A reader at position 0, or null when no memory is left. A negative size reads nothing.
MemoryReader* OpenMemoryReader(const void* data, int size);
int MemoryReaderTell(StreamHandle reader);
// The new position is clamped into 0 to size; eof is cleared.
int MemoryReaderSeek(StreamHandle reader, int offset, int origin);
std::size_t MemoryReaderRead(void* buffer, std::size_t itemSize, std::size_t itemCount,
                             StreamHandle reader);
int MemoryReaderEof(StreamHandle reader);
int MemoryReaderIdle(StreamHandle reader);
// Frees the reader, not the data.
int CloseMemoryReader(StreamHandle reader);

// The position a seek reaches (origin 0 start, 1 current, 2 end), clamped into 0 to size.
int ClampedSeekPosition(int position, int size, int offset, int origin);

// The handle of a reader for a stream table.
inline StreamHandle ToStreamHandle(MemoryReader* reader) {
    return reinterpret_cast<StreamHandle>(reader);
}
