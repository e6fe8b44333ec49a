/*
 * Renders glyphs through GDI into a font's cache, which is either a CPU memory bitmap or a 16-bit
 * image copied into a graph, and tracks them in a ring of cells. CollectUncachedGlyphs splits a
 * text into character entries, finds the codes with no cell and hands them to
 * RenderGlyphsToFontCache. That function fills the cell at ringIndex, first evicting the code it
 * held. Each cell position's held record remembers what its pixels contain, and it survives
 * ClearFontCache, so a code landing again at the same ring position is taken without rendering.
 * For a texture cache, SetupFontCacheTexture must run before rendering: it makes the graph, wipes
 * the held records and clears the cache.
 */
#include "engine/fonts/glyph_cache.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "engine/fonts/font_handle.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "platform/gdi/font.h"

namespace {

// Rows of the rounded outline patterns of edge sizes 2 to 4.
const char* const kPattern2[] = {".XXX.", "XXXXX", "XXXXX", "XXXXX", ".XXX."};
const char* const kPattern3[] = {"...X...", ".XXXXX.", ".XXXXX.", "XXXXXXX",
                                 ".XXXXX.", ".XXXXX.", "...X..."};
const char* const kPattern4[] = {"..XXXXX..", ".XXXXXXX.", "XXXXXXXXX", "XXXXXXXXX", "XXXXXXXXX",
                                 "XXXXXXXXX", "XXXXXXXXX", ".XXXXXXX.", "..XXXXX.."};

// Buffers of CollectUncachedGlyphs for texts of up to 256 bytes (main thread only).
constexpr int kStaticTextBytes = 256;
// list receives the split text when the caller gives none; fresh receives the codes still to be
// rendered.
struct CollectBuffers {
    unsigned char list[kStaticTextBytes * kCharListEntryBytes];
    unsigned char fresh[kStaticTextBytes * kCharListEntryBytes];
};
CollectBuffers gCollect;

// Each FIXED is {fraction, value}, so this is the identity matrix: GetGlyphOutlineA returns glyphs
// unscaled and unrotated.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Entries treated as spaces get an advance from GDI but no pixels and a zero size.
bool IsSpace(const unsigned char* entry) {
    return (entry[0] == 0x20 && entry[1] == 0) || (entry[0] == 0x81 && entry[1] == 0x40);
}

// The pixels of one GDI glyph bitmap: v(x, y) is a bit (GGO_BITMAP) or a level 0-16.
struct GdiGlyph {
    const BYTE* rows;
    DWORD stride;
    int width, height;
    bool gray;
    int At(int x, int y) const {
        const BYTE* row = rows + size_t(y) * stride;
        // GGO_BITMAP packs eight pixels per byte, most significant bit first: x = 9 reads bit 6 of
        // byte 1.
        return gray ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
    }
};

// The top-left pixel of a cell in the cache image (texture) or the bitmap (memory).
void CellPlace(const FontRecord& f, const GlyphCell& cell, int* x, int* y) {
    // Positions run down a column first: with 8 cells per column, position 10 is column 1, row 2;
    // texture cells start one pixel in.
    const int column = cell.position / f.cellsPerColumn;
    const int row = cell.position % f.cellsPerColumn;
    *x = column * f.cellSize + (f.textureFlag ? 1 : 0);
    *y = row * f.cellSize + (f.textureFlag ? 1 : 0);
}

// A square of the cache image at (x, y), cut to the image.
RECT CutToImage(const BaseImage& image, int x, int y, int width, int height) {
    RECT r{x, y, x + width, y + height};
    const RECT whole{0, 0, image.width, image.height};
    ClipRectToRect(&r, &whole);
    return r;
}

uint16_t* ImagePixel(BaseImage& image, int x, int y) {
    return reinterpret_cast<uint16_t*>(image.pixels + size_t(y) * image.pitch) + x;
}

// ---- Memory cache ----

// Writes the glyph into a memory-cache cell whose first row is `cell`.
void WriteMemoryGlyph(const FontRecord& f, const GdiGlyph& g, BYTE* cell) {
    const int cs = f.cellSize, pitch = f.memoryPitch;
    // Plain fonts keep GDI's 1-bit rows as they are, copying the smaller of the GDI stride and the
    // cell pitch; rows past the cell are dropped.
    if (f.typeFlags == 0) {
        const size_t bytes = g.stride < DWORD(pitch) ? g.stride : DWORD(pitch);
        for (int y = 0; y < g.height && y < cs; ++y)
            std::memcpy(cell + size_t(y) * pitch, g.rows + size_t(y) * g.stride, bytes);
        return;
    }
    // The 8-bit cell keeps the body shifted by the edge size, leaving room for the outline above
    // and left of it.
    const bool edged = f.typeFlags & kFontEdged;
    const int e = edged ? f.edgeSize : 0;
    auto at = [&](int x, int y) -> BYTE& { return cell[size_t(y) * pitch + x]; };
    auto inside = [cs](int x, int y) { return x >= 0 && y >= 0 && x < cs && y < cs; };
    const bool gray = f.typeFlags & kFontAntiAliased;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const int v = g.At(x, y);
            if (v == 0 || !inside(x + e, y + e)) continue;
            // Plain fonts store 1 per covered pixel; anti-aliased ones store level - 1 (0..15 from
            // GDI's 1..16) in the low nibble.
            if (!gray)
                at(x + e, y + e) = 1;
            else
                at(x + e, y + e) |= static_cast<BYTE>(v - 1);
        }
    if (!edged) return;
    // Second pass over the glyph: every pixel in the outline pattern around a covered one becomes
    // 2 unless it is body (1), or in gray mode takes the highest level - 1 seen in its high
    // nibble.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const int v = g.At(x, y);
            if (v == 0) continue;
            for (int dy = -e; dy <= e; ++dy)
                for (int dx = -e; dx <= e; ++dx) {
                    const int px = x + e + dx, py = y + e + dy;
                    if (!InOutlinePattern(e, dx, dy) || !inside(px, py)) continue;
                    BYTE& p = at(px, py);
                    if (!gray) {
                        if (p != 1) p = 2;
                    } else if ((p >> 4) < v - 1) {
                        p = static_cast<BYTE>((p & 0x0F) | ((v - 1) << 4));
                    }
                }
        }
}

