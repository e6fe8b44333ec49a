/*
 * Draws and measures text one glyph at a time from the font's glyph cache. RenderFontText turns
 * the text into a character list with CollectUncachedGlyphs and renders any glyph still missing
 * from the cache. It advances a pen by each glyph's advance plus the font's extra spacing, and
 * either only measures or draws through DrawTextureGlyph (cache graph) or DrawMemoryGlyph (pixels
 * into a MEMIMG). DrawTextWithFont picks the texture or memory path and brackets masked drawing
 * with BeginMaskedDraw/EndMaskedDraw. When a blend is needed, the memory path measures first,
 * renders into a screen-sized work image and blits that. gText holds the shared buffers and work
 * images, and only ReleaseTextWorkImages frees the images.
 */
#include "engine/fonts/text_draw.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/window.h"
#include "engine/fonts/font_handle.h"
#include "engine/fonts/glyph_cache.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/masks.h"
#include "engine/softrender/blit_at.h"
#include "engine/softrender/memimg.h"

namespace {

constexpr int kFormatBufferBytes = 2048;
// Texts longer than this many bytes get a heap character list in RenderFontText instead of
// gText.list.
constexpr int kStaticTextBytes = 256;

// Text drawing's buffers and work images (main thread only: the drawing is not reentrant).
// The work images are screen-sized, made when first needed and again when the screen's
// size or depth changed.
struct TextDrawState {
    char formatted[kFormatBufferBytes];
    // Room for 3 list bytes per text byte, because CollectUncachedGlyphs may write one 3-byte
    // entry for every byte of a text of up to kStaticTextBytes bytes.
    unsigned char list[kStaticTextBytes * kCharListEntryBytes];
    MEMIMG work;
    MEMIMG workAlpha;
};
TextDrawState gText;

// A colour multiplied by the draw tint: the screen pixel (without the bits that every
// screen pixel carries) and the 0xFFRRGGBB tint value of the texture path.
struct TintedColour {
    DWORD pixel;
    DWORD tint;
};
// Scales each channel by the tint, where drawTint[2] is red, [1] green and [0] blue; for example
// red 200 with a red tint of 128 gives 200 * 128 / 255 = 100.
TintedColour Tinted(DWORD colour) {
    DWORD r = 0, g = 0, b = 0;
    SplitScreenColour(colour, &r, &g, &b);
    r = r * DrawSettings.drawTint[2] / 255;
    g = g * DrawSettings.drawTint[1] / 255;
    b = b * DrawSettings.drawTint[0] / 255;
    // Masking with the complement of black's pixel strips the bits MakeScreenColour sets even for
    // black, so only the colour fields remain to be combined with alpha or a key.
    const DWORD pixel = MakeScreenColour(int(r), int(g), int(b)) & ~MakeScreenColour(0, 0, 0);
    return {pixel, 0xFF000000u | r << 16 | g << 8 | b};
}

// One target pixel of a software image, by its bytes per pixel.
void PutPixel(MEMIMG* target, int x, int y, DWORD value) {
    BYTE* p =
        target->pixels + size_t(y) * target->base->pitch + size_t(x) * target->base->bytesPerPixel;
    switch (target->base->bytesPerPixel) {
        case 1:
            *p = static_cast<BYTE>(value);
            break;
        case 2:
            std::memcpy(p, &value, 2);
            break;
        case 4:
            std::memcpy(p, &value, 4);
            break;
        default:
            break;
    }
}

// The colour between edge and text by the glyph's share t (0-256), field by field.
DWORD MixFields(DWORD edge, DWORD text, int t, bool rgb565) {
    const DWORD masks565[] = {0xF800, 0x07E0, 0x001F};
    const DWORD masks888[] = {0xFF0000, 0x00FF00, 0x0000FF};
    const DWORD* masks = rgb565 ? masks565 : masks888;
    DWORD out = 0;
    for (int i = 0; i < 3; ++i) {
        const int shift = __builtin_ctz(masks[i]);
        const int e = int((edge & masks[i]) >> shift), c = int((text & masks[i]) >> shift);
        const int v = e + ((c - e) * t >> 8);  // floor, also for a negative difference
        out |= (DWORD(v) << shift) & masks[i];
    }
    return out;
}

// The value a memory-cache byte (types 1-3) or bit (type 0) writes, or false for none.
bool CachePixelValue(const FontRecord& f, int raw, const TintedColour& text,
                     const TintedColour& edge, bool alphaTarget, bool rgb565, DWORD* out) {
    const int alphaShift = rgb565 ? 16 : 24;
    switch (f.typeFlags) {
        case 0:
            if (raw == 0) return false;
            *out = text.pixel;
            return true;
        case kFontEdged:
            if (raw == 0) return false;
            *out = raw == 1 ? text.pixel : edge.pixel;
            return true;
        case kFontAntiAliased:
            if (raw == 0 || !alphaTarget) return false;
            *out = text.pixel | DWORD(16 * raw) << alphaShift;
            return true;
        default: {
            if (!alphaTarget) return false;
            const int g = raw & 0x0F, e = raw >> 4;
            if (g == 0 && e == 0) return false;
            if (g == 0) {
                *out = edge.pixel | DWORD(16 * e) << alphaShift;
            } else if (g == 15) {
                *out = text.pixel | DWORD{255} << alphaShift;
            } else {
                // The glyph's alpha plus the edge showing through what the glyph leaves uncovered.
                // Because g is at least 1 here, a is at least 16, so the division below never
                // divides by zero.
                const int a = 16 * g + (15 - g) * e;
                // The glyph's share of the colour out of 256; for example g 8 and e 15 give a =
                // 128 + 7 * 15 = 233 and t = 4096 * 8 / 233 = 140.
                const int t = 4096 * g / a;
                *out = MixFields(edge.pixel, text.pixel, t, rgb565) | DWORD(a) << alphaShift;
            }
            return true;
        }
    }
}

// Draws one glyph from a memory cache into the target, cut to the clip rectangle.
void DrawMemoryGlyph(const FontRecord& f, const GlyphCell& cell, int x, int y, int pen,
                     bool vertical, const TintedColour& text, const TintedColour& edge,
                     MEMIMG* target, const RECT* clip) {
    // What lies outside the cell was never stored.
    const int w = cell.width < f.cellSize ? cell.width : f.cellSize;
    const int h = cell.height < f.cellSize ? cell.height : f.cellSize;
    RECT dest;
    if (!vertical)
        dest = RECT{x + pen + cell.xOffset, y + cell.yOffset, 0, 0};
    else
        dest = RECT{x + f.cellHeight - cell.yOffset - h, y + pen + cell.xOffset, 0, 0};
    dest.right = dest.left + (vertical ? h : w);
    dest.bottom = dest.top + (vertical ? w : h);
    // The unclipped rectangle is kept because the glyph's pixel coordinates are measured from it,
    // while dest only bounds the loop after clipping.
    const RECT whole = dest;
    RECT bounds{0, 0, target->width, target->height};
    ClipRectToRect(&dest, &bounds);
    if (clip != nullptr) ClipRectToRect(&dest, clip);
    // A glyph cut away entirely by the target's size or the clip rectangle reads no cache memory.
    if (dest.right <= dest.left || dest.bottom <= dest.top) return;

    // The memory cache is a single column of cells, so cell p starts at row p * cellSize.
    const BYTE* rows = f.memoryCache + size_t(cell.position) * f.cellSize * f.memoryPitch;
    const bool alphaTarget = target->base->alpha != 0;
    const bool rgb565 = target->base->format == MemImgFormatRgb565;
    for (int dy = dest.top; dy < dest.bottom; ++dy)
        for (int dx = dest.left; dx < dest.right; ++dx) {
            // The glyph pixel that lands here (vertical: top row -> right column).
            const int gx = vertical ? dy - whole.top : dx - whole.left;
            // With the unclipped width h, dx = whole.left reads glyph row h - 1 and dx =
            // whole.right - 1 reads row 0.
            const int gy = vertical ? whole.right - 1 - dx : dy - whole.top;
            const BYTE* row = rows + size_t(gy) * f.memoryPitch;
            // One-bit rows are read most significant bit first: gx 10 reads byte 1, shifted right
            // by 5.
            const int raw = f.memoryBitsPerPixel == 1 ? (row[gx / 8] >> (7 - gx % 8)) & 1 : row[gx];
            DWORD value = 0;
            if (CachePixelValue(f, raw, text, edge, alphaTarget, rgb565, &value))
                PutPixel(target, dx, dy, value);
        }
}

// Draws one glyph from a texture cache through the 2-D calls.
void DrawTextureGlyph(const FontRecord& f, const GlyphCell& cell, int x, int y, int pen,
                      bool vertical, const TintedColour& text, const TintedColour& edge) {
    // For example, with cellsPerColumn 8 and cellSize 32, position 19 is column 2, row 3, and the
    // cell's pixels start at (65, 97) after the 1-pixel border.
    const int column = cell.position / f.cellsPerColumn, row = cell.position % f.cellsPerColumn;
    const int cellX = column * f.cellSize + 1, cellY = row * f.cellSize + 1;
    const int savedGraph = DrawSettings.blendGraph;
    const int savedBorder = DrawSettings.blendGraphBorderParameter;
    const int savedRange = DrawSettings.blendGraphBorderRange;
    SelectBlendGraph(-1, 0, 0);
    const DWORD savedTint = DrawTintRgb();
    const bool edged = f.typeFlags & kFontEdged;
    if (!vertical) {
        const int gx = x + pen + cell.xOffset, gy = y + cell.yOffset;
        if (edged) {
            SetDrawTintRgb(edge.tint & 0xFFFFFF);
            BlitGraphPart(gx, gy, cellX, cellY, cell.width, cell.height, f.edgeCacheGraph, 1, 0);
        }
        SetDrawTintRgb(text.tint & 0xFFFFFF);
        BlitGraphPart(gx, gy, cellX, cellY, cell.width, cell.height, f.cacheGraph, 1, 0);
    } else {
        const float x0 = float(x + f.cellHeight - cell.yOffset);
        const float y0 = float(y + pen + cell.xOffset);
        const RECT area = DrawSettings.drawArea;
        int requested[4];
        GetRequestedDrawArea(requested);
        // The clip rectangle is the rotated glyph's area, widened by one pixel, cut to the draw
        // area. Only this cell shows when the whole graph is drawn as a quad.
        RECT part{int(x0) - cell.height - 1, int(y0), int(x0) + 1, int(y0) + cell.width};
        ClipRectToRect(&part, &area);
        SetDrawClipAreaInsideMaskedDraw(part.left, part.top, part.right, part.bottom);
        auto quad = [&](int graph) {
            int gw = 0, gh = 0;
            GetGraphDimensions(graph, &gw, &gh);
            const float cx = float(cellX), cy = float(cellY);
            // Texel (u, v) lands at (x0 + cy - v, y0 - cx + u), so the cell's corner falls on (x0,
            // y0) and texture rows run leftward. The -0.5 is the Direct3D 9 half-pixel texel
            // alignment.
            BlitGraphQuadF(x0 + cy - 0.5f, y0 - cx - 0.5f, x0 + cy - 0.5f, y0 - cx + gw - 0.5f,
                           x0 + cy - gh - 0.5f, y0 - cx + gw - 0.5f, x0 + cy - gh - 0.5f,
                           y0 - cx - 0.5f, graph, 1);
        };
        if (edged) {
            SetDrawTintRgb(edge.tint & 0xFFFFFF);
            quad(f.edgeCacheGraph);
        }
        SetDrawTintRgb(text.tint & 0xFFFFFF);
        quad(f.cacheGraph);
        // Restores the draw area the caller asked for, which the glyph's clip replaced.
        SetDrawClipAreaInsideMaskedDraw(requested[0], requested[1], requested[2], requested[3]);
    }
    SelectBlendGraph(savedGraph, savedBorder, savedRange);
    SetDrawTintRgb(savedTint);
}

// A screen-sized work image, made again when the screen changed.
MEMIMG* WorkImage(MEMIMG* image, int alpha) {
    const MEMIMG* screen = GetScreenMemImg();
    if (screen == nullptr || !IsMemImgValid(screen)) return nullptr;
    const int format = screen->base->format;
    if (IsMemImgValid(image) && image->width == screen->width && image->height == screen->height &&
        image->base->format == format)
        return image;
    if (IsMemImgValid(image)) ReleaseMemImg(image);
    *image = MEMIMG{};
    if (SetupMemImg(image, screen->width, screen->height, -1, 0, format, 0, alpha, 0, nullptr) != 0)
        return nullptr;
    return image;
}

// What a text line may cover: from its start (moved by the baseline shift) to the draw
// area's far edge along the line, the font's size + 3 across it.
RECT TextBounds(const FontRecord& f, int x, int y, bool vertical) {
    // The same half height-correction shift that RenderFontText applies to the start.
    const int h = f.heightCorrection / 2;
    if (vertical) return RECT{x - h, y, x - h + f.size + 3, DrawSettings.drawArea.bottom};
    return RECT{x, y - h, DrawSettings.drawArea.right, y - h + f.size + 3};
}

bool IsDrawingOff() {
    return !IsGraphicsStarted();
}

}  // namespace

