// BMP decoder: 4- and 8-bit palettes (plain or run-length encoded), 24 and 32 bits read
// here; every other variant drawn to 24 bits through the DIB converter.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/images/decoders.h"
#include "platform/gdi/dib.h"

namespace {

// Decodes a BMP stream into a BaseImage. ReadHeaders checks the 14-byte file header and the info
// header, and fills this struct's copy of the header with the palette or masks. ReadPixelData then
// loads every byte from the pixel-data offset to the end of the stream. DecodePixels chooses a
// route: run-length 4- and 8-bit data goes through DecodeRle, uncompressed 4-, 8-, 24- and 32-bit
// data is copied row by row, and everything else goes through DrawThroughDib. Each route writes
// top-down rows into a new block. DecodeBmpImage owns data and frees it whether decoding succeeds
// or fails.
struct BmpFile {
    BITMAPINFO256 info;  // working copy: header, then palette or masks
    uint8_t* data;       // pixel data from the pixel-data offset to the end of the file
    // Bytes actually read by ReadPixelData; every decoding route bounds its reads by this count.
    std::size_t dataSize;
    int width;
    int height;  // |biHeight|
    bool bottomUp;
};

// Bits of one row are rounded up to whole bytes, then up to a multiple of four. Width 5 at 4 bits
// is 20 bits, so 3 bytes, stored as 4; width 3 at 24 bits is 9 bytes, stored as 12.
std::size_t StoredRowSize(int width, int bits) {
    return ((static_cast<std::size_t>(width) * bits + 7) / 8 + 3) & ~std::size_t{3};
}

std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

bool ReadHeaders(StreamDescription* s, BmpFile* bmp, uint32_t* dataOffset) {
    // Taken before any read, so biSize is checked against the whole remaining stream.
    std::size_t fileSize = StreamBytesLeft(s);
    uint8_t fileHeader[14];
    if (!ReadStreamExact(s, fileHeader, 14) || fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return false;
    *dataOffset = LoadLe32(fileHeader + 10);
    // Four bytes past a 40-byte header are read as well; for 16 or 32 bits, or bitfields, they
    // hold the first mask.
    uint8_t info[44];
    if (!ReadStreamExact(s, info, 44)) return false;
    std::memcpy(&bmp->info.bmiHeader, info, 40);
    BITMAPINFOHEADER& h = bmp->info.bmiHeader;
    // Only the 40-byte header and its longer successors share this layout.
    if (h.biSize < 40 || h.biSize > fileSize) return false;
    // This value has no positive counterpart in 32 bits, so it is refused before the height is
    // negated.
    if (h.biHeight == INT32_MIN) return false;
    bmp->width = h.biWidth;
    bmp->bottomUp = h.biHeight > 0;
    bmp->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (!ImageSizeAcceptable(bmp->width, bmp->height)) return false;
    if (h.biBitCount <= 8) {
        // The palette starts right behind the info header, whatever its size.
        if (h.biBitCount == 0 || !SeekStream(s, 14 + static_cast<long>(h.biSize), 0)) return false;
        // Two to the power of the bit count entries, four bytes each: 256 entries (1024 bytes) for
        // 8 bits, 16 entries for 4 bits.
        std::size_t paletteBytes = (std::size_t{1} << h.biBitCount) * 4;
        // A short palette is accepted; entries that were not read keep the zeros from the
        // value-initialised BmpFile.
        if (ReadStreamBytes(s, bmp->info.bmiColors, paletteBytes) == 0) return false;
    } else if (h.biBitCount == 16 || h.biBitCount == 32 || h.biCompression == BI_BITFIELDS) {
        // The three masks land in the first three bmiColors slots: the one already read from
        // offset 40, then two more from the stream.
        std::memcpy(bmp->info.bmiColors, info + 40, 4);
        if (!ReadStreamExact(s, &bmp->info.bmiColors[1], 8)) return false;
    }
    // The working copy now describes a plain 40-byte header followed directly by the palette or
    // masks, which is the layout handed to the DIB converter.
    h.biSize = 40;
    return true;
}

// Reads everything after the pixel-data offset. A failed seek or an empty remainder fails, and
// dataSize records how much was actually read.
bool ReadPixelData(StreamDescription* s, uint32_t dataOffset, BmpFile* bmp) {
    if (!SeekStream(s, dataOffset, 0)) return false;
    std::size_t size = StreamBytesLeft(s);
    if (size == 0 || StreamBytesLeft(s) == 0) return false;
    bmp->data = static_cast<uint8_t*>(MemAlloc(size, __FILE__, __LINE__));
    if (!bmp->data) return false;
    bmp->dataSize = ReadStreamBytes(s, bmp->data, size);
    return bmp->dataSize != 0;
}

// Entries past `entries` stay zero, and the fourth byte of every copied entry is cleared.
void TakePalette(const BmpFile& bmp, int entries, PixelFormat* format) {
    SetPalette8PixelFormat(format);
    std::memset(format->palette, 0, sizeof(format->palette));
    std::memcpy(format->palette, bmp.info.bmiColors, entries * 4);
    for (int i = 0; i < entries; ++i)
        format->palette[i][3] = 0;
}

// The block is zero-filled, so pixels that a run-length stream never reaches keep index 0.
uint8_t* NewBlock(std::size_t pitch, int height) {
    return static_cast<uint8_t*>(MemAllocZero(pitch * height, __FILE__, __LINE__));
}

// Run-length decoding into an 8-bit index image (rows top-down in `out`). Writes stay inside
// the image and reads inside the data; running out of data ends the bitmap.
void DecodeRle(const BmpFile& bmp, bool fourBit, uint8_t* out, std::size_t pitch) {
    const uint8_t* p = bmp.data;
    const uint8_t* end = bmp.data + bmp.dataSize;
    int64_t x = 0, row = 0;  // row counts in the file's order
    // Pixels outside the image are dropped but still advance x, so an over-long run is clipped
    // instead of wrapping onto the next row.
    auto put = [&](uint8_t index) {
        if (x < bmp.width && row < bmp.height) {
            int64_t y = bmp.bottomUp ? bmp.height - 1 - row : row;
            out[y * pitch + x] = index;
        }
        ++x;
    };
    while (end - p >= 2 && row < bmp.height) {
        uint8_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            // An encoded run is count pixels of one value. At 4 bits the two nibbles alternate,
            // high first, so count 5 with value 0x12 gives 1, 2, 1, 2, 1.
            for (int i = 0; i < count; ++i)
                put(fourBit ? (i & 1 ? value & 15 : value >> 4) : value);
            continue;
        }
        // A zero count starts an escape: 0 ends the line, 1 ends the bitmap, 2 moves by the next
        // two bytes, and any other value is an absolute run of that many pixels.
        if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (end - p < 2) return;
            x += p[0];
            row += p[1];
            p += 2;
        } else {
            // In an absolute run, 5 pixels at 4 bits take (5+1)/2 = 3 bytes, padded to 4 so the
            // next pair starts on an even offset.
            std::size_t bytes = fourBit ? (value + 1) / 2 : value;
            std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (static_cast<std::size_t>(end - p) < bytes) return;
            for (int i = 0; i < value; ++i)
                put(fourBit ? (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
            // Padding is skipped only when it is present, so data that ends right after the pixels
            // still finishes normally.
            p += padded <= static_cast<std::size_t>(end - p) ? padded : bytes;
        }
    }
}

// Uncompressed data must reach the last row's pixels (its padding may be missing).
bool DataCoversRows(const BmpFile& bmp, int bits) {
    // Example: width 3 at 24 bits with height 2 has 12-byte rows and a last row needing 9 bytes,
    // so 12 + 9 = 21 bytes are required.
    std::size_t rowSize = StoredRowSize(bmp.width, bits);
    std::size_t lastRow = (static_cast<std::size_t>(bmp.width) * bits + 7) / 8;
    return bmp.dataSize >= rowSize * (bmp.height - 1) + lastRow;
}

// Copies stored rows of `rowBytes` bytes into a top-down block of `pitch`.
bool CopyRowsTopDown(const BmpFile& bmp, std::size_t rowBytes, std::size_t pitch, uint8_t* out) {
    // For the 8-, 24- and 32-bit rows passed in, this equals StoredRowSize.
    std::size_t stride = Align4(rowBytes);
    for (int fileRow = 0; fileRow < bmp.height; ++fileRow) {
        int y = bmp.bottomUp ? bmp.height - 1 - fileRow : fileRow;
        std::size_t start = static_cast<std::size_t>(fileRow) * stride;
        // The copy is clipped to the bytes left; because DataCoversRows was checked before, start
        // stays within dataSize.
        std::size_t n = bmp.dataSize - start < rowBytes ? bmp.dataSize - start : rowBytes;
        std::memcpy(out + y * pitch, bmp.data + start, n);
    }
    return true;
}

void Unpack4Bit(const BmpFile& bmp, std::size_t pitch, uint8_t* out) {
    std::size_t stride = StoredRowSize(bmp.width, 4);
    for (int fileRow = 0; fileRow < bmp.height; ++fileRow) {
        int y = bmp.bottomUp ? bmp.height - 1 - fileRow : fileRow;
        const uint8_t* src = bmp.data + static_cast<std::size_t>(fileRow) * stride;
        for (int x = 0; x < bmp.width; ++x) {
            // The row stops at the end of the data; the rest of the row keeps index 0.
            if (src + x / 2 >= bmp.data + bmp.dataSize) break;
            out[y * pitch + x] = x & 1 ? src[x / 2] & 15 : src[x / 2] >> 4;
        }
    }
}

int DrawThroughDib(const BmpFile& bmp, BaseImage* image) {
    std::size_t pitch = Dib24RowSize(bmp.width);
    uint8_t* section = NewBlock(pitch, bmp.height);
    if (!section) {
        LogWrite("ＤＩＢの作成に失敗しました3\n");
        return -1;
    }
    BITMAPINFO256 info = bmp.info;
    // The sign is rebuilt from bottomUp: positive tells the converter that rows are stored
    // bottom-up, negative that they are top-down.
    info.bmiHeader.biHeight = bmp.bottomUp ? bmp.height : -bmp.height;
    // A zero return means the conversion failed; the section is freed here, and the caller frees
    // data.
    if (ConvertDibTo24(&info, bmp.data, bmp.dataSize, section, pitch) == 0) {
        MemFree(section);
        return -1;
    }
    SetRgb8PixelFormat(&image->format);
    image->pixels = section;
    image->pitch = static_cast<int32_t>(pitch);
    return 0;
}

int DecodePixels(const BmpFile& bmp, BaseImage* image) {
    const BITMAPINFOHEADER& h = bmp.info.bmiHeader;
    int bits = h.biBitCount;
    image->width = bmp.width;
    image->height = bmp.height;
    // Run-length data is decoded here only when the compression matches the bit count.
    if ((h.biCompression == BI_RLE8 && bits == 8) || (h.biCompression == BI_RLE4 && bits == 4)) {
        std::size_t pitch = Align4(bmp.width);
        uint8_t* out = NewBlock(pitch, bmp.height);
        if (!out) return -1;
        DecodeRle(bmp, bits == 4, out, pitch);
        TakePalette(bmp, bits == 4 ? 16 : 256, &image->format);
        image->pixels = out;
        image->pitch = static_cast<int32_t>(pitch);
        return 0;
    }
    if (h.biCompression == BI_RGB && (bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
        if (!DataCoversRows(bmp, bits)) return -1;
        // 4-bit pixels are unpacked to one index byte each, so the pitch is the width rounded up
        // to four; the other depths keep their stored row size.
        std::size_t pitch = bits == 4 ? Align4(bmp.width) : StoredRowSize(bmp.width, bits);
        uint8_t* out = NewBlock(pitch, bmp.height);
        if (!out) return -1;
        if (bits == 4) {
            Unpack4Bit(bmp, pitch, out);
        } else {
            // Row bytes are width times bytes per pixel; for example, width 3 at 32 bits copies 12
            // bytes.
            CopyRowsTopDown(bmp, static_cast<std::size_t>(bmp.width) * (bits / 8), pitch, out);
        }
        if (bits <= 8) {
            TakePalette(bmp, bits == 4 ? 16 : 256, &image->format);
        } else if (bits == 24) {
            SetRgb8PixelFormat(&image->format);
        } else {
            SetArgb8PixelFormat(&image->format);
        }
        image->pixels = out;
        image->pitch = static_cast<int32_t>(pitch);
        return 0;
    }
    // A run-length compression with a mismatched bit count is refused instead of being handed to
    // the converter.
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) return -1;
    return DrawThroughDib(bmp, image);
}

}  // namespace

int DecodeBmpImage(StreamDescription* stream, BaseImage* image) {
    BmpFile bmp{};
    uint32_t dataOffset = 0;
    int result = -1;
    if (ReadHeaders(stream, &bmp, &dataOffset) && ReadPixelData(stream, dataOffset, &bmp))
        result = DecodePixels(bmp, image);
    // Every route copies pixels into its own block, so the read data is freed on both success and
    // failure.
    if (bmp.data) MemFree(bmp.data);
    if (result != 0) {
        // Cleared on failure so the caller never keeps a pixel pointer from a failed decode.
        image->pixels = nullptr;
        return -1;
    }
    image->mipCount = 0;
    return 0;
}
