/*
 * Builds, fills and releases the pixel stores behind graphs. MakeGraphOriginalImage makes a
 * reference-counted original image from the new-graph settings: in Direct3D mode
 * SplitIntoTextureSizes and PlanTextureTiles lay out texture tiles before the device objects are
 * made, and in software mode the store is one MEMIMG. Each graph record views a rectangle
 * (originalX/Y, width, height) of its original, and BuildGraphDrawTiles turns that rectangle into
 * draw tiles that point into the original's tile array, or into a sub-image view. That step has to
 * run again whenever the original's tiles change, as MoveOriginalToSoftware does to them. The
 * transfer functions copy image pixels into a store, and ReleaseGraphPixels drops one graph's view
 * and reference.
 */
#include "engine/graphics/graph_image.h"
#include "engine/graphics/screen_mode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/images/base_image.h"

namespace {

// Until the device reports its own, a limit that every device offers.
TextureLimits gTextureLimits = {2048, 1, 0, 0};

// One tile of the plan before the original image exists.
struct TilePlan {
    int x, y, width, height;
};

// Cuts every non-square tile into squares of its shorter side, the extra ones at the end.
// False when the plan would grow past kMaxTextureTiles.
bool SquareTiles(TilePlan* tiles, int* count) {
    // Only the tiles present on entry are visited; the squares appended here are never revisited,
    // because they are already square.
    const int original = *count;
    for (int i = 0; i < original; ++i) {
        TilePlan& t = tiles[i];
        if (t.width == t.height) continue;
        const int side = std::min(t.width, t.height);
        const bool across = t.width > t.height;
        // Example: a 512×128 tile at (0,0) gives side 128 and 4 pieces, so (128,0), (256,0) and
        // (384,0) are appended and the tile itself shrinks to 128×128.
        const int pieces = (across ? t.width : t.height) / side;
        for (int k = 1; k < pieces; ++k) {
            if (*count >= kMaxTextureTiles) return false;
            tiles[(*count)++] = {across ? t.x + k * side : t.x, across ? t.y : t.y + k * side, side,
                                 side};
        }
        t.width = t.height = side;
    }
    return true;
}

// Colour bits of a new store: the new-graph depth when set, else (Direct3D mode) 32 for an
// image with alpha, else the screen's.
int NewGraphColourBits(int alpha, bool direct3D) {
    if (DrawSettings.newGraph.bitDepth != 0) return DrawSettings.newGraph.bitDepth;
    if (direct3D && alpha) return 32;
    return GetScreenColourBits();
}

// Format desc of a new store, taken from the new-graph settings; mips of -1 means one level.
GraphFormatDesc MakeDesc(int mips, int alpha, int paletted, int special, bool direct3D) {
    GraphFormatDesc d{};
    d.textureBacked = direct3D;
    d.sysMemCopy = DrawSettings.newGraph.sysMemCopy != 0;
    d.specialFormat = static_cast<BYTE>(special);
    d.mipLevels = static_cast<BYTE>(mips == -1 ? 1 : mips);
    // A drawable graph leaves alphaChannel and alphaTest at 0 whatever alpha says.
    if (DrawSettings.newGraph.drawable) {
        d.drawable = 1;
        d.mipLevels = 1;
        d.sysMemCopy = 1;
        d.specialFormat = 0;
    } else {
        d.alphaChannel = alpha != 0;
        d.alphaTest = DrawSettings.newGraph.keyColour != 0;
    }
    // Any depth other than 16 is stored as 32, so a new-graph depth of 24 gives a 32-bit store.
    d.colourBits = static_cast<BYTE>(NewGraphColourBits(alpha, direct3D) == 16 ? 16 : 32);
    if (direct3D) {
        // With a real alpha channel, key-colour alpha testing is not used.
        if (d.alphaChannel) d.alphaTest = 0;
    } else {
        // Software stores are always drawable, single-level, without a system-memory twin or
        // special format; only they can be paletted.
        d.software = 1;
        d.drawable = 1;
        d.sysMemCopy = 0;
        d.specialFormat = 0;
        d.mipLevels = 0;
        d.alphaTest = 0;
        d.paletted = paletted != 0;
    }
    return d;
}

}  // namespace

