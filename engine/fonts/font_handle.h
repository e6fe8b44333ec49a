// Font handles: the table of at most 40 fonts, making a font from a GDI face (its metrics,
// its cell geometry and an empty glyph cache), the default font that the game draws with,
// and re-making every font after the Direct3D device was rebuilt. The glyph cache itself is
// glyph_cache; drawing text is text_draw.
#pragma once

#include "engine/fonts/double_byte.h"
#include "engine/images/base_image.h"
#include "platform/win32/win32_types.h"

struct CharCacheEntry;

// One cell of a glyph cache.
struct GlyphCell {
    BYTE used;
    SHORT xOffset;  // pen position to the glyph's left edge
    SHORT yOffset;  // top of the line to the glyph's top edge
    SHORT advance;
    int position;  // the cell's fixed place in the cache image; -1 after the last cell
    SHORT width, height;
    CharCacheEntry* entry;
};

// What a cell's pixels hold: the glyph of a code as it was rendered there, with its
// metrics. Clearing the cache leaves it, so that a font drawing the same texts again after
// a clear (the default font switched back to) finds the glyphs where the ring puts them.
struct HeldGlyph {
    int code;        // the character code + 1; 0 while the pixels hold no known glyph
    GlyphCell cell;  // the cell as rendered, neither used nor tied to a code
};

// One character code: whether it has a cell, and which.
struct CharCacheEntry {
    int cached;
    GlyphCell* cell;
};

inline constexpr int kFontSlots = 40;
inline constexpr int kFontHandleKind = 4;
inline constexpr int kGlyphCells = 2025;
inline constexpr int kMaxGlyphCellCount = 2024;
inline constexpr int kCharCodes = 65536;
inline constexpr int kMaxCheckNumber = 2047;

// Type flags.
inline constexpr int kFontEdged = 1;
inline constexpr int kFontAntiAliased = 2;

struct FontRecord {
    int checkNumber;
    int* lostFlag;  // DeleteFontHandle writes 1 through it
    GlyphCell cells[kGlyphCells];
    CharCacheEntry chars[kCharCodes];  // by character code: first byte, second byte << 8
    HeldGlyph held[kGlyphCells];       // by cell position
    int ringIndex;                     // the next cell to fill
    int cellCount;                     // 10..2024
    BYTE* memoryCache;                 // memory cache bitmap (owned), null for a texture cache
    int memoryPitch;
    int memoryBitsPerPixel;  // 1 or 8
    char faceName[256];      // empty when the fixed face was used
    int thickness;
    int size;
    int cellHeight;
    int heightCorrection;
    int italic;
    int extraSpacing;
    int cellSize;
    HFONT gdiFont;
    int typeFlags;  // kFontEdged | kFontAntiAliased
    CharsetIndex charset;
    int edgeSize;
    int cacheWidth, cacheHeight;  // of one half for an edged texture cache
    int cellsPerColumn;
    int cacheGraph;        // -1 when none
    int edgeCacheGraph;    // the right half of the cache graph (edged fonts), -1 when none
    int needsSetup;        // 1 while the cache graph has to be made; its lost flag
    BaseImage cacheImage;  // CPU copy of a texture cache, 16-bit
    int textureFlag;       // 1 texture cache, 0 memory cache
};

// Every int may be -1 for its default: size 16, thickness 6, type flags 0, the engine's
// charset, edge size 1, the first free slot, the next check number. A handle or -1.
int CreateFontToHandle(const char* face, int size, int thickness, int typeFlags, int charset,
                       int edgeSize, int italic, int slot, int checkNumber);
int DeleteFontHandle(int handle);
int SetFontHandleLostFlag(int handle, int* flag);
int SetFontExtraSpacing(int pixels, int handle);
int GetFontHandleInfo(char* face, int* size, int* thickness, int handle);
int QueryFontHandleSize(int handle);
int IsFontHandleValid(int handle);
FontRecord* GetFontRecord(int handle);
int QueryDefaultFontHandle();

// The font system starts and ends with the graphics core.
int StartFontSystem();
int EndFontSystem();
// Deletes every font and makes the default font again (a new handle).
int InitializeFonts();
// After the Direct3D device was rebuilt: every font again, in its slot with its check
// number, so that its handle stays valid.
int RecreateAllFonts();
// Makes the default font again when its settings changed.
int RefreshDefaultFont();
int SetDefaultFontSize(int size);
int SetDefaultFontSizeAndThickness(const char* face, int size, int thickness);

// The handle of slot `slot` with check number `check`.
inline int MakeFontHandle(int check, int slot) {
    return (kFontHandleKind << 27) | (check << 16) | slot;
}
