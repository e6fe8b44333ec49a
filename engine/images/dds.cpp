// DDS decoder: DXT1-DXT5 stay compressed, other formats are described by their masks; mip
// levels follow level 0 in the same block.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/images/decoders.h"
#include "engine/images/dxt.h"

namespace {

// One row of the format table: the value matched against the header word at file offset 84, then
// bits per pixel and the red, green, blue and alpha masks.
struct FourCcFormat {
    uint32_t number;
    int bits;
    uint32_t red, green, blue, alpha;
};

// Searched row by row until the sentinel row whose number is 0xFFFFFFFF.
const FourCcFormat DdsFourCcFormatTable[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {23, 16, 0xF800, 0x07E0, 0x001F, 0},
    {24, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {27, 8, 0xE0, 0x1C, 0x03, 0},
    {29, 16, 0xE0, 0x1C, 0x03, 0xFF00},
    {30, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {0xFFFFFFFF, 0, 0, 0, 0, 0},
};

// More levels than a 16384-pixel side can halve into.
constexpr uint32_t kMaxMipCount = 15;

// header starts after the 4-byte magic, so each file offset is moved back by 4; file offset 12
// reads header[8..11].
uint32_t Field(const uint8_t* header, int fileOffset) {
    return LoadLe32(header + fileOffset - 4);
}

// Compression 1-5 for a DXT FourCC, else 0.
uint32_t DxtCompression(uint32_t fourCc) {
    for (uint32_t n = 1; n <= 5; ++n) {
        // Built with 'D' as the lowest byte, matching the little-endian word that Field reads; n =
        // 1 gives the code for DXT1.
        uint32_t code = 'D' | ('X' << 8) | ('T' << 16) | static_cast<uint32_t>('0' + n) << 24;
        if (fourCc == code) return n;
    }
    return 0;
}

// Format of an uncompressed file; false when it is refused.
bool UncompressedFormat(const uint8_t* header, PixelFormat* format) {
    uint32_t flags = Field(header, 80), fourCc = Field(header, 84);
    if (flags & 0x4) {
        // With bit 0x4 set, any other flag bit refuses the file, and the value at offset 84 must
        // appear in the table.
        if (flags != 0x4) return false;
        for (const FourCcFormat* row = DdsFourCcFormatTable; row->number != 0xFFFFFFFF; ++row) {
            if (row->number != fourCc) continue;
            SetPixelFormatFromMasks(format, row->bits, row->red, row->green, row->blue, row->alpha);
            return true;
        }
        return false;
    }
    // Without bit 0x4, bit 0x40 is required, and the bit count and four masks come from offsets 88
    // to 104.
    if (!(flags & 0x40)) return false;
    uint32_t bits = Field(header, 88);
    // Only whole-byte pixels of 1 to 4 bytes can be described by masks.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    SetPixelFormatFromMasks(format, static_cast<int>(bits), Field(header, 92), Field(header, 96),
                            Field(header, 100), Field(header, 104));
    return true;
}

// Each level is a quarter of the one before and never below minimum: 2048 bytes with 3 levels and
// minimum 8 gives 2048 + 512 + 128 = 2688. A count of 0 or 1 means level 0 alone.
std::size_t LevelsSize(std::size_t level, uint32_t mipCount, std::size_t minimum) {
    if (mipCount <= 1) return level;
    std::size_t total = 0;
    for (uint32_t i = 0; i < mipCount; ++i) {
        if (level < minimum) level = minimum;
        total += level;
        level /= 4;
    }
    return total;
}

}  // namespace

int DecodeDdsImage(StreamDescription* stream, BaseImage* image) {
    uint8_t magic[4];
    uint8_t header[124];
    // Only the first three bytes of the magic are compared.
    if (!ReadStreamExact(stream, magic, 4) || std::memcmp(magic, "DDS", 3) != 0) return -1;
    if (!ReadStreamExact(stream, header, 124)) return -1;
    uint32_t height = Field(header, 12), width = Field(header, 16);
    if (!ImageSizeAcceptable(width, height)) return -1;
    uint32_t headerFlags = Field(header, 8), caps = Field(header, 108);
    uint32_t mipCount = 0;
    // The level count is read only when all three bits are set; otherwise mipCount stays 0 and the
    // file is taken as a single level.
    if ((headerFlags & 0x20000) && (caps & 0x8) && (caps & 0x400000)) mipCount = Field(header, 28);
    if (mipCount > kMaxMipCount) return -1;

    PixelFormat format{};
    uint32_t compression = (Field(header, 80) & 0x4) ? DxtCompression(Field(header, 84)) : 0;
    std::size_t size, pitch;
    if (compression) {
        std::size_t blockSize = compression == 1 ? 8 : 16;
        SetArgb8PixelFormat(&format);
        format.bitsPerPixel = compression == 1 ? 4 : 8;
        format.compression = compression;
        // Level 0 is blocks down times blocks across times block size, and each smaller level is
        // given at least 8 bytes.
        size = LevelsSize(DxtBlocksAlong(height) * DxtBlocksAlong(width) * blockSize, mipCount, 8);
        // Compressed data has no row pitch, so 0 is stored.
        pitch = 0;
    } else {
        if (!UncompressedFormat(header, &format)) return -1;
        std::size_t rowSize = static_cast<std::size_t>(format.bytesPerPixel) * width;
        if (headerFlags & 0x8) {
            // A pitch shorter than a row cannot describe the image; one past the int range
            // cannot be stored.
            std::size_t given = Field(header, 20);
            if (given < rowSize || given > 0x7FFFFFFF) return -1;
            rowSize = given;
        }
        // Uncompressed levels shrink by four with no floor, so a small level can come out as zero
        // bytes.
        size = LevelsSize(rowSize * height, mipCount, 0);
        pitch = rowSize;
    }
    // Checked before allocating, so a truncated file fails before any memory is requested.
    if (StreamBytesLeft(stream) < size) return -1;
    // At least one byte is requested even when size is 0.
    uint8_t* pixels = static_cast<uint8_t*>(MemAlloc(size ? size : 1, __FILE__, __LINE__));
    if (!pixels) return -1;
    if (!ReadStreamExact(stream, pixels, size)) {
        MemFree(pixels);
        return -1;
    }
    image->format = format;
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(pitch);
    image->pixels = pixels;
    // Level 0 and all its mip levels stay together in the one pixel block.
    image->mipCount = static_cast<int32_t>(mipCount);
    return 0;
}
