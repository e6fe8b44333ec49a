// GDI fonts: font objects, memory device contexts, text metrics and glyph bitmaps.
//
// Glyphs come from a glyph source: FreeType over the faces that fontconfig finds, unless a
// test installs a source of its own with known bitmaps. This layer turns what the source
// gives into the platform's metrics and bitmap layouts: rows top-down, each row padded to a
// multiple of 4 bytes; 1 bit per pixel (most significant bit first) for GGO_BITMAP and one
// byte per pixel with 17 levels (0-16) for GGO_GRAY4_BITMAP. Character codes are in the
// code page of the font's character set (CP932 for Shift-JIS: lead byte × 256 + trail
// byte) and are converted to Unicode for the source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/region.h"
#include "platform/win32/win32_types.h"

// ---- Font creation ----

inline constexpr DWORD ANSI_CHARSET = 0;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD SHIFTJIS_CHARSET = 128;
inline constexpr DWORD HANGUL_CHARSET = 129;
inline constexpr DWORD GB2312_CHARSET = 134;
inline constexpr DWORD CHINESEBIG5_CHARSET = 136;

inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD NONANTIALIASED_QUALITY = 3;
inline constexpr DWORD FIXED_PITCH = 1;
inline constexpr DWORD FF_DONTCARE = 0;

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_SEMIBOLD = 600;

// height > 0: the cell height (ascent + descent) in pixels; 0: a default of 16; < 0: the
// character height (the em) in pixels. The face name is in the code page of the process
// (CP932); the Japanese gothic face maps to IPAGothic. Null when no face can be had.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);

// A memory device context (the argument is ignored: every context is compatible with the
// screen). Null only when memory runs out.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a font, or a DIB section (platform/gdi/layered.h), into a memory context; returns
// the previously selected object of that kind (the context's own one at first), or null for
// a bad context or object.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// DeleteObject (platform/win32/region.h) deletes fonts too: a font still selected into a
// context stays usable there until it is selected out.

// ---- Metrics and glyphs ----

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);

struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;  // x: pen to the black box's left; y: baseline up to its top
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};
struct FIXED {
    WORD fract;
    SHORT value;
};
struct MAT2 {
    FIXED eM11, eM12, eM21, eM22;
};

inline constexpr UINT GGO_METRICS = 0;
inline constexpr UINT GGO_BITMAP = 1;
inline constexpr UINT GGO_GRAY4_BITMAP = 5;
inline constexpr DWORD GDI_ERROR = 0xFFFFFFFF;

// With no buffer (or a buffer size of 0) returns the bitmap's size in bytes and fills the
// metrics; with a buffer of at least that size also writes the bitmap and returns its size.
// A blank glyph (a space) has a 1 × 1 black box and a zeroed one-row bitmap. GDI_ERROR for
// a bad context, no selected font, a format other than the three above, an identity matrix
// missing, or a buffer too small.
DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                       void* buffer, const MAT2* matrix);

// Bytes of one bitmap row of a glyph `width` pixels wide in the format (0 for GGO_METRICS).
DWORD GlyphRowBytes(UINT format, UINT width);

// ---- Glyph sources ----

namespace gdi {

// What a font object asks its source for.
struct FontRequest {
    std::string faceUtf8;  // empty: the source's default face
    int height;            // > 0 cell height, < 0 em height, in pixels
    int weight;
    bool italic;
    bool fixedPitch;
};

// A face opened at one size, in pixels.
struct FaceMetrics {
    int ascent, descent;  // ascent + descent is the cell height
    int internalLeading, externalLeading;
    int aveCharWidth, maxCharWidth;
};

// One glyph: coverage 0-255 per pixel, rows top-down, width × height bytes. A blank glyph
// has width and height 0.
struct GlyphImage {
    int width = 0, height = 0;
    int originX = 0, originY = 0;  // as gmptGlyphOrigin
    int advance = 0;
    std::vector<uint8_t> coverage;
};

class FontFace {
public:
    virtual ~FontFace() = default;
    virtual FaceMetrics Metrics() const = 0;
    // mono: coverage only 0 or 255 (a non-anti-aliased rendering). False when the face
    // cannot render the code point at all.
    virtual bool Glyph(uint32_t codePoint, bool mono, GlyphImage* out) = 0;
};

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // Null when no face fits the request.
    virtual std::unique_ptr<FontFace> Open(const FontRequest& request) = 0;
};

// The bold of a face that has no bold design of its own (weights from FW_SEMIBOLD up): every
// row of the rendered glyph grows one pixel to the right, each pixel taking the ink of its
// left neighbour unless the pixel to its right is ink (so a gap of one pixel between two
// strokes stays open); with coverage, a pixel becomes max(own, min(left, 255 - right)). The
// glyph is one pixel wider; its origin stays. Blank glyphs are left as they are.
void WidenForBold(GlyphImage* glyph);

// DeleteObject's part for fonts: FALSE for an object that is not a live font.
BOOL DeleteFontObject(HGDIOBJ object);

// Installs a source for the font objects made from now on; null puts FreeType back.
// Returns the source that was installed before (null for FreeType).
GlyphSource* SetGlyphSource(GlyphSource* source);

// The FreeType source.
GlyphSource& FreeTypeGlyphSource();

}  // namespace gdi
