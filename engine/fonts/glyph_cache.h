// Glyph caches: each font keeps the images of the characters it drew in a grid of square
// cells, handed out in ring order (the oldest cell is reused when all are taken). A texture
// cache is a 16-bit cache graph with a CPU copy (Direct3D mode), white pixels whose alpha is
// the coverage; a memory cache is one column of cells in a plain bitmap of 1 bit (plain
// fonts) or 1 byte per pixel (edged and anti-aliased fonts). Edged fonts keep each glyph's
// outline too: in the right half of a texture cache, in the same byte of a memory cache.
#pragma once

struct GlyphCell;

// A character list: 3 bytes per character (first byte, second byte or 0, and a 0).
inline constexpr int kCharListEntryBytes = 3;

// The character code of a list entry: first byte in the low byte, second in the high.
inline int CharCodeOf(const unsigned char* entry) {
    return entry[0] | (entry[1] << 8);
}

int ClearFontCache(int handle);
// Makes the cache graph when it is missing (at creation and after device loss) and empties
// the cache. 0, or -1 for a bad handle or when the graph cannot be made.
int SetupFontCacheTexture(int handle);
// Renders `count` characters of the list into the ring's next cells; the cell of the last
// character handled, or null when the handle is bad or drawing is off.
GlyphCell* RenderGlyphsToFontCache(int handle, int count, const unsigned char* list);
// Splits the first `length` bytes of the text (all for -1) into characters by the font's
// charset, writes them as a character list when `list` is given (3 bytes per text byte must
// fit), and renders the distinct characters that are not cached yet, up to the cell count.
// 0, or -1 for a bad handle or a failed allocation.
int CollectUncachedGlyphs(int length, const char* text, int handle, unsigned char* list,
                          int* count);

// The outline pattern of edge size e: whether the pixel (dx, dy) from a glyph pixel belongs
// to it (|dx|, |dy| <= e).
bool InOutlinePattern(int edgeSize, int dx, int dy);