int PlanTextureTiles(GraphOriginalImage* o) {
    int columns[kMaxTilesPerAxis], rows[kMaxTilesPerAxis];
    // Non-drawable stores always want power-of-two tiles; drawable ones only when the setting
    // demands it.
    const int powerOfTwo = o->desc.drawable ? DrawSettings.newGraph.powerOfTwoDemanded : 1;
    const int across = SplitIntoTextureSizes(o->width, columns, powerOfTwo);
    const int down = SplitIntoTextureSizes(o->height, rows, powerOfTwo);
    // A zero from either axis means that axis needed more than kMaxTilesPerAxis tiles.
    if (across == 0 || down == 0 || across * down > kMaxTextureTiles) return -1;
    TilePlan plan[kMaxTextureTiles];
    int count = 0;
    // Tiles are laid out row by row, each at the running sum of the sizes before it.
    for (int r = 0, y = 0; r < down; y += rows[r++]) {
        for (int c = 0, x = 0; c < across; x += columns[c++]) {
            plan[count++] = {x, y, columns[c], rows[r]};
        }
    }
    // A device that accepts only square textures gets its non-square tiles cut further, which may
    // push past the tile limit.
    if (GetTextureLimits().squareOnly && !SquareTiles(plan, &count)) return -1;
    o->tiles = static_cast<GraphTextureTile*>(
        MemAllocZero(sizeof(GraphTextureTile) * count, __FILE__, __LINE__));
    if (o->tiles == nullptr) return -1;
    o->tileCount = count;
    for (int i = 0; i < count; ++i) {
        GraphTextureTile& t = o->tiles[i];
        t.x = plan[i].x;
        t.y = plan[i].y;
        t.textureWidth = plan[i].width;
        t.textureHeight = plan[i].height;
        // The last tile of a row or column may be larger than what is left of the image: a
        // 300-wide image in one 512 tile uses 300.
        t.usedWidth = std::min(t.textureWidth, o->width - t.x);
        t.usedHeight = std::min(t.textureHeight, o->height - t.y);
    }
    return 0;
}