// ---- Texture cache ----

uint16_t WhiteOf(const PixelFormat& format) {
    return static_cast<uint16_t>(format.redMask | format.greenMask | format.blueMask);
}

// A coverage level 1-16 as a cache pixel, 0 as white with alpha 0.
uint16_t LevelPixel(const PixelFormat& format, int level) {
    // Alpha becomes level - 1 in the top four alpha bits: with 4-bit alpha at bit 12, level 16
    // gives 0xFFFF and level 8 gives 0x7FFF (alpha 7).
    if (level <= 0) return WhiteOf(format);
    const int shift = format.alphaShift + format.alphaWidth - 4;
    return static_cast<uint16_t>(((uint32_t(level) << shift) - 1) | WhiteOf(format));
}

void WriteTextureGlyph(FontRecord& f, const GdiGlyph& g, int cellX, int cellY) {
    BaseImage& image = f.cacheImage;
    const PixelFormat& format = image.format;
    const bool edged = f.typeFlags & kFontEdged;
    const bool gray = f.typeFlags & kFontAntiAliased;
    const int e = edged ? f.edgeSize : 0;
    const int cs = f.cellSize;
    const uint16_t white = WhiteOf(format);
    const uint16_t solid = static_cast<uint16_t>(white | format.alphaMask);
    // Inside the cell and the image (the right half of an edged cache lies cacheWidth on).
    auto inside = [&](int x, int y) {
        // The right half uses the same test, since its pixels lie at the same coordinates plus
        // cacheWidth.
        return x >= 0 && y >= 0 && x < cs && y < cs && cellX + x < f.cacheWidth &&
               cellY + y < image.height;
    };
    auto left = [&](int x, int y) { return ImagePixel(image, cellX + x, cellY + y); };
    auto right = [&](int x, int y) {
        return ImagePixel(image, f.cacheWidth + cellX + x, cellY + y);
    };

    // Unedged glyphs write every pixel of their box; the rest of the cell stays as ClearCellPixels
    // left it.
    if (!edged) {
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (inside(x, y))
                    *left(x, y) =
                        gray ? LevelPixel(format, g.At(x, y)) : (g.At(x, y) ? solid : white);
        return;
    }
    // Edged glyphs put the body in the left half and the outline in the right; in gray mode both
    // hold raw levels 0..16 until the conversion pass below.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const int v = g.At(x, y);
            if (v == 0) continue;
            if (inside(x + e, y + e)) *left(x + e, y + e) = gray ? uint16_t(v) : solid;
            for (int dy = -e; dy <= e; ++dy)
                for (int dx = -e; dx <= e; ++dx) {
                    const int px = x + e + dx, py = y + e + dy;
                    if (!InOutlinePattern(e, dx, dy) || !inside(px, py)) continue;
                    uint16_t* p = right(px, py);
                    if (!gray) {
                        if ((*p & format.alphaMask) == 0) *p = solid;
                    } else {
                        // Coverages combine as 1 - (1 - a)(1 - b), in levels of 16.
                        *p = static_cast<uint16_t>((256 - (16 - *p) * (16 - v)) / 16);
                    }
                }
        }
    if (!gray) return;
    // Converts the raw levels of the glyph's box, grown by the edge on each side, into pixels of
    // both halves.
    for (int y = 0; y < g.height + 2 * e; ++y)
        for (int x = 0; x < g.width + 2 * e; ++x)
            if (inside(x, y)) {
                *left(x, y) = LevelPixel(format, *left(x, y));
                *right(x, y) = LevelPixel(format, *right(x, y));
            }
}

