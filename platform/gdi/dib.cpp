#include "platform/gdi/dib.h"

#include <algorithm>
#include <cstring>

namespace {

// Shift and width of the lowest run of one bits of a mask.
void MaskRun(DWORD mask, int* shift, int* width) {
    *shift = *width = 0;
    if (!mask) return;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++*width;
    }
}

// A channel of `width` bits widened (or narrowed) to 8 bits, the top value staying the top.
BYTE To8(DWORD value, int width) {
    if (width <= 0) return 0;
    if (width >= 8) return static_cast<BYTE>(value >> (width - 8));
    return static_cast<BYTE>((value << (8 - width)) +
                             value * ((1u << (8 - width)) - 1) / ((1u << width) - 1));
}

struct Channels {
    DWORD mask[3];
    int shift[3];
    int width[3];
};

Channels ChannelsFor(const BITMAPINFO256* info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    Channels c{};
    if (h.biCompression == BI_BITFIELDS) {
        for (int i = 0; i < 3; ++i)
            std::memcpy(&c.mask[i], &info->bmiColors[i], 4);
    } else if (h.biBitCount == 16) {
        c.mask[0] = 0x7C00;
        c.mask[1] = 0x03E0;
        c.mask[2] = 0x001F;
    } else {
        c.mask[0] = 0xFF0000;
        c.mask[1] = 0x00FF00;
        c.mask[2] = 0x0000FF;
    }
    for (int i = 0; i < 3; ++i)
        MaskRun(c.mask[i], &c.shift[i], &c.width[i]);
    return c;
}

void PutRgb(BYTE* out, BYTE r, BYTE g, BYTE b) {
    out[0] = b;
    out[1] = g;
    out[2] = r;
}

// Each channel's 8-bit value for every value of its bits, for channels of at most
// kTableBits bits: a 16-bit screen converts through three small tables instead of a
// division per channel and pixel.
constexpr int kTableBits = 8;
struct ChannelTables {
    bool used[3] = {};
    BYTE to8[3][1 << kTableBits] = {};
};

ChannelTables TablesFor(const Channels& c) {
    ChannelTables t;
    for (int i = 0; i < 3; ++i) {
        if (c.width[i] > kTableBits) continue;
        t.used[i] = true;
        for (DWORD v = 0; v < (1u << c.width[i]); ++v)
            t.to8[i][v] = To8(v, c.width[i]);
    }
    return t;
}

// A mask of a file's own may hold bits above its lowest run, which give values past the
// table; those take the slow path and give what it gives.
BYTE ChannelOf(const Channels& c, const ChannelTables& t, int i, DWORD v) {
    const DWORD value = (v & c.mask[i]) >> c.shift[i];
    return t.used[i] && value < (1u << c.width[i]) ? t.to8[i][value] : To8(value, c.width[i]);
}

bool IsXrgb(const Channels& c) {
    return c.mask[0] == 0xFF0000 && c.mask[1] == 0x00FF00 && c.mask[2] == 0x0000FF;
}

// A row of 16- or 32-bit pixels, `bytes` each, up to the last whole pixel the data holds.
void DrawMaskedRow(const BITMAPINFOHEADER& h, const Channels& c, const ChannelTables& t,
                   const BYTE* row, std::size_t rowBytes, std::size_t bytes, BYTE* out) {
    const std::size_t count = std::min(static_cast<std::size_t>(h.biWidth), rowBytes / bytes);
    // The screen's own format, every frame of a software-drawn game: blue, green and red are
    // the first three bytes of each pixel as they are.
    if (bytes == 4 && IsXrgb(c)) {
        for (std::size_t x = 0; x < count; ++x)
            std::memcpy(out + x * 3, row + x * 4, 3);
        return;
    }
    for (std::size_t x = 0; x < count; ++x) {
        const BYTE* p = row + x * bytes;
        DWORD v = p[0] | static_cast<DWORD>(p[1]) << 8;
        if (bytes == 4) v |= static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
        PutRgb(out + x * 3, ChannelOf(c, t, 0, v), ChannelOf(c, t, 1, v), ChannelOf(c, t, 2, v));
    }
}

void DrawRow(const BITMAPINFO256* info, const Channels& c, const ChannelTables& t, const BYTE* row,
             std::size_t rowBytes, BYTE* out) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bits = h.biBitCount;
    if (bits == 16 || bits == 32) {
        DrawMaskedRow(h, c, t, row, rowBytes, static_cast<std::size_t>(bits / 8), out);
        return;
    }
    for (LONG x = 0; x < h.biWidth; ++x) {
        std::size_t bitPos = static_cast<std::size_t>(x) * bits;
        std::size_t byte = bitPos / 8;
        std::size_t bytes = bits >= 8 ? bits / 8 : 1;
        if (byte + bytes > rowBytes) return;  // the data ends inside this row
        BYTE* o = out + static_cast<std::size_t>(x) * 3;
        if (bits <= 8) {
            int index = (row[byte] >> (8 - bits - bitPos % 8)) & ((1 << bits) - 1);
            const RGBQUAD& q = info->bmiColors[index];
            PutRgb(o, q.rgbRed, q.rgbGreen, q.rgbBlue);
        } else {
            PutRgb(o, row[byte + 2], row[byte + 1], row[byte]);
        }
    }
}

bool Drawable(const BITMAPINFOHEADER& h) {
    switch (h.biBitCount) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 24:
            return h.biCompression == BI_RGB;
        case 16:
        case 32:
            return h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
        default:
            return false;
    }
}

}  // namespace

int ConvertDibTo24(const BITMAPINFO256* info, const BYTE* bits, std::size_t bitsSize, BYTE* out,
                   std::size_t pitch) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (!Drawable(h) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight < -0x7FFFFFFF) return 0;
    std::size_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    std::size_t rowBytes = ((static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    Channels channels = ChannelsFor(info);
    const ChannelTables tables = TablesFor(channels);
    for (std::size_t fileRow = 0; fileRow < height; ++fileRow) {
        std::size_t start = fileRow * rowBytes;
        if (start >= bitsSize) break;
        std::size_t outRow = h.biHeight > 0 ? height - 1 - fileRow : fileRow;
        std::size_t available = bitsSize - start < rowBytes ? bitsSize - start : rowBytes;
        DrawRow(info, channels, tables, bits + start, available, out + outRow * pitch);
    }
    return static_cast<int>(height);
}