// The opaque work image, used for plain and edged fonts drawn through a blend.
MEMIMG* TextWorkMemImg() {
    return WorkImage(&gText.work, 0);
}
// The work image with alpha, needed because anti-aliased cache values are written only into alpha
// targets.
MEMIMG* TextWorkAlphaMemImg() {
    return WorkImage(&gText.workAlpha, 1);
}
void ReleaseTextWorkImages() {
    if (IsMemImgValid(&gText.work)) ReleaseMemImg(&gText.work);
    if (IsMemImgValid(&gText.workAlpha)) ReleaseMemImg(&gText.workAlpha);
    // Both are reset to empty structs so that WorkImage makes new images on its next call.
    gText.work = gText.workAlpha = MEMIMG{};
}

// Returns 0 for empty or null text and -1 for a bad handle, a failed allocation, a failed
// collection or a glyph that cannot be cached. Glyphs not yet cached are rendered one at a time
// just before use, so each cell stays current while it is drawn even when the text has more
// distinct characters than the ring has cells.
int RenderFontText(int drawFlag, int x, int y, const char* text, DWORD colour, MEMIMG* target,
                   const RECT* clip, int handle, DWORD edgeColour, int length, int vertical,
                   int* size) {
    FontRecord* f = GetFontRecord(handle);
    if (IsDrawingOff() || f == nullptr) return -1;
    const int shift = f->heightCorrection / 2;
    // The baseline shift moves the start across the line: up for horizontal text, left for
    // vertical text.
    if (!vertical)
        y -= shift;
    else
        x -= shift;
    const TintedColour textColour = Tinted(colour), edge = Tinted(edgeColour);
    if (text == nullptr || text[0] == '\0') {
        if (size) size[0] = size[1] = 0;
        return 0;
    }
    int n = static_cast<int>(std::strlen(text));
    // A negative length, or one past the end, means the whole string.
    if (length >= 0 && length < n) n = length;
    unsigned char* list = gText.list;
    unsigned char* block = nullptr;
    // The static list holds kStaticTextBytes text bytes, so longer texts get a heap block, freed
    // on every return below.
    if (n > kStaticTextBytes) {
        block = static_cast<unsigned char*>(
            MemAlloc(size_t(n) * kCharListEntryBytes, __FILE__, __LINE__));
        if (block == nullptr) return -1;
        list = block;
    }
    int count = 0;
    if (CollectUncachedGlyphs(n, text, handle, list, &count) != 0) {
        if (block) MemFree(block);
        return -1;
    }
    double pen = 0.0;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = list + i * kCharListEntryBytes;
        const CharCacheEntry& e = f->chars[CharCodeOf(entry)];
        GlyphCell* cell = e.cached ? e.cell : RenderGlyphsToFontCache(handle, 1, entry);
        if (cell == nullptr) {
            LogWrite("テキストキャッシュの作成に失敗しました");
            result = -1;
            break;
        }
        // ASCII space and the two-byte code 0x81 0x40 advance the pen but are never drawn.
        const bool space =
            (entry[0] == 0x20 && entry[1] == 0) || (entry[0] == 0x81 && entry[1] == 0x40);
        // Zero-sized cells are still measured, and the memory path draws nothing without a target.
        if (drawFlag && !space && cell->width != 0 && cell->height != 0) {
            if (f->textureFlag)
                DrawTextureGlyph(*f, *cell, x, y, int(pen), vertical, textColour, edge);
            else if (target != nullptr)
                DrawMemoryGlyph(*f, *cell, x, y, int(pen), vertical, textColour, edge, target,
                                clip);
        }
        // The pen accumulates as a double and is truncated to int only when a glyph is drawn and
        // when the result is returned.
        pen += cell->advance + f->extraSpacing;
    }
    if (block) MemFree(block);
    if (result != 0) return -1;
    if (size) {
        // A vertical line's width is the font's cell height and its length is the height.
        size[0] = vertical ? f->cellHeight : int(pen);
        size[1] = vertical ? int(pen) : f->cellHeight;
    }
    return int(pen);
}