void ClearCellPixels(FontRecord& f, const GlyphCell& cell) {
    int x = 0, y = 0;
    CellPlace(f, cell, &x, &y);
    // A memory cache is one cell wide, so the cell is cellSize whole rows from its first row.
    if (!f.textureFlag) {
        std::memset(f.memoryCache + size_t(y) * f.memoryPitch, 0,
                    size_t(f.memoryPitch) * f.cellSize);
        return;
    }
    // Texture cells are cleared in each half, two bytes per pixel, cut to the image.
    const int halves = (f.typeFlags & kFontEdged) ? 2 : 1;
    for (int half = 0; half < halves; ++half) {
        const RECT r = CutToImage(f.cacheImage, x + half * f.cacheWidth, y, f.cellSize, f.cellSize);
        for (int row = r.top; row < r.bottom; ++row)
            std::memset(ImagePixel(f.cacheImage, r.left, row), 0, size_t(r.right - r.left) * 2);
    }
}

void UploadCell(FontRecord& f, const GlyphCell& cell, int glyphWidth, int glyphHeight) {
    int x = 0, y = 0;
    CellPlace(f, cell, &x, &y);
    // Unedged cells copy the whole cell; edged ones copy only the glyph box plus its edges, in
    // each half, to the same place in the wide cache graph.
    if (!(f.typeFlags & kFontEdged)) {
        const RECT r = CutToImage(f.cacheImage, x, y, f.cellSize, f.cellSize);
        TransferImageRectToGraph(&f.cacheImage, nullptr, &r, r.left, r.top, f.cacheGraph);
        return;
    }
    const int e2 = 2 * f.edgeSize;
    const int w = glyphWidth + e2 < f.cellSize ? glyphWidth + e2 : f.cellSize;
    const int h = glyphHeight + e2 < f.cellSize ? glyphHeight + e2 : f.cellSize;
    for (int half = 0; half < 2; ++half) {
        const RECT r = CutToImage(f.cacheImage, x + half * f.cacheWidth, y, w, h);
        TransferImageRectToGraph(&f.cacheImage, nullptr, &r, r.left, r.top, f.cacheGraph);
    }
}