namespace {

bool MakeSoftImage(GraphOriginalImage* o) {
    if (o->desc.oneChannel) {
        if (SetupMemImg(&o->softImage, o->width, o->height, -1, 0, MemImgFormatChannel8, 0, 0, 0,
                        nullptr) != 0) {
            LogWrite("ブレンド画像用メモリイメージの作成に失敗しました\n");
            return false;
        }
        return true;
    }
    const int format = o->desc.colourBits == 16 ? MemImgFormatRgb565 : MemImgFormatXrgb8888;
    const DWORD key = o->keyColour;
    // A paletted image keeps 0xFFFF as its transparent value; other images get the key colour
    // encoded in the store's own pixel format.
    const DWORD transparent =
        o->desc.paletted
            ? 0xFFFF
            : EncodePixelColour(MemImgPixelFormat(format, o->desc.alphaChannel, 0),
                                (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF, 255);
    if (SetupMemImg(&o->softImage, o->width, o->height, -1, transparent, format, o->desc.paletted,
                    o->desc.alphaChannel, 0, nullptr) != 0) {
        LogWrite("メモリイメージの作成に失敗しました\n");
        return false;
    }
    return true;
}

void FreeOriginalImage(GraphOriginalImage* o) {
    // The store's kind decides what to release; the tile array and the record itself are freed
    // after it.
    if (o->desc.textureBacked) {
        ReleaseOriginalImageTextures(o);
    } else {
        ReleaseMemImg(&o->softImage);
    }
    MemFree(o->tiles);
    MemFree(o);
}

// Draw tile of one texture tile over the graph's rectangle, on one axis: where the piece
// starts in the graph, where it starts in the texture and how long it is.
struct AxisPiece {
    int dest, source, length;
};
// Example: graph at 100 with length 300, tile at 256 using 256, gives dest 156, source 0, length
// 144; tile at 0 using 256 gives dest 0, source 100, length 156, together 300.
AxisPiece CutAxis(int graphPos, int graphLength, int tilePos, int tileUsed) {
    if (tilePos > graphPos) {
        return {tilePos - graphPos, 0,
                tilePos + tileUsed > graphPos + graphLength ? graphPos + graphLength - tilePos
                                                            : tileUsed};
    }
    return {
        0, graphPos - tilePos,
        tilePos + tileUsed > graphPos + graphLength ? graphLength : tilePos + tileUsed - graphPos};
}

bool Overlaps(int aPos, int aLength, int bPos, int bLength) {
    // Half-open ranges compared in 64 bits, so that a position plus a length cannot overflow.
    return int64_t{aPos} < int64_t{bPos} + bLength && int64_t{bPos} < int64_t{aPos} + aLength;
}

void FillDrawTile(GraphDrawTile* d, GraphTextureTile* tile, const GraphRecord& g) {
    const AxisPiece h = CutAxis(g.originalX, g.width, tile->x, tile->usedWidth);
    const AxisPiece v = CutAxis(g.originalY, g.height, tile->y, tile->usedHeight);
    d->destX = h.dest;
    d->destY = v.dest;
    d->sourceX = h.source;
    d->sourceY = v.source;
    d->width = h.length;
    d->height = v.length;
    d->tile = tile;
    const float tw = static_cast<float>(tile->textureWidth);
    const float th = static_cast<float>(tile->textureHeight);
    const float left = static_cast<float>(h.dest), right = static_cast<float>(h.dest + h.length);
    const float top = static_cast<float>(v.dest), bottom = static_cast<float>(v.dest + v.length);
    // Texture coordinates divide by the full texture size, not the used size, so a partly used
    // tile maps to only part of 0..1.
    const float u0 = h.source / tw, u1 = (h.source + h.length) / tw;
    const float v0 = v.source / th, v1 = (v.source + v.length) / th;
    d->corners[kCornerTopLeft] = {left, top, u0, v0};
    d->corners[kCornerTopRight] = {right, top, u1, v0};
    d->corners[kCornerBottomLeft] = {left, bottom, u0, v1};
    d->corners[kCornerBottomRight] = {right, bottom, u1, v1};
    // A corner is marked when it lies on or above the line from (0, height) to (width, 0), that is
    // in the top-left half of the graph.
    const double ratio = static_cast<double>(g.height) / g.width;
    for (int c = 0; c < 4; ++c) {
        const GraphTileCorner& k = d->corners[c];
        d->onUpperDiagonal[c] = k.y <= g.height - k.x * ratio ? 1 : 0;
    }
}

}  // namespace

const TextureLimits& GetTextureLimits() {
    return gTextureLimits;
}

void SetTextureLimits(const TextureLimits& limits) {
    gTextureLimits = limits;
    // A limit of zero or less falls back to 256.
    if (gTextureLimits.maxSize <= 0) gTextureLimits.maxSize = 256;
}

// The order of the checks sets the precedence: software, then special format, then drawable, then
// alpha channel, then alpha test; wide adds 1 for 32-bit.
int GetPixelFormatIndex(const GraphFormatDesc* d) {
    const int wide = d->colourBits != 16 ? 1 : 0;
    if (d->software) return (wide ? 20 : 18) + (d->alphaChannel ? 1 : 0);
    if (d->specialFormat >= 1 && d->specialFormat <= 5) return 5 + d->specialFormat;
    if (d->specialFormat == 6 || d->specialFormat == 7) return 8 + d->specialFormat;
    if (d->drawable) return d->alphaChannel || d->alphaTest ? 13 : 11 + wide;
    if (d->alphaChannel) return 2 + wide;
    if (d->alphaTest) return 4 + wide;
    return wide;
}

int SplitIntoTextureSizes(int n, int* sizes, int powerOfTwo) {
    const TextureLimits& limits = GetTextureLimits();
    const int m = limits.maxSize;
    int local[kMaxTilesPerAxis];
    // With a null sizes the sizes go to a local scratch array and only the count is wanted.
    int* out = sizes != nullptr ? sizes : local;
    if (n <= 0) return 0;
    // Without a power-of-two demand, on a device that accepts other sizes, a length that fits gets
    // one tile of exactly its size.
    if (powerOfTwo == 0 && (!limits.powerOfTwo || limits.nonPowerOfTwoConditional) && n <= m) {
        out[0] = n;
        return 1;
    }
    // Lengths up to 8 take one tile of 8, the smallest size.
    if (n <= 8) {
        out[0] = 8;
        return 1;
    }
    int e = m;
    while (e > 8 && e > n)
        e /= 2;
    int screenWidth = 0;
    GetScreenSizeOrDefault(&screenWidth, nullptr);
    // Example: n 300 with limit 2048 and powers of two demanded halves e to 256, and 512 fits, so
    // one tile of 512 is used.
    const bool oneTile = 2 * e <= m && (powerOfTwo != 0 || n < screenWidth);
    if (oneTile) {
        out[0] = e < n ? 2 * e : e;
        return 1;
    }
    int count = 0;
    for (;;) {
        // Running out of slots returns 0, which callers treat as too many tiles.
        if (count == kMaxTilesPerAxis) return 0;
        out[count++] = e;
        n -= e;
        if (n <= 0) break;
        // When what is left is more than three quarters of the current tile, the last tile is
        // doubled instead. Example: limit 1024, n 1500 with no power-of-two demand and a screen
        // width of 1280 gives 1024, then 256 with 220 left, then 512.
        if (n > 3 * e / 4 && e < m) {
            out[count - 1] = 2 * e;
            break;
        }
        while (e > n && e > 8)
            e /= 2;
    }
    // Two equal trailing tiles become one tile of twice the size when that still fits the limit.
    if (count >= 2 && out[count - 1] == out[count - 2] && 2 * out[count - 1] <= m) {
        out[count - 2] *= 2;
        --count;
    }
    return count;
}

int MakeGraphOriginalImage(int mips, int handle, int width, int height, int alpha, int paletted,
                           int specialFormat) {
    // The handle is checked before anything is allocated or destroyed.
    if (GraphHandleToRecord(handle) == nullptr) return -1;
    const bool direct3D = IsHardwareMode() != 0;
    // Rejected sizes also destroy the graph, so every -1 from here leaves no graph behind.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        // Sizes no pixel store can hold; the store would otherwise be made empty.
        DestroyGraph(handle);
        return -1;
    }
    auto* o = static_cast<GraphOriginalImage*>(
        MemAllocZero(sizeof(GraphOriginalImage), __FILE__, __LINE__));
    if (o == nullptr) {
        LogWrite("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
        DestroyGraph(handle);
        return -1;
    }
    o->desc = MakeDesc(mips, alpha, paletted, specialFormat, direct3D);
    o->keyColour = DrawSettings.transparentKeyColour;
    o->width = width;
    o->height = height;
    // One reference for the graph that makes it; ReleaseGraphPixels gives it back.
    o->referenceCount = 1;
    o->textureFormatIndex = GetPixelFormatIndex(&o->desc);
    // The record is pointed at the whole store before the tiles are built, because
    // BuildGraphDrawTiles reads originalX/Y, width and height through the handle.
    GraphRecord* record = GraphHandleToRecord(handle);
    record->original = o;
    record->originalX = record->originalY = 0;
    record->width = width;
    record->height = height;

    bool made;
    if (direct3D) {
        o->mipLevels = o->desc.mipLevels;
        // Device objects are made only after the tile plan has succeeded.
        made = PlanTextureTiles(o) == 0 && CreateOriginalTextures(o) == 0;
    } else {
        made = MakeSoftImage(o);
    }
    if (!made || BuildGraphDrawTiles(handle) != 0) {
        DestroyGraph(handle);
        return -1;
    }
    return 0;
}

int MoveOriginalToSoftware(GraphOriginalImage* o) {
    if (!o->desc.textureBacked) return 0;
    ReleaseOriginalImageTextures(o);
    MemFree(o->tiles);
    o->tiles = nullptr;
    o->tileCount = 0;
    o->mipLevels = 0;
    // What a software store of the same kind is made with; the depth is the screen's, which
    // every software draw handles.
    GraphFormatDesc d{};
    // Only the alpha channel is carried over; paletted and one-channel flags are dropped, so
    // MakeSoftImage takes its colour path with the stored key colour.
    d.alphaChannel = o->desc.alphaChannel;
    d.software = 1;
    d.drawable = 1;
    d.colourBits = static_cast<BYTE>(GetScreenColourBits() == 16 ? 16 : 32);
    o->desc = d;
    o->textureFormatIndex = GetPixelFormatIndex(&o->desc);
    // The soft image is zeroed before MakeSoftImage sets it up.
    o->softImage = MEMIMG{};
    return MakeSoftImage(o) ? 0 : -1;
}

int BuildGraphDrawTiles(int handle) {
    GraphRecord* g = GraphHandleToRecord(handle);
    if (g == nullptr || g->original == nullptr) return -1;
    GraphOriginalImage* o = g->original;
    if (!o->desc.textureBacked) {
        // Draw tiles are left only by a store that was texture-backed until a moment ago.
        MemFree(g->drawTiles);
        g->drawTiles = nullptr;
        g->tileCount = 0;
        // The record's own view is let go first: making a view overwrites the record.
        ReleaseMemImg(&g->softImage);
        MakeSubMemImg(&g->softImage, &o->softImage, g->originalX, g->originalY, g->width,
                      g->height);
        return 0;
    }
    // Indices of the original's tiles that the graph's rectangle touches; PlanTextureTiles keeps
    // tileCount within kMaxTextureTiles.
    int marked[kMaxTextureTiles];
    int count = 0;
    for (int i = 0; i < o->tileCount; ++i) {
        const GraphTextureTile& t = o->tiles[i];
        if (Overlaps(t.x, t.usedWidth, g->originalX, g->width) &&
            Overlaps(t.y, t.usedHeight, g->originalY, g->height))
            marked[count++] = i;
    }
    MemFree(g->drawTiles);
    g->drawTiles = nullptr;
    g->tileCount = 0;
    // A rectangle that touches no tile is a failure, with the old draw tiles already freed and
    // tileCount 0.
    if (count == 0) {
        LogWrite("テクスチャ描画情報の作成に失敗しました\n");
        return -1;
    }
    g->drawTiles = static_cast<GraphDrawTile*>(
        MemAllocZero(sizeof(GraphDrawTile) * count, __FILE__, __LINE__));
    if (g->drawTiles == nullptr) {
        LogWrite("画像描画情報格納用メモリの確保に失敗しました\n");
        return -1;
    }
    g->tileCount = count;
    // Draw tiles keep pointers into o->tiles, so they must be rebuilt whenever that array is freed
    // or replaced.
    for (int i = 0; i < count; ++i)
        FillDrawTile(&g->drawTiles[i], &o->tiles[marked[i]], *g);
    return 0;
}

void ReleaseGraphPixels(GraphRecord* record) {
    ReleaseMemImg(&record->softImage);
    MemFree(record->drawTiles);
    record->drawTiles = nullptr;
    record->tileCount = 0;
    GraphOriginalImage* o = record->original;
    record->original = nullptr;
    // The original is freed only with its last reference; other graphs sharing it keep it alive.
    if (o != nullptr && --o->referenceCount <= 0) FreeOriginalImage(o);
}

int TransferImageToGraphTextures(int handle, const BaseImage* image, const BaseImage* alphaImage,
                                 const RECT* sourceRect, int destX, int destY, int keyToAlpha,
                                 int coordinateMode) {
    if (!IsGraphicsStarted() || image == nullptr) return -1;
    GraphRecord* g = GraphHandleToRecord(handle);
    if (g == nullptr || g->original == nullptr) return -1;
    FlushVertexBatch();
    const RECT whole{0, 0, image->width, image->height};
    const RECT source = sourceRect != nullptr ? *sourceRect : whole;
    // Widths in 64 bits, so that extreme rectangle edges cannot overflow.
    const int64_t width = int64_t{source.right} - source.left;
    const int64_t height = int64_t{source.bottom} - source.top;
    // An empty source is a success that copies nothing, while a destination clipped away below
    // returns -1.
    if (width <= 0 || height <= 0) return 0;
    if (g->original->desc.textureBacked)
        return UploadImageToTextures(g, image, alphaImage, source, destX, destY, keyToAlpha,
                                     coordinateMode);

    GraphOriginalImage* o = g->original;
    // Clip to the original image (mode 1) or to the graph (mode 0, placed in the original).
    int64_t limitW = o->width, limitH = o->height;
    int64_t x = destX, y = destY;
    if (coordinateMode == 0) {
        limitW = g->width;
        limitH = g->height;
    }
    // Only the right and bottom are clipped; a negative destination fails. Example: mode 0, a
    // 100-wide graph at originalX 64, destX 10 and a source 200 wide give w 90 and x 74 in the
    // original.
    const int64_t w = std::min<int64_t>(width, limitW - x);
    const int64_t h = std::min<int64_t>(height, limitH - y);
    if (w <= 0 || h <= 0 || x < 0 || y < 0) return -1;
    if (coordinateMode == 0) {
        x += g->originalX;
        y += g->originalY;
    }
    ImportBaseImageIntoMemImg(image, alphaImage, &o->softImage, source.left, source.top,
                              static_cast<int>(w), static_cast<int>(h), static_cast<int>(x),
                              static_cast<int>(y), keyToAlpha);
    // A paletted store taking an 8-bit image needs its transparent value as a palette index rather
    // than a colour.
    if (o->desc.paletted && image->format.bytesPerPixel == 1) {
        // The key colour becomes the first palette entry that holds it.
        const DWORD key = o->keyColour;
        const bool narrow = image->format.bitsPerPixel <= 16 && image->format.redWidth <= 5;
        // A 16-bit source format with a red field of at most 5 bits compares only the low 16 bits
        // of entries and key.
        const DWORD mask = narrow ? 0xFFFF : 0xFFFFFF;
        const DWORD wanted = EncodePixelColour(&image->format, (key >> 16) & 0xFF,
                                               (key >> 8) & 0xFF, key & 0xFF, 0) &
                             mask;
        // When no entry matches the key, index 0 is used.
        DWORD index = 0;
        for (int i = 0; i < 256; ++i) {
            const uint8_t* p = image->format.palette[i];
            const DWORD entry = (DWORD{p[2]} << 16 | DWORD{p[1]} << 8 | p[0]) & mask;
            if (entry == wanted) {
                index = static_cast<DWORD>(i);
                break;
            }
        }
        o->softImage.base->transparentColour = index;
    }
    return 0;
}

int TransferImageToGraph(const BaseImage* image, const BaseImage* alphaImage, int x, int y,
                         int handle) {
    if (!IsGraphicsStarted()) return -1;
    GraphRecord* g = GraphHandleToRecord(handle);
    if (g == nullptr || image == nullptr) return -1;
    // The restore position is recorded before the upload, so it holds even when the upload fails.
    g->restoreX = x;
    g->restoreY = y;
    // Edges are summed in 64 bits before being narrowed to LONG.
    const RECT source{x, y, static_cast<LONG>(int64_t{x} + g->width),
                      static_cast<LONG>(int64_t{y} + g->height)};
    return TransferImageToGraphTextures(handle, image, alphaImage, &source, 0, 0,
                                        !DrawSettings.newGraph.keyToAlphaSuspended, 0);
}

int TransferImageRectToGraph(const BaseImage* image, const BaseImage* alphaImage,
                             const RECT* sourceRect, int destX, int destY, int handle) {
    if (!IsGraphicsStarted()) return -1;
    GraphRecord* g = GraphHandleToRecord(handle);
    if (g == nullptr || image == nullptr) return -1;
    // The restore origin is the image point that lands on the graph's (0,0); with a null source
    // rectangle it is (0,0).
    g->restoreX = sourceRect != nullptr ? sourceRect->left - destX : 0;
    g->restoreY = sourceRect != nullptr ? sourceRect->top - destY : 0;
    return TransferImageToGraphTextures(handle, image, alphaImage, sourceRect, destX, destY,
                                        !DrawSettings.newGraph.keyToAlphaSuspended, 0);
}
