#include "platform/gdi/window_dib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/host.h"
#include "platform/win32/window.h"

namespace {

// The picture of the one host window, as the last copies left it.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};
WindowPicture gPicture;

// A DIB decoded to top-down 24-bit rows (the converter's output), with its size.
struct DecodedDib {
    int width = 0;
    int height = 0;
    std::size_t pitch = 0;
    std::vector<BYTE> rows;
};

// The rows a copy reads, top row first: the caller's own 32-bit rows when their pixels are
// already 0x00RRGGBB in their low bytes, else the rows decoded to 24 bits.
struct SourceRows {
    const BYTE* top = nullptr;
    std::ptrdiff_t step = 0;  // bytes from a row to the one below it
    int width = 0;
    int height = 0;
    int bytes = 3;  // per pixel: 4 read as they are, 3 as the decoded blue, green, red
};

// What every copy works in, kept from one copy to the next (a software screen copies its
// whole picture every frame): the decoded rows and the blit's source columns.
struct BlitBuffers {
    DecodedDib decoded;
    std::vector<int> columns;
};
BlitBuffers gBlit;

std::size_t DibStride(const BITMAPINFOHEADER& h) {
    return ((static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
}

// A 32-bit DIB whose red, green and blue are the bytes of 0x00RRGGBB (no bit fields, or
// bit fields of just those masks): converting it gives each pixel's low three bytes.
bool IsPlainXrgb(const BITMAPINFO* info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32) return false;
    if (h.biCompression == BI_RGB) return true;
    if (h.biCompression != BI_BITFIELDS) return false;
    DWORD masks[3];
    std::memcpy(masks, info->bmiColors, sizeof masks);
    return masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF;
}

// The `lines` rows of the DIB to copy from; false for a header the converter does not
// draw. A plain 32-bit DIB is read in place; any other is decoded into `decoded`.
bool Decode(const BITMAPINFO* info, const void* bits, UINT lines, DecodedDib* decoded,
            SourceRows* out) {
    if (!info || !bits) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > 16384 ||
        h.biHeight == 0 || h.biHeight < -16384 || h.biHeight > 16384 || lines == 0 ||
        lines > 16384) {
        return false;
    }
    out->width = h.biWidth;
    out->height = static_cast<int>(lines);
    if (IsPlainXrgb(info)) {
        // A bottom-up DIB stores its lowest row first.
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(DibStride(h));
        const bool topDown = h.biHeight < 0;
        out->top = static_cast<const BYTE*>(bits) + (topDown ? 0 : stride * (out->height - 1));
        out->step = topDown ? stride : -stride;
        out->bytes = 4;
        return true;
    }
    BITMAPINFO256 header{};
    header.bmiHeader = h;
    header.bmiHeader.biHeight =
        h.biHeight < 0 ? -static_cast<LONG>(lines) : static_cast<LONG>(lines);
    // The colour table or the three masks follow the header.
    int entries = h.biCompression == BI_BITFIELDS ? 3
                  : h.biBitCount <= 8
                      ? (h.biClrUsed ? static_cast<int>(h.biClrUsed) : 1 << h.biBitCount)
                      : 0;
    if (entries > 256) return false;
    std::memcpy(header.bmiColors, info->bmiColors, static_cast<std::size_t>(entries) * 4);
    decoded->width = h.biWidth;
    decoded->height = static_cast<int>(lines);
    decoded->pitch = Dib24RowSize(h.biWidth);
    decoded->rows.assign(decoded->pitch * lines, 0);
    out->top = decoded->rows.data();
    out->step = static_cast<std::ptrdiff_t>(decoded->pitch);
    out->bytes = 3;
    return ConvertDibTo24(&header, static_cast<const BYTE*>(bits), DibStride(h) * lines,
                          decoded->rows.data(), decoded->pitch) > 0;
}

// Makes the picture the window's client size, keeping what fits.
void FitPicture(HWND window) {
    RECT client{};
    if (!GetClientRect(window, &client)) return;
    const int width = client.right, height = client.bottom;
    if (width == gPicture.width && height == gPicture.height) return;
    std::vector<std::uint32_t> resized(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height && y < gPicture.height; ++y) {
        for (int x = 0; x < width && x < gPicture.width; ++x) {
            resized[static_cast<std::size_t>(y) * width + x] =
                gPicture.pixels[static_cast<std::size_t>(y) * gPicture.width + x];
        }
    }
    gPicture.width = width;
    gPicture.height = height;
    gPicture.pixels.swap(resized);
}

// The source column or row under the centre of each of `count` destination pixels that
// stretch `source` pixels from `first` on.
const std::vector<int>& CentreSamples(int count, int first, int source, std::vector<int>* out) {
    out->resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        (*out)[static_cast<std::size_t>(k)] =
            first + static_cast<int>((2LL * k + 1) * source / (2LL * count));
    return *out;
}

// One source pixel as 0x00RRGGBB: a plain 32-bit pixel without its top byte, or a decoded
// one from its blue, green and red bytes.
template <int kBytes>
std::uint32_t SourcePixel(const BYTE* p) {
    if constexpr (kBytes == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v & 0xFFFFFFu;
    } else {
        return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
}

// `count` destination pixels from the source row `in`, each from its column in `columns`.
// With `sequential` the columns run on by one from the first, all inside the row, and the
// row copies straight.
template <int kBytes>
void CopyRow(const BYTE* in, int width, const int* columns, int count, bool sequential,
             std::uint32_t* out) {
    if (sequential) {
        const BYTE* first = in + static_cast<std::ptrdiff_t>(columns[0]) * kBytes;
        for (int x = 0; x < count; ++x)
            out[x] = SourcePixel<kBytes>(first + static_cast<std::ptrdiff_t>(x) * kBytes);
        return;
    }
    for (int x = 0; x < count; ++x) {
        const int column = columns[x];
        if (column < 0 || column >= width) continue;
        out[x] = SourcePixel<kBytes>(in + static_cast<std::ptrdiff_t>(column) * kBytes);
    }
}

// Copies source rows into the picture: destination pixel (x, y) of the w x h rectangle at
// (dx, dy) takes the source pixel under its centre in the source rectangle (sx, top row
// st, sw x sh; top-down rows). Pixels outside the picture or the source rows are skipped.
// The columns are worked out once for all rows: every frame of a software screen comes
// through here, most often unscaled, which copies whole rows.
void Blit(const SourceRows& source, int dx, int dy, int w, int h, int sx, int st, int sw, int sh) {
    if (w <= 0 || h <= 0) return;
    const std::vector<int>& columns = CentreSamples(w, sx, sw, &gBlit.columns);
    // The destination columns inside the picture.
    const int firstX = static_cast<int>(std::clamp(-static_cast<long long>(dx), 0LL, 0LL + w));
    const int endX = static_cast<int>(std::min<long long>(w, 0LL + gPicture.width - dx));
    if (firstX >= endX) return;
    const bool sequential = w == sw && columns[static_cast<std::size_t>(firstX)] >= 0 &&
                            columns[static_cast<std::size_t>(endX - 1)] < source.width;
    for (int y = 0; y < h; ++y) {
        const int py = dy + y;
        const int row = st + static_cast<int>((2LL * y + 1) * sh / (2LL * h));
        if (py < 0 || py >= gPicture.height || row < 0 || row >= source.height) continue;
        const BYTE* in = source.top + source.step * row;
        std::uint32_t* out =
            gPicture.pixels.data() + static_cast<std::size_t>(py) * gPicture.width + (dx + firstX);
        const int* from = columns.data() + firstX;
        if (source.bytes == 4) {
            CopyRow<4>(in, source.width, from, endX - firstX, sequential, out);
        } else {
            CopyRow<3>(in, source.width, from, endX - firstX, sequential, out);
        }
    }
}

void ShowPicture() {
    if (gPicture.width > 0 && gPicture.height > 0) {
        host::Current().PresentFrame(gPicture.pixels.data(), gPicture.width, gPicture.height,
                                     gPicture.width);
    }
}

}  // namespace

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT colourUse) {
    HWND window = WindowOfDc(dc);
    host::RecordCall("SetDIBitsToDevice");
    SourceRows source;
    if (!window || colourUse != DIB_RGB_COLORS || width > 16384 || height > 16384 ||
        !Decode(info, bits, lines, &gBlit.decoded, &source)) {
        return 0;
    }
    FitPicture(window);
    // Scan lines count from the bottom of the whole bitmap; the data holds lines startScan
    // up. A bottom-up DIB stores them in that order, a top-down one from the top.
    const int whole =
        info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    const int topOfSource = whole - ySrc - static_cast<int>(height);
    const int firstDecodedRow = info->bmiHeader.biHeight < 0
                                    ? static_cast<int>(startScan)
                                    : whole - static_cast<int>(startScan + lines);
    Blit(source, xDest, yDest, static_cast<int>(width), static_cast<int>(height), xSrc,
         topOfSource - firstDecodedRow, static_cast<int>(width), static_cast<int>(height));
    ShowPicture();
    return static_cast<int>(lines);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                  UINT colourUse, DWORD rop) {
    HWND window = WindowOfDc(dc);
    host::RecordCall("StretchDIBits");
    if (!window || colourUse != DIB_RGB_COLORS || rop != SRCCOPY || !info || destWidth <= 0 ||
        destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || destWidth > 16384 ||
        destHeight > 16384) {
        return 0;
    }
    const int whole =
        info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    SourceRows source;
    if (!Decode(info, bits, static_cast<UINT>(whole), &gBlit.decoded, &source)) return 0;
    FitPicture(window);
    Blit(source, xDest, yDest, destWidth, destHeight, xSrc, whole - ySrc - srcHeight, srcWidth,
         srcHeight);
    ShowPicture();
    return srcHeight;
}
