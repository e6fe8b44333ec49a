// The KVA archive format: byte layout, the 12-byte XOR key and the LZ block. Shared by the
// engine's reader and the archive packer, so both use the same key constants.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t kKvaMagic = 0x564B;  // the bytes "KV"
inline constexpr int kKvaMaxVersion = 4;
inline constexpr int kKvaKeySize = 12;
// The header ends at offset 24, or 28 with the code page of version 4.
inline constexpr int kKvaHeaderSize = 24;
inline constexpr int kKvaHeaderSizeV4 = 28;
inline constexpr int kKvaDirectoryRecordSize = 16;
inline constexpr std::uint32_t kKvaDirectoryAttribute = 0x10;
inline constexpr std::uint32_t kKvaNoParent = 0xFFFFFFFFu;
inline constexpr std::uint32_t kKvaStored = 0xFFFFFFFFu;
inline constexpr int kKvaLzHeaderSize = 9;
inline constexpr int kKvaLzMinMatch = 4;
inline constexpr int kKvaLzMaxMatch = kKvaLzMinMatch + 8191;
inline constexpr std::uint32_t kKvaLzMaxDistance = 16777216u;

// Entry fields, by offset inside an entry.
inline constexpr int kKvaEntryName = 0;
inline constexpr int kKvaEntryAttributes = 4;
inline constexpr int kKvaEntryCreated = 8;
inline constexpr int kKvaEntryAccessed = 16;
inline constexpr int kKvaEntryWritten = 24;
inline constexpr int kKvaEntryDataOffset = 32;
inline constexpr int kKvaEntrySize = 36;
inline constexpr int kKvaEntryCompressedSize = 40;

// Directory record fields.
inline constexpr int kKvaDirectorySelf = 0;
inline constexpr int kKvaDirectoryParent = 4;
inline constexpr int kKvaDirectoryCount = 8;
inline constexpr int kKvaDirectoryFirst = 12;

// 40-byte entries up to version 1, 44 bytes (with the compressed size) from version 2.
inline constexpr int KvaEntrySizeOf(int version) {
    return version >= 2 ? 44 : 40;
}
inline constexpr int KvaHeaderSizeOf(int version) {
    return version >= 4 ? kKvaHeaderSizeV4 : kKvaHeaderSize;
}

// The key constants of the format. Every writer and reader must use these same values.
namespace kva_key {
// Every key byte before the transform when there is no key string.
inline constexpr std::uint8_t kFillByte = 0xA7;
// The per-position transform: complement, nibble swap, left rotation, then XOR.
struct Step {
    bool complement;
    bool swapNibbles;
    std::uint8_t rotateLeft;
    std::uint8_t mix;
};
inline constexpr Step kTransform[kKvaKeySize] = {
    {true, false, 3, 0x5D}, {false, true, 1, 0xC2}, {true, true, 5, 0x19}, {false, false, 2, 0x8E},
    {true, false, 7, 0x63}, {false, true, 4, 0xF1}, {true, true, 6, 0x2A}, {false, false, 1, 0xB7},
    {true, false, 2, 0x44}, {false, true, 3, 0x9C}, {true, true, 1, 0x70}, {false, false, 5, 0xE5},
};
// Tried when the derived key does not show the magic.
inline constexpr std::uint8_t kAlternativeKey[kKvaKeySize] = {
    0x3B, 0xD4, 0x91, 0x0E, 0x6F, 0xA8, 0x27, 0xC5, 0x58, 0xEB, 0x12, 0x86,
};
}  // namespace kva_key

// The 12 key bytes from an optional key string (null and "" both mean none).
void DeriveArchiveKey(const char* keyString, std::uint8_t key[kKvaKeySize]);
// XORs bytes that lie at the given file offset.
void ApplyArchiveKey(void* bytes, std::size_t length, std::uint64_t fileOffset,
                     const std::uint8_t key[kKvaKeySize]);
// The same from one buffer into another (which may not overlap it).
void CopyWithArchiveKey(void* destination, const void* source, std::size_t length,
                        std::uint64_t fileOffset, const std::uint8_t key[kKvaKeySize]);

// Little-endian fields.
inline std::uint16_t KvaRead16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t KvaRead32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t KvaRead64(const std::uint8_t* p) {
    return KvaRead32(p) | (static_cast<std::uint64_t>(KvaRead32(p + 4)) << 32);
}

// The most bytes an LZ block of blockSize bytes (header included) can decode to: every
// four bytes one longest match (escape, code with a length byte, the length byte, one
// distance byte), and what is left over as literals or one short match (3 bytes give 35).
// About 2049 times the block.
inline constexpr std::uint64_t KvaLzMaxDecodedSize(std::uint64_t blockSize) {
    if (blockSize <= kKvaLzHeaderSize) return 0;
    const std::uint64_t body = blockSize - kKvaLzHeaderSize;
    constexpr std::uint64_t kLeftOver[4] = {0, 1, 2, kKvaLzMinMatch + 31};
    return body / 4 * kKvaLzMaxMatch + kLeftOver[body % 4];
}

// The decoded size that an LZ block announces, or -1 when fewer than its 9 header bytes
// are available, its block size is smaller than the header or larger than what is
// available, the size is more than the block can decode to, or it does not fit in an int.
long long ArchiveLzDecodedSize(const void* block, std::size_t available);
// Decodes an LZ block of which `available` bytes exist into at most `capacity` bytes.
// Returns the number of bytes written, or -1 for a malformed block (a match reaching
// before the output, a token cut by the block's end, an unknown distance width). Never
// reads past the block or writes past the capacity. With a null output, returns the
// announced decoded size as ArchiveLzDecodedSize does.
long long DecodeArchiveLz(const void* block, std::size_t available, void* output,
                          std::size_t capacity);

// The upper-cased name of one path component as a name record holds it: ASCII a-z
// upper-cased (two-byte characters of the charset left alone), NUL-padded to whole 4-byte
// units (at least one NUL), its byte sum and its unit count.
inline constexpr int kKvaNameRoom = 1024;
struct ArchiveNameKey {
    std::uint8_t upper[kKvaNameRoom];
    std::uint16_t sum;
    std::uint16_t units;
};
// False when the name does not fit in the key's room.
bool MakeArchiveNameKey(const char* name, std::size_t length, int charset, ArchiveNameKey* key);
