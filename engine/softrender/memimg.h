// Software images: a MEMIMG is a view onto a reference-counted MemImgBase that owns the
// pixels (and, for some images, a palette block, a premultiplied plane and a run map).
// Every software drawing operation reads and writes these records.
#pragma once

#include "platform/win32/win32_types.h"

struct PixelFormat;
struct BaseImage;

inline constexpr DWORD MemImgMagic = 0x12345678;

enum MemImgFormat : int {
    MemImgFormatRgb565 = 0,     // 2 bytes; 4 with alpha (alpha in bits 16-23)
    MemImgFormatXrgb8888 = 1,   // bytes blue, green, red, unused (or alpha)
    MemImgFormatChannel8 = 2,   // one 8-bit channel (blend graphs, masks)
    MemImgFormatChannel16 = 3,  // one 16-bit channel
};

// Run-map bytes: kind * 64 + (length - 1); kind 0 transparent, 1 opaque, 2 semi-transparent,
// and the byte 0xC0 (kind 3) ends every row.
using MemImgRunMap = BYTE;
inline constexpr BYTE MemImgRunEnd = 0xC0;

struct MemImgBase {
    int referenceCount = 0;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int pitchShift = 0;  // log2(pitch) when the computed pitch is a power of two, else -1
    const PixelFormat* pixelFormat = nullptr;
    DWORD transparentColour = 0;  // raw pixel value (an index for paletted images)
    int format = 0;               // MemImgFormat
    int paletted = 0;
    int paletteEntries = 0;
    int alpha = 0;
    int premultipliedValid = 0;
    int runMapValid = 0;
    int pixelsNotOwned = 0;
    BYTE* paletteBlock = nullptr;       // 2 x 1024 bytes for paletted images, else null
    BYTE* secondPaletteHalf = nullptr;  // paletteBlock + 1024
    BYTE* pixelBuffer = nullptr;
    BYTE* premultipliedPlane = nullptr;
    MemImgRunMap* runMap = nullptr;
    int bytesPerPixel = 0;  // 1, 2 or 4, fixed at set-up from format, paletted and alpha
};

struct MEMIMG {
    DWORD magic;  // MemImgMagic while valid
    int width;
    int height;
    BYTE* pixels;         // top-left pixel of the view
    BYTE* premultiplied;  // top-left pixel in the premultiplied plane, or null
    MemImgBase* base;
};

int SetupMemImg(MEMIMG* image, int width, int height, int pitch, DWORD transparentColour,
                int format, int paletted, int alpha, int extraBuffers, void* callerPixels);
int SetupScreenFormatMemImg(MEMIMG* image, int width, int height, int format);
void MakeSubMemImg(MEMIMG* view, MEMIMG* source, int x, int y, int width, int height);
void ReleaseMemImg(MEMIMG* image);
int IsMemImgValid(const MEMIMG* image);
int ImportBaseImageIntoMemImg(const BaseImage* colour, const BaseImage* alphaImage, MEMIMG* image,
                              int sourceX, int sourceY, int width, int height, int destX, int destY,
                              int colourKey);
const PixelFormat* MemImgPixelFormat(int format, int alpha, int paletted);
void FillMemImgRaw(MEMIMG* image, const RECT* rect, DWORD raw);
int CopyMemImgRect(MEMIMG* dest, MEMIMG* source, const RECT* sourceRect, int destX, int destY);

// Rebuilds the run map (and, for alpha images, the premultiplied plane) from the pixels of a
// view that shows its whole base, and marks them valid. Images without those buffers, and
// other views, are left alone. Returns 0, or -1 when nothing was built.
int BuildMemImgSideBuffers(MEMIMG* image);

// Bytes per pixel of an image made with these settings (as SetupMemImg stores it).
int MemImgBytesPerPixel(int format, int paletted, int alpha);

// The palette of a paletted image in its colour layout: RGB565 values for format 0,
// 0x00RRGGBB values for format 1.
inline const WORD* MemImgPalette16(const MemImgBase* base) {
    return reinterpret_cast<const WORD*>(base->paletteBlock);
}
inline const DWORD* MemImgPalette32(const MemImgBase* base) {
    return reinterpret_cast<const DWORD*>(base->paletteBlock);
}

// True when the view shows the whole of its base, so that the base's run map describes
// exactly the view's rows.
inline bool MemImgViewIsWhole(const MEMIMG* image) {
    const MemImgBase* b = image->base;
    return image->pixels == b->pixelBuffer && image->width == b->width &&
           image->height == b->height;
}