int DrawTextViaTextureCache(int handle, const char* text, int x, int y, DWORD colour,
                            DWORD edgeColour, int vertical) {
    // Makes the cache graph if it is missing before any glyph is blitted. Its result is not
    // checked, and this function returns 0 whatever RenderFontText returns.
    SetupFontCacheTexture(handle);
    RenderFontText(1, x, y, text, colour, nullptr, &DrawSettings.drawArea, handle, edgeColour, -1,
                   vertical, nullptr);
    return 0;
}

// Opaque text (mode 0, or mode 1 at parameter 255) from a font that is not anti-aliased goes
// straight into DrawTargetMemImg. Everything else is rendered at (0, 0) into a work image, which
// is then blitted to (x, y) through the blend with BlendGraphMemImg.
int DrawTextViaMemoryCache(int handle, int x, int y, const char* text, DWORD colour,
                           DWORD edgeColour, int vertical) {
    const FontRecord* f = GetFontRecord(handle);
    if (f == nullptr) return 0;
    const bool antiAliased = f->typeFlags & kFontAntiAliased;
    const int mode = DrawSettings.blendMode;
    if (!antiAliased && (mode == 0 || (mode == 1 && DrawSettings.blendParameter == 255))) {
        if (DrawTargetMemImg != nullptr)
            RenderFontText(1, x, y, text, colour, DrawTargetMemImg, &DrawSettings.drawArea, handle,
                           edgeColour, -1, vertical, nullptr);
        return 0;
    }
    // Only the work image needs the text's size: the direct path does not measure first,
    // so that a text with more characters than the cache has cells is rendered once.
    int size[2] = {0, 0};
    // Measures only, to size the work rectangle; text longer than the screen is cut to the work
    // image below.
    RenderFontText(0, x, y, text, colour, nullptr, nullptr, handle, edgeColour, -1, vertical, size);
    MEMIMG* work = antiAliased ? TextWorkAlphaMemImg() : TextWorkMemImg();
    if (work == nullptr || DrawTargetMemImg == nullptr) return 0;
    const RECT savedArea = DrawSettings.drawArea;
    int requested[4];
    GetRequestedDrawArea(requested);
    const DWORD savedTint = DrawTintRgb();
    RECT workRect{0, 0, size[0], size[1]};
    const RECT screen{0, 0, work->width, work->height};
    ClipRectToRect(&workRect, &screen);
    const int workWidth = workRect.right - workRect.left;
    const int workHeight = workRect.bottom - workRect.top;
    if (workWidth <= 0 || workHeight <= 0) return 0;
    DWORD key = 0;
    if (!antiAliased) {
        // The key must differ from both colours as they are written (tinted).
        const DWORD textPixel = Tinted(colour).pixel, edgePixel = Tinted(edgeColour).pixel;
        const DWORD mask = work->base->format == MemImgFormatRgb565 ? 0xFFFF : 0xFFFFFF;
        key = work->base->transparentColour & mask;
        // For example, if the key equals the text pixel it steps up by one and wraps inside the
        // mask. With only two colours to avoid, the loop ends within three steps.
        while (key == textPixel || key == edgePixel)
            key = (key + 1) & mask;
        work->base->transparentColour = key;
    }
    // Fills only the text's rectangle, not the whole work image, with the key (or 0 for the alpha
    // image).
    FillMemImgRaw(work, &workRect, key);
    RenderFontText(1, 0, 0, text, colour, work, &workRect, handle, edgeColour, -1, vertical,
                   nullptr);
    // The rendered pixels already carry the draw tint from Tinted, so the blit runs untinted to
    // avoid applying it twice.
    SetDrawTintRgb(0xFFFFFF);
    // Sets the text's rectangle as the clip and reads it back from DrawSettings.drawArea, then
    // cuts it to the area saved before and sets it again.
    SetDrawClipAreaInsideMaskedDraw(x, y, x + workWidth, y + workHeight);
    RECT area = DrawSettings.drawArea;
    ClipRectToRect(&area, &savedArea);
    SetDrawClipAreaInsideMaskedDraw(area.left, area.top, area.right, area.bottom);
    MEMIMG view{};
    MakeSubMemImg(&view, work, 0, 0, workWidth, workHeight);
    // Blits only when the text's rectangle and the caller's draw area overlap.
    if (area.right > area.left && area.bottom > area.top)
        MemImgBlitAt(DrawTargetMemImg, &view, x, y, 1, BlendGraphMemImg);
    ReleaseMemImg(&view);
    // Restores the caller's requested draw area and tint on every path past the work image check.
    SetDrawClipAreaInsideMaskedDraw(requested[0], requested[1], requested[2], requested[3]);
    SetDrawTintRgb(savedTint);
    return 0;
}

