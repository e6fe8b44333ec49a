// TGA decoder: true-colour and colour-mapped, plain and run-length encoded, 16/24/32 bits.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/images/decoders.h"

namespace {

// OutputDepth refuses a header with a side above this.
constexpr int kMaxTgaSide = 8192;

struct TgaHeader {
    uint8_t idLength, mapType, imageType;
    int mapFirst, mapLength, mapEntryBits;
    int xOrigin, yOrigin, width, height, pixelBits, descriptor;
};

// The fields follow the 18-byte TGA header, with little-endian 16-bit values at offsets 3, 5, 8,
// 10, 12 and 14.
TgaHeader ParseHeader(const uint8_t* h) {
    return {h[0],
            h[1],
            h[2],
            LoadLe16(h + 3),
            LoadLe16(h + 5),
            h[7],
            LoadLe16(h + 8),
            LoadLe16(h + 10),
            LoadLe16(h + 12),
            LoadLe16(h + 14),
            h[16],
            h[17]};
}

// Types 1 and 9 are colour-mapped (plain and run-length), and types 2 and 10 are true-colour.
bool Mapped(const TgaHeader& h) {
    return h.imageType == 1 || h.imageType == 9;
}

// Output depth, or 0 when the header breaks a rule.
int OutputDepth(const TgaHeader& h) {
    if (h.imageType != 1 && h.imageType != 2 && h.imageType != 9 && h.imageType != 10) return 0;
    if (h.xOrigin != 0 || h.yOrigin != 0) return 0;
    if (h.width < 1 || h.height < 1 || h.width > kMaxTgaSide || h.height > kMaxTgaSide) return 0;
    // A mapped image's depth is that of its map entries, since each index byte is replaced by its
    // entry.
    int depth = Mapped(h) ? h.mapEntryBits : h.pixelBits;
    if (depth != 16 && depth != 24 && depth != 32) return 0;
    // Indexes are single bytes and the table holds 256 entries. Keeping first + length at or under
    // 256 keeps the map read inside the table.
    if (Mapped(h) && h.mapFirst + h.mapLength > 256) return 0;
    return depth;
}

void SetOutputFormat(int depth, PixelFormat* format) {
    if (depth == 16) {
        // In 16-bit output, 5-5-5 masks leave the top bit unused.
        SetPixelFormatFromMasks(format, 16, 0x7C00, 0x03E0, 0x001F, 0);
    } else if (depth == 24) {
        SetRgb8PixelFormat(format);
    } else {
        SetArgb8PixelFormat(format);
    }
}

// Bytes of the image data: to the footer when there is one, else to the end.
std::size_t ImageDataSize(StreamDescription* s, bool footer) {
    std::size_t left = StreamBytesLeft(s);
    // The TGA footer is the last 26 bytes.
    if (footer) return left >= 26 ? left - 26 : 0;
    return left;
}

// Reads a whole region as one item into a new block; null when the data is not there.
uint8_t* ReadBlock(StreamDescription* s, std::size_t size) {
    if (StreamBytesLeft(s) < size) return nullptr;
    // At least one byte is asked for, so a zero-size region still yields a block to free.
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(size ? size : 1, __FILE__, __LINE__));
    if (block && !ReadStreamExact(s, block, size)) {
        MemFree(block);
        return nullptr;
    }
    return block;
}

// Run-length packets: values of `valueSize` bytes, looked up in `table` (entries of
// `outSize` bytes) when given. Never writes past `pixels` values nor reads past the data.
void DecodePackets(const uint8_t* data, std::size_t size, std::size_t valueSize,
                   const uint8_t* table, std::size_t outSize, uint8_t* out, std::size_t pixels) {
    std::size_t in = 0, written = 0;
    auto emit = [&](const uint8_t* value) {
        // With a table, the value's first byte picks an entry of outSize bytes. Without one, the
        // value is copied as it stands.
        const uint8_t* src = table ? table + static_cast<std::size_t>(*value) * outSize : value;
        std::memcpy(out + written * outSize, src, outSize);
        ++written;
    };
    while (written < pixels && in < size) {
        uint8_t header = data[in++];
        // The low seven bits plus one give 1-128 pixels. The count is clamped to the pixels still
        // owed, so the output never overruns.
        std::size_t count = (header & 0x7F) + 1;
        if (count > pixels - written) count = pixels - written;
        // A run packet holds one value repeated `count` times. For example, header 0x83 writes the
        // next value 4 times.
        if (header & 0x80) {
            if (size - in < valueSize) return;
            for (std::size_t i = 0; i < count; ++i)
                emit(data + in);
            in += valueSize;
        } else {
            // A raw packet holds `count` separate values. The loop stops mid-packet when the data
            // runs out, leaving the rest zero.
            for (std::size_t i = 0; i < count; ++i, in += valueSize) {
                if (size - in < valueSize) return;
                emit(data + in);
            }
        }
    }
}

// Reorders the pixels top-down and left to right when the file stores them otherwise.
uint8_t* Orient(uint8_t* block, const TgaHeader& h, std::size_t bytes) {
    bool rightToLeft = h.descriptor & 0x10;
    bool topDown = h.descriptor & 0x20;
    // Only top-down, left-to-right data passes through unchanged. Any other order is copied into a
    // new block, and the old one is freed either way, even when the allocation fails.
    if (topDown && !rightToLeft) return block;
    std::size_t pitch = static_cast<std::size_t>(h.width) * bytes;
    uint8_t* out = static_cast<uint8_t*>(MemAlloc(pitch * h.height, __FILE__, __LINE__));
    if (!out) {
        MemFree(block);
        return nullptr;
    }
    for (int y = 0; y < h.height; ++y) {
        // When descriptor bit 0x20 is clear, the file's first row is the image's bottom row.
        const uint8_t* src = block + (topDown ? y : h.height - 1 - y) * pitch;
        uint8_t* dst = out + y * pitch;
        for (int x = 0; x < h.width; ++x) {
            int sx = rightToLeft ? h.width - 1 - x : x;
            std::memcpy(dst + x * bytes, src + sx * bytes, bytes);
        }
    }
    MemFree(block);
    return out;
}