// Renders one character into `cell`; false (logged) when GDI has no outline for it.
bool RenderOne(FontRecord& f, HDC dc, const TEXTMETRICA& tm, const unsigned char* entry,
               GlyphCell& cell) {
    const UINT format = (f.typeFlags & kFontAntiAliased) ? GGO_GRAY4_BITMAP : GGO_BITMAP;
    // A double-byte character is asked for as lead * 256 + trail.
    const UINT code = entry[1] != 0 ? entry[0] * 256u + entry[1] : entry[0];
    GLYPHMETRICS gm{};
    // Without a buffer GetGlyphOutlineA returns only the bitmap size, filling the metrics.
    const DWORD size = GetGlyphOutlineA(dc, code, format, &gm, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR) {
        LogWrite("GetGlyphOutline 関数が失敗しました\n");
        return false;
    }
    cell.advance = gm.gmCellIncX;
    if (IsSpace(entry)) {
        cell.width = cell.height = 0;
        return true;
    }
    // The row length comes from the bitmap layout, never from the size and the height.
    const DWORD stride = GlyphRowBytes(format, gm.gmBlackBoxX);
    const DWORD rows = stride != 0 ? size / stride : 0;
    // The bitmap is written one row into the zeroed buffer, leaving one empty row before it and
    // one row plus four bytes after it.
    auto* buffer = static_cast<BYTE*>(MemAllocZero(size + 2 * stride + 4, __FILE__, __LINE__));
    if (buffer == nullptr)
        EngineFatalExit("アンチエイリアス文字取得用バッファの確保に失敗しました");
    if (size != 0 &&
        GetGlyphOutlineA(dc, code, format, &gm, size, buffer + stride, &kIdentity) == GDI_ERROR) {
        LogWrite("GetGlyphOutline 関数が失敗しました\n");
        MemFree(buffer);
        return false;
    }
    cell.xOffset = static_cast<SHORT>(gm.gmptGlyphOrigin.x);
    // GDI's origin y runs up from the baseline, so the ascent minus it is the distance from the
    // line's top.
    cell.yOffset = static_cast<SHORT>(tm.tmAscent - gm.gmptGlyphOrigin.y);
    cell.width = static_cast<SHORT>(gm.gmBlackBoxX);
    // The height never exceeds the rows the returned bitmap holds.
    cell.height = static_cast<SHORT>(rows < gm.gmBlackBoxY ? rows : gm.gmBlackBoxY);
    const GdiGlyph glyph{buffer + stride, stride, cell.width, cell.height,
                         format == GGO_GRAY4_BITMAP};
    int x = 0, y = 0;
    CellPlace(f, cell, &x, &y);
    // A texture cell is written to the CPU image and then copied to the graph; a memory cell
    // exists only in the bitmap.
    if (f.textureFlag) {
        WriteTextureGlyph(f, glyph, x, y);
        UploadCell(f, cell, cell.width, cell.height);
    } else {
        WriteMemoryGlyph(f, glyph, f.memoryCache + size_t(y) * f.memoryPitch);
    }
    MemFree(buffer);
    return true;
}

// Takes the glyph the cell's pixels still hold when it is the entry's: its metrics, and
// nothing to render or upload.
bool TakeHeldGlyph(const FontRecord& f, const unsigned char* entry, GlyphCell& cell) {
    const HeldGlyph& held = f.held[cell.position];
    // Held codes are stored plus one, so a held record of 0 never matches.
    if (held.code != CharCodeOf(entry) + 1) return false;
    cell = held.cell;
    return true;
}

// Clears the cell's pixels and renders the entry's glyph there (edged fonts measure with
// their edges); false when GDI has no outline for it, the cell then holding nothing.
bool RenderIntoCell(FontRecord& f, HDC dc, const TEXTMETRICA& tm, const unsigned char* entry,
                    GlyphCell& cell) {
    HeldGlyph& held = f.held[cell.position];
    // The held record is reset before rendering, so a failed render leaves the position holding no
    // known glyph.
    held = HeldGlyph{};
    ClearCellPixels(f, cell);
    if (!RenderOne(f, dc, tm, entry, cell)) return false;
    if (f.typeFlags & kFontEdged) {
        const int e2 = 2 * f.edgeSize;
        // Edged metrics grow by both edges: edge size 2 makes a 10-pixel-wide glyph 14 wide, with
        // 4 more of advance.
        cell.advance = static_cast<SHORT>(cell.advance + e2);
        cell.width = static_cast<SHORT>(cell.width + e2);
        cell.height = static_cast<SHORT>(cell.height + e2);
    }
    held = HeldGlyph{CharCodeOf(entry) + 1, cell};
    return true;
}

}  // namespace

