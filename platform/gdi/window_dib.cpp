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

// Decodes `lines` rows of the DIB; false for a header the converter does not draw.
bool Decode(const BITMAPINFO* info, const void* bits, UINT lines, DecodedDib* out) {
    if (!info || !bits) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > 16384 ||
        h.biHeight == 0 || h.biHeight < -16384 || h.biHeight > 16384 || lines == 0 ||
        lines > 16384) {
        return false;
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
    out->width = h.biWidth;
    out->height = static_cast<int>(lines);
    out->pitch = Dib24RowSize(h.biWidth);
    out->rows.assign(out->pitch * lines, 0);
    return ConvertDibTo24(&header, static_cast<const BYTE*>(bits), DibStride(h) * lines,
                          out->rows.data(), out->pitch) > 0;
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

// Copies decoded rows into the picture: destination pixel (x, y) of the w x h rectangle at
// (dx, dy) takes the decoded pixel under its centre in the source rectangle (sx, top row
// st, sw x sh; top-down rows). Pixels outside the picture or the decoded rows are skipped.
// The columns are worked out once for all rows: every frame of a software screen comes
// through here.
void Blit(const DecodedDib& dib, int dx, int dy, int w, int h, int sx, int st, int sw, int sh) {
    if (w <= 0 || h <= 0) return;
    const std::vector<int>& columns = CentreSamples(w, sx, sw, &gBlit.columns);
    // The destination columns inside the picture.
    const int firstX = static_cast<int>(std::clamp(-static_cast<long long>(dx), 0LL, 0LL + w));
    const int endX = static_cast<int>(std::min<long long>(w, 0LL + gPicture.width - dx));
    for (int y = 0; y < h; ++y) {
        const int py = dy + y;
        const int row = st + static_cast<int>((2LL * y + 1) * sh / (2LL * h));
        if (py < 0 || py >= gPicture.height || row < 0 || row >= dib.height) continue;
        const BYTE* in = dib.rows.data() + static_cast<std::size_t>(row) * dib.pitch;
        std::uint32_t* out = gPicture.pixels.data() + static_cast<std::size_t>(py) * gPicture.width;
        for (int x = firstX; x < endX; ++x) {
            const int column = columns[static_cast<std::size_t>(x)];
            if (column < 0 || column >= dib.width) continue;
            const BYTE* p = in + static_cast<std::size_t>(column) * 3;
            out[dx + x] = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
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
    DecodedDib& dib = gBlit.decoded;
    if (!window || colourUse != DIB_RGB_COLORS || width > 16384 || height > 16384 ||
        !Decode(info, bits, lines, &dib)) {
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
    Blit(dib, xDest, yDest, static_cast<int>(width), static_cast<int>(height), xSrc,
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
    DecodedDib& dib = gBlit.decoded;
    if (!Decode(info, bits, static_cast<UINT>(whole), &dib)) return 0;
    FitPicture(window);
    Blit(dib, xDest, yDest, destWidth, destHeight, xSrc, whole - ySrc - srcHeight, srcWidth,
         srcHeight);
    ShowPicture();
    return srcHeight;
}