bool HasFooter(StreamDescription* s) {
    std::size_t size = StreamBytesLeft(s);
    uint8_t footer[26];
    bool present = false;
    if (size >= 26 && SeekStream(s, static_cast<long>(size) - 26, 0) &&
        ReadStreamExact(s, footer, 26)) {
        // The footer is recognised by the signature at byte 8, the terminating '.' and NUL, and a
        // zero first four bytes.
        present = std::memcmp(footer + 8, "TRUEVISION-XFILE", 16) == 0 && footer[24] == '.' &&
                  footer[25] == 0 && footer[0] == 0 && footer[1] == 0 && footer[2] == 0 &&
                  footer[3] == 0;
    }
    // The rewind to offset 0 happens whatever was found, so the caller reads the header from the
    // start.
    SeekStream(s, 0, 0);
    return present;
}

// Fills `pixels` (zeroed, width x height x bytes) from the stream; false on a failed read.
bool ReadImageData(StreamDescription* s, const TgaHeader& h, std::size_t bytes, bool footer,
                   uint8_t* pixels) {
    std::size_t count = static_cast<std::size_t>(h.width) * h.height;
    uint8_t* table = nullptr;
    if (Mapped(h)) {
        // The table is zeroed, so an index outside the stored map yields a zero entry. The stored
        // entries begin at mapFirst.
        table = static_cast<uint8_t*>(MemAllocZero(256 * bytes, __FILE__, __LINE__));
        if (!table || !ReadStreamExact(s, table + h.mapFirst * bytes, h.mapLength * bytes)) {
            MemFree(table);
            return false;
        }
    }
    bool rle = h.imageType == 9 || h.imageType == 10;
    std::size_t valueSize = Mapped(h) ? 1 : bytes;
    // The length of run-length data is not known up front, so all data up to the footer is read.
    // Plain data is exactly count * valueSize bytes.
    std::size_t size = rle ? ImageDataSize(s, footer) : count * valueSize;
    uint8_t* data = nullptr;
    bool ok = true;
    // Plain true-colour data is read straight into the pixel block.
    if (h.imageType == 2) {
        ok = ReadStreamExact(s, pixels, size);
    } else if ((data = ReadBlock(s, size)) == nullptr) {
        ok = false;
    } else if (rle) {
        DecodePackets(data, size, valueSize, table, bytes, pixels, count);
    } else {
        // Plain mapped data expands each index byte into its table entry.
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(pixels + i * bytes, table + data[i] * bytes, bytes);
    }
    if (data) MemFree(data);
    if (table) MemFree(table);
    return ok;
}

}  // namespace

int DecodeTgaImage(StreamDescription* stream, BaseImage* image) {
    // The footer test goes first because it seeks. It leaves the stream back at offset 0.
    bool footer = HasFooter(stream);
    uint8_t raw[18];
    if (!ReadStreamExact(stream, raw, 18)) return -1;
    TgaHeader h = ParseHeader(raw);
    int depth = OutputDepth(h);
    if (depth == 0) return -1;
    // The output takes 2, 3 or 4 bytes per pixel.
    std::size_t bytes = depth / 8;
    std::size_t skip = h.idLength;
    // A true-colour file may still carry a colour map, which is skipped here. For mapped types the
    // map is not skipped, because ReadImageData reads it from this position.
    if (!Mapped(h) && h.mapType == 1)
        skip += static_cast<std::size_t>(h.mapLength) * ((h.mapEntryBits + 7) / 8);
    // The seek is absolute, past the 18-byte header, the ID field and any skipped map.
    if (skip && !SeekStream(stream, static_cast<long>(18 + skip), 0)) return -1;
    std::size_t count = static_cast<std::size_t>(h.width) * h.height;
    bool rle = h.imageType == 9 || h.imageType == 10;
    // Refuse before allocating when the data cannot fill the image: plain data holds every
    // value, and a packet of 1 + value bytes makes at most 128 pixels.
    std::size_t left = StreamBytesLeft(stream);
    std::size_t valueSize = Mapped(h) ? 1 : bytes;
    if (!rle && left < count * valueSize) return -1;
    // For example, with 10 bytes left and valueSize 3, at most (10 / 4 + 1) * 128 = 384 pixels can
    // be produced, so a 20 x 20 image is refused.
    if (rle && count > (left / (1 + valueSize) + 1) * 128) return -1;
    // The block is zeroed, so pixels that run-length data does not reach stay zero.
    uint8_t* pixels = static_cast<uint8_t*>(MemAllocZero(count * bytes, __FILE__, __LINE__));
    if (!pixels) return -1;
    if (!ReadImageData(stream, h, bytes, footer, pixels)) {
        MemFree(pixels);
        return -1;
    }
    // Orient may free this block and return a new one, or null on failure.
    pixels = Orient(pixels, h, bytes);
    if (!pixels) return -1;
    SetOutputFormat(depth, &image->format);
    image->width = h.width;
    image->height = h.height;
    image->pitch = static_cast<int32_t>(h.width * bytes);
    image->pixels = pixels;
    image->mipCount = 0;
    return 0;
}