// Edge size 1 is the four direct neighbours, sizes 2 to 4 read their patterns by row dy and column
// dx, and larger sizes fill the whole square; other sizes match nothing.
bool InOutlinePattern(int edgeSize, int dx, int dy) {
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax > edgeSize || ay > edgeSize) return false;
    switch (edgeSize) {
        case 1:
            return ax + ay == 1;
        case 2:
            return kPattern2[dy + 2][dx + 2] == 'X';
        case 3:
            return kPattern3[dy + 3][dx + 3] == 'X';
        case 4:
            return kPattern4[dy + 4][dx + 4] == 'X';
        default:
            return edgeSize > 4;
    }
}

int ClearFontCache(int handle) {
    FontRecord* f = GetFontRecord(handle);
    if (f == nullptr) return -1;
    // A code's entry is set only while a used cell holds its glyph, so clearing those entries
    // empties the whole table without going over its 65536 codes: the default font changes
    // size, and so comes back with an empty cache, several times in a frame of the windows.
    // The cells' pixels and what they hold stay: the same texts drawn again take their
    // glyphs from where the ring puts them instead of rendering them again.
    for (GlyphCell& cell : f->cells)
        if (cell.used && cell.entry != nullptr) *cell.entry = CharCacheEntry{};
    // Positions are reset to 0 .. cellCount - 1, with a -1 after them; cells has one entry more
    // than the largest cellCount, so that entry always fits.
    std::memset(f->cells, 0, sizeof f->cells);
    for (int i = 0; i < f->cellCount; ++i)
        f->cells[i].position = i;
    f->cells[f->cellCount].position = -1;
    f->ringIndex = 0;
    return 0;
}

int SetupFontCacheTexture(int handle) {
    FontRecord* f = GetFontRecord(handle);
    if (f == nullptr) return -1;
    // Runs only while needsSetup is 1: BuildFont sets it, and so does the graph's lost flag, which
    // points at it.
    if (f->needsSetup != 1) return 0;
    f->needsSetup = 0;
    NewGraphSettings& settings = DrawSettings.newGraph;
    // The new-graph settings and the hardware-drawing choice are changed only to make this graph
    // and are put back afterwards, whether or not making it worked.
    const NewGraphSettings saved = settings;
    const int savedHardware = IsHardwareDrawingRequested();
    const bool antiAliased = f->typeFlags & kFontAntiAliased;
    const bool edged = f->typeFlags & kFontEdged;
    settings.alphaChannel = antiAliased ? 1 : 0;
    settings.keyColour = antiAliased ? 0 : 1;
    settings.bitDepth = 16;
    SetUseHardwareDrawing(1);
    // An edged cache graph is two halves wide, and the edge graph is a sub-graph of its right
    // half.
    f->cacheGraph = MakeBlankGraph(edged ? 2 * f->cacheWidth : f->cacheWidth, f->cacheHeight);
    if (f->cacheGraph != -1 && edged)
        f->edgeCacheGraph =
            MakeSubGraph(f->cacheWidth, 0, f->cacheWidth, f->cacheHeight, f->cacheGraph);
    settings.alphaChannel = saved.alphaChannel;
    settings.keyColour = saved.keyColour;
    settings.bitDepth = saved.bitDepth;
    SetUseHardwareDrawing(savedHardware);
    if (f->cacheGraph == -1) return -1;
    SetGraphLostFlag(f->cacheGraph, &f->needsSetup);
    // The whole graph is filled with white at alpha 0.
    FillGraphWithColour(f->cacheGraph, 255, 255, 255, 0);
    std::memset(f->held, 0, sizeof f->held);  // the new graph holds no glyph
    return ClearFontCache(handle);
}