// Returns 0 without drawing for empty text, graphics not started or an empty draw area; a bad
// handle returns LogWrite's result. The line's bounds are computed only for blend mode 3 with a
// texture font, masked drawing or the front screen. A line starting at or right of the draw area's
// right edge is skipped.
int DrawTextWithFont(int x, int y, const char* text, DWORD colour, int handle, DWORD edgeColour,
                     int vertical) {
    if (text == nullptr || text[0] == '\0' || IsDrawingOff() || DrawSettings.drawAreaEmpty)
        return 0;
    const FontRecord* f = GetFontRecord(handle);
    if (f == nullptr) return LogWrite("フォントハンドル値が異常です\n");
    WaitWhileInactive();
    const bool masked = IsMaskDrawValid() != 0;
    RECT bounds{};
    if ((DrawSettings.blendMode == 3 && f->textureFlag) || masked ||
        DrawSettings.drawTarget == kFrontScreen) {
        bounds = TextBounds(*f, x, y, vertical);
        if (bounds.left >= DrawSettings.drawArea.right) return 0;
    }
    // The mask is opened and closed over the same bounds around either path.
    if (masked) BeginMaskedDraw(bounds.left, bounds.top, bounds.right, bounds.bottom);
    const int result =
        f->textureFlag ? DrawTextViaTextureCache(handle, text, x, y, colour, edgeColour, vertical)
                       : DrawTextViaMemoryCache(handle, x, y, text, colour, edgeColour, vertical);
    if (masked) EndMaskedDraw(bounds.left, bounds.top, bounds.right, bounds.bottom);
    return result;
}

int DrawTextWithDefaultFont(int x, int y, const char* text, DWORD colour, DWORD edgeColour) {
    RefreshDefaultFont();
    return DrawTextWithFont(x, y, text, colour, QueryDefaultFontHandle(), edgeColour, 0);
}

int DrawFormattedText(int x, int y, DWORD colour, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts a longer result and always ends the buffer with a terminator.
    std::vsnprintf(gText.formatted, sizeof gText.formatted, format, arguments);
    va_end(arguments);
    RefreshDefaultFont();
    return DrawTextWithFont(x, y, gText.formatted, colour, QueryDefaultFontHandle(), 0, 0);
}

// Measures horizontally, with no target and no baseline shift.
int GetTextWidthWithFont(const char* text, int length, int handle) {
    return RenderFontText(0, 0, 0, text, 0, nullptr, nullptr, handle, 0, length, 0, nullptr);
}
