// The conversion readers' access to their stream: every read counts bytes, never items.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/conversion.h"

inline int StreamTell(SoundConversion* c) {
    return c->stream.functions.Tell(c->stream.handle);
}
inline void StreamSeek(SoundConversion* c, int offset, int origin) {
    c->stream.functions.Seek(c->stream.handle, offset, origin);
}
inline std::size_t StreamRead(SoundConversion* c, void* buffer, std::size_t bytes) {
    // The read asks for items of one byte, so its result is a byte count, and a short count means
    // the data ended or the read failed.
    return c->stream.functions.Read(buffer, 1, bytes, c->stream.handle);
}
inline bool ReadExact(SoundConversion* c, void* buffer, std::size_t bytes) {
    // Succeeds only when every requested byte arrived; a request for zero bytes always succeeds.
    return StreamRead(c, buffer, bytes) == bytes;
}
inline void Rewind(SoundConversion* c) {
    StreamSeek(c, 0, 0);
}

// The stream's length; the position is kept.
inline std::int64_t StreamLength(SoundConversion* c) {
    // Origin 2 seeks to the end, so Tell there gives the length; the earlier position is then
    // restored from the start.
    const int here = StreamTell(c);
    StreamSeek(c, 0, 2);
    const int length = StreamTell(c);
    StreamSeek(c, here, 0);
    return length;
}

// Assembles four bytes little-endian: bytes 01 02 03 04 give 0x04030201.
inline std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