// Renders count entries into successive ring cells and returns the last cell filled, or null when
// none was.
GlyphCell* RenderGlyphsToFontCache(int handle, int count, const unsigned char* list) {
    if (!IsGraphicsStarted()) return nullptr;
    FontRecord* f = GetFontRecord(handle);
    if (f == nullptr || list == nullptr) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = dc ? SelectObject(dc, f->gdiFont) : nullptr;
    if (old == nullptr) EngineFatalExit("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    GlyphCell* last = nullptr;
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = list + i * kCharListEntryBytes;
        GlyphCell& cell = f->cells[f->ringIndex];
        // Evicting a cell unlinks its code so that code's next lookup finds it uncached.
        if (cell.used) {
            cell.entry->cached = 0;
            cell.entry->cell = nullptr;
            cell.used = 0;
        }
        const int position = cell.position;
        cell = GlyphCell{};
        cell.position = position;
        // On a failed render the cell stays unused and ringIndex does not move, so the next entry
        // reuses it.
        if (!TakeHeldGlyph(*f, entry, cell) && !RenderIntoCell(*f, dc, tm, entry, cell)) continue;
        CharCacheEntry& charEntry = f->chars[CharCodeOf(entry)];
        charEntry.cached = 1;
        charEntry.cell = &cell;
        cell.entry = &charEntry;
        cell.used = 1;
        if (++f->ringIndex >= f->cellCount) f->ringIndex = 0;
        last = &cell;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return last;
}

int CollectUncachedGlyphs(int length, const char* text, int handle, unsigned char* list,
                          int* count) {
    FontRecord* f = GetFontRecord(handle);
    if (f == nullptr) return -1;
    int n = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    // A negative length means the whole string; a length past its end is cut to it.
    if (length >= 0 && length < n) n = length;
    unsigned char* block = nullptr;
    unsigned char* fresh = gCollect.fresh;
    if (list == nullptr) list = gCollect.list;
    // Longer texts get one block holding fresh and, when the caller gave no list, the list after
    // it.
    if (n > kStaticTextBytes) {
        const size_t bytes = size_t(n) * kCharListEntryBytes;
        block = static_cast<unsigned char*>(MemAlloc(bytes * 2, __FILE__, __LINE__));
        if (block == nullptr) return -1;
        fresh = block;
        if (list == gCollect.list) list = block + bytes;
    }
    int characters = 0, freshCount = 0;
    for (int i = 0; i < n; ++characters) {
        unsigned char* entry = list + characters * kCharListEntryBytes;
        entry[0] = static_cast<unsigned char>(text[i]);
        entry[1] = 0;
        entry[2] = 0;
        // A lead byte pairs with the next byte only when that byte is not the terminator.
        if (IsDoubleByteLead(text + i, f->charset) && text[i + 1] != '\0') {
            entry[1] = static_cast<unsigned char>(text[i + 1]);
            i += 2;
        } else {
            i += 1;
        }
        CharCacheEntry& e = f->chars[CharCodeOf(entry)];
        // Fresh codes are capped at cellCount so that one batch never evicts glyphs it has just
        // rendered.
        if (!e.cached && freshCount < f->cellCount) {
            e.cached = 1;  // for now, so that a repeated character is collected once
            std::memcpy(fresh + freshCount * kCharListEntryBytes, entry, kCharListEntryBytes);
            ++freshCount;
        }
    }
    // The temporary marks go, and RenderGlyphsToFontCache sets them again only for the codes it
    // renders, so codes it fails on stay uncached.
    for (int i = 0; i < freshCount; ++i)
        f->chars[CharCodeOf(fresh + i * kCharListEntryBytes)].cached = 0;
    if (freshCount > 0) RenderGlyphsToFontCache(handle, freshCount, fresh);
    // count receives the number of characters in the list, not the number rendered.
    if (count) *count = characters;
    if (block) MemFree(block);
    return 0;
}
