// The Direct3D side of graph pixel stores: the textures of the tiles, uploads into them with
// the edge texels repeated, and colour fills of drawable graphs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/core/log.h"
#include "engine/graphics/draw_device.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/images/base_image.h"
#include "engine/images/convert.h"
#include "platform/d3d9/d3d9.h"

namespace {

// Releases the object when it is set and always clears the pointer, so a second call on the same
// field releases nothing.
template <class T>
void ReleaseObject(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// Zeroes every mip level of a texture.
bool ClearTexture(IDirect3DTexture9* texture, int levels, int height) {
    for (int level = 0; level < levels; ++level) {
        D3DLOCKED_RECT locked{};
        // A failed lock stops at that level: earlier levels stay zeroed, and the caller counts the
        // whole tile as failed.
        if (texture->LockRect(UINT(level), &locked, nullptr, 0) != D3D_OK) return false;
        // Each level halves the row count, with a floor of 1; height 100 with 3 levels clears 100,
        // 50 and 25 rows.
        const int rows = std::max(1, height >> level);
        // Pitch is the padded row length, so pitch times rows also zeroes the padding of the
        // level.
        std::memset(locked.pBits, 0, size_t(locked.Pitch) * size_t(rows));
        texture->UnlockRect(UINT(level));
    }
    return true;
}

// Makes only the objects of one tile that are still null (texture, system-memory copy, level-0
// surface) and then zeroes the tile, so it can be called again on a tile that is partly made. It
// returns false at the first failing step.
bool MakeTileObjects(IDirect3DDevice9* device, GraphOriginalImage* o, GraphTextureTile* t,
                     D3DFORMAT format) {
    const GraphFormatDesc& d = o->desc;
    const UINT levels = UINT(std::max(1, o->mipLevels));
    if (t->texture == nullptr) {
        // Drawable and copy-backed tiles go in the default pool, which a lost device discards; the
        // others go in the managed pool, which the runtime keeps.
        const D3DPOOL pool = d.drawable || d.sysMemCopy ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        if (device->CreateTexture(UINT(t->textureWidth), UINT(t->textureHeight), levels,
                                  d.drawable ? D3DUSAGE_RENDERTARGET : 0, format, pool, &t->texture,
                                  nullptr) != D3D_OK) {
            LogWrite("書き込み専用テクスチャの作成に失敗しました\n");
            return false;
        }
    }
    // Only non-drawable tiles with the copy flag get a dynamic system-memory texture; uploads lock
    // it and then UpdateTexture moves it into the default-pool texture.
    if (!d.drawable && d.sysMemCopy && t->sysMemTexture == nullptr) {
        if (device->CreateTexture(UINT(t->textureWidth), UINT(t->textureHeight), levels,
                                  D3DUSAGE_DYNAMIC, format, D3DPOOL_SYSTEMMEM, &t->sysMemTexture,
                                  nullptr) != D3D_OK) {
            LogWrite("メモリテクスチャの作成に失敗しました\n");
            // The main texture goes too, so the tile holds neither texture and a later call makes
            // both again.
            ReleaseObject(t->texture);
            return false;
        }
    }
    // The level-0 surface is the target of ColorFill and UpdateSurface;
    // ReleaseOriginalImageTextures releases it with the rest.
    if (t->surface == nullptr && t->texture->GetSurfaceLevel(0, &t->surface) != D3D_OK) {
        LogWrite("テクスチャのサーフェスアドレスの取得に失敗しました\n");
        return false;
    }
    // Render targets cannot be locked, so drawable tiles are zeroed by ColorFill instead of
    // ClearTexture.
    if (d.drawable) return device->ColorFill(t->surface, nullptr, 0) == D3D_OK;
    // For special formats 1 to 5 the clear is skipped and the call succeeds.
    if (d.specialFormat >= 1 && d.specialFormat <= 5) return true;
    // With a system-memory copy, the copy is zeroed and UpdateTexture carries it to the device
    // texture.
    IDirect3DTexture9* cleared = t->sysMemTexture != nullptr ? t->sysMemTexture : t->texture;
    if (!ClearTexture(cleared, int(levels), t->textureHeight)) return false;
    if (t->sysMemTexture != nullptr) device->UpdateTexture(t->sysMemTexture, t->texture);
    return true;
}

// Copies the source rectangle into one tile at (tx, ty) inside it, then repeats the last
// column and row into the texel beyond the used part, so filtering at the edge sees the
// tile's own texels.
int UploadTile(GraphTextureTile* t, const PixelFormat* format, const BaseImage* image,
               const BaseImage* alpha, const RECT& source, int tx, int ty, int keyToAlpha,
               uint32_t key) {
    // Writes go to the system-memory copy when there is one; the caller then pushes it into the
    // device texture.
    IDirect3DTexture9* target = t->sysMemTexture != nullptr ? t->sysMemTexture : t->texture;
    const int w = source.right - source.left, h = source.bottom - source.top;
    // The extra column is added only when the tile has room past usedWidth and this piece ends
    // exactly at usedWidth. For example, with a tile 256 wide, 200 used, and a piece at tx 150 of
    // width 50, the lock covers columns 150 to 200.
    const bool extraColumn = t->usedWidth < t->textureWidth && tx + w == t->usedWidth;
    const bool extraRow = t->usedHeight < t->textureHeight && ty + h == t->usedHeight;
    const RECT locked{tx, ty, tx + w + (extraColumn ? 1 : 0), ty + h + (extraRow ? 1 : 0)};
    D3DLOCKED_RECT bits{};
    if (target->LockRect(0, &bits, &locked, 0) != D3D_OK) {
        LogWrite("テクスチャのロックに失敗しました\n");
        return -1;
    }
    auto* base = static_cast<uint8_t*>(bits.pBits);
    // The locked area starts at (tx, ty), so the conversion writes from its top-left, turning the
    // source format into the texture format.
    ConvertPixelFormatBlt(base, bits.Pitch, format, image->pixels, image->pitch, &image->format,
                          alpha ? alpha->pixels : nullptr, alpha ? alpha->pitch : 0,
                          alpha ? &alpha->format : nullptr, 0, 0, &source, 0, keyToAlpha, key, 0, 0,
                          0, 0, 0);
    const int bytes = format->bytesPerPixel;
    if (extraColumn)
        for (int y = 0; y < h; ++y) {
            uint8_t* row = base + size_t(y) * bits.Pitch;
            // Within each row, texel w-1 is copied into texel w, the column added by the widened
            // lock.
            std::memcpy(row + size_t(w) * bytes, row + size_t(w - 1) * bytes, size_t(bytes));
        }
    if (extraRow) {
        // The copied row includes the extra column when there is one, so the corner texel past
        // both edges is filled too.
        const size_t rowBytes = size_t(w + (extraColumn ? 1 : 0)) * bytes;
        std::memcpy(base + size_t(h) * bits.Pitch, base + size_t(h - 1) * bits.Pitch, rowBytes);
    }
    target->UnlockRect(0);
    return 0;
}

// A drawable graph's textures are render targets, which do not lock: the rectangle is
// converted into a system-memory surface and copied from there into every tile it overlaps.
// (x, y, w, h): the destination in the original image; source: the image's rectangle.
int UploadToDrawableTiles(IDirect3DDevice9* device, GraphOriginalImage* o, D3DFORMAT textureFormat,
                          const PixelFormat* format, const BaseImage* image, const BaseImage* alpha,
                          const RECT& source, int64_t x, int64_t y, int64_t w, int64_t h,
                          int keyToAlpha, uint32_t key) {
    // The staging surface is exactly w by h in the texture's device format; a failed lock releases
    // it before returning.
    IDirect3DSurface9* staging = nullptr;
    D3DLOCKED_RECT bits{};
    if (device->CreateOffscreenPlainSurface(UINT(w), UINT(h), textureFormat, D3DPOOL_SYSTEMMEM,
                                            &staging, nullptr) != D3D_OK ||
        staging->LockRect(&bits, nullptr, 0) != D3D_OK) {
        ReleaseObject(staging);
        LogWrite("画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
        return -1;
    }
    // The part read from the image has the already clipped size w by h and starts at the caller's
    // source corner.
    const RECT part{source.left, source.top, LONG(source.left + w), LONG(source.top + h)};
    ConvertPixelFormatBlt(static_cast<uint8_t*>(bits.pBits), bits.Pitch, format, image->pixels,
                          image->pitch, &image->format, alpha ? alpha->pixels : nullptr,
                          alpha ? alpha->pitch : 0, alpha ? &alpha->format : nullptr, 0, 0, &part,
                          0, keyToAlpha, key, 0, 0, 0, 0, 0);
    staging->UnlockRect();
    int result = 0;
    // The loop stops at the first failed copy; the staging surface is released whatever the
    // result.
    for (int i = 0; i < o->tileCount && result == 0; ++i) {
        GraphTextureTile* t = &o->tiles[i];
        // This is the overlap of the destination with the tile's used area, in original-image
        // coordinates. For example, x 300, w 100 and a tile at x 256 with 256 used give left 300
        // and right 400.
        const int64_t left = std::max<int64_t>(x, t->x), top = std::max<int64_t>(y, t->y);
        const int64_t right = std::min<int64_t>(x + w, int64_t{t->x} + t->usedWidth);
        const int64_t bottom = std::min<int64_t>(y + h, int64_t{t->y} + t->usedHeight);
        if (left >= right || top >= bottom) continue;
        // from is measured from the staging surface's corner (x, y) and to from the tile's corner;
        // the example above gives from.left 0 and to.x 44.
        const RECT from{LONG(left - x), LONG(top - y), LONG(right - x), LONG(bottom - y)};
        const POINT to{LONG(left - t->x), LONG(top - t->y)};
        if (device->UpdateSurface(staging, &from, t->surface, &to) != D3D_OK) {
            LogWrite("描画可能テクスチャへの画像の転送に失敗しました\n");
            result = -1;
        }
    }
    staging->Release();
    return result;
}

}  // namespace

// Maps a device format code to a PixelFormat built from the table's bit count and channel masks.
// Formats not in the table, including the DXT and float formats, give null. The records are built
// once and live for the whole program, so the returned pointers never go stale.
const PixelFormat* PixelFormatForDeviceFormat(unsigned int format) {
    struct Entry {
        D3DFORMAT format;
        int bits;
        uint32_t r, g, b, a;
    };
    static const Entry kEntries[] = {
        {D3DFMT_R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {D3DFMT_R5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0},
        {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0},
        {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
        {D3DFMT_A4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
        {D3DFMT_R3G3B2, 8, 0xE0, 0x1C, 0x03, 0},
        {D3DFMT_A8R3G3B2, 16, 0xE0, 0x1C, 0x03, 0xFF00},
        {D3DFMT_X4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0},
        {D3DFMT_A2B10G10R10, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
        {D3DFMT_A8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
        {D3DFMT_X8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    };
    // Built once, before any caller sees it, whichever thread asks first.
    static const std::array<PixelFormat, std::size(kEntries)> records = [] {
        std::array<PixelFormat, std::size(kEntries)> built{};
        for (size_t i = 0; i < std::size(kEntries); ++i) {
            const Entry& e = kEntries[i];
            SetPixelFormatFromMasks(&built[i], e.bits, e.r, e.g, e.b, e.a);
        }
        return built;
    }();
    // This is a linear search; entry i of kEntries pairs with record i.
    for (size_t i = 0; i < std::size(kEntries); ++i)
        if (unsigned(kEntries[i].format) == format) return &records[i];
    return nullptr;
}

// Builds a format description from the four flags, lets GetPixelFormatIndex pick an index, and
// maps it through kIndexFormats. Indices that land on DXT or float formats give null from
// PixelFormatForDeviceFormat.
const PixelFormat* PickTexturePixelFormat(int alphaChannel, int alphaTest, int wide, int drawable) {
    // The device format each texture-format index stands for.
    static const D3DFORMAT kIndexFormats[] = {
        D3DFMT_R5G6B5,   D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4,      D3DFMT_A8R8G8B8,
        D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_DXT1,          D3DFMT_DXT2,
        D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5,          D3DFMT_R5G6B5,
        D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F,
    };
    GraphFormatDesc desc{};
    desc.textureBacked = 1;
    desc.alphaChannel = alphaChannel ? 1 : 0;
    desc.alphaTest = alphaTest ? 1 : 0;
    desc.colourBits = wide ? 32 : 16;
    desc.drawable = drawable ? 1 : 0;
    return PixelFormatForDeviceFormat(kIndexFormats[GetPixelFormatIndex(&desc)]);
}

// Makes the objects of every tile of an original image on the current device. It returns 0 without
// doing anything for images that are not textureBacked. It returns -1 when there is no device, no
// device format for the index, or a tile fails; tiles made before the failing one keep their
// objects until ReleaseOriginalImageTextures.
int CreateOriginalTextures(GraphOriginalImage* o) {
    IDirect3DDevice9* device = GetDrawDevice();
    if (device == nullptr) return -1;
    if (!o->desc.textureBacked) return 0;
    const auto format = static_cast<D3DFORMAT>(GetTextureFormatOf(o->textureFormatIndex));
    if (format == D3DFMT_UNKNOWN) {
        LogWrite("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    for (int i = 0; i < o->tileCount; ++i)
        if (!MakeTileObjects(device, o, &o->tiles[i], format)) return -1;
    return 0;
}

// Every field is released and nulled, so a later CreateOriginalTextures rebuilds all of each tile.
int ReleaseOriginalImageTextures(GraphOriginalImage* o) {
    for (int i = 0; i < o->tileCount; ++i) {
        GraphTextureTile& t = o->tiles[i];
        ReleaseObject(t.surface);
        ReleaseObject(t.multiSampleSurface);
        ReleaseObject(t.depthSurface);
        ReleaseObject(t.texture);
        ReleaseObject(t.sysMemTexture);
    }
    return 0;
}

// Copies a rectangle of image, with an optional separate alpha image, into the graph's tiles at
// (destX, destY). Mode 0 measures the destination in the graph, clipped to the graph's size and
// then shifted by its offset in the original image; any other mode uses original-image
// coordinates. It returns -1 when there is no device, no uploadable format, or the rectangle does
// not fit.
int UploadImageToTextures(GraphRecord* g, const BaseImage* image, const BaseImage* alpha,
                          const RECT& source, int destX, int destY, int keyToAlpha,
                          int coordinateMode) {
    IDirect3DDevice9* device = GetDrawDevice();
    if (device == nullptr) return -1;
    GraphOriginalImage* o = g->original;
    const PixelFormat* format =
        PixelFormatForDeviceFormat(GetTextureFormatOf(o->textureFormatIndex));
    if (format == nullptr) return -1;  // block-compressed and float textures take no upload
    // The destination rectangle in the original image, cut to the graph (mode 0) or the image.
    int64_t x = destX, y = destY;
    int64_t limitW = o->width, limitH = o->height;
    if (coordinateMode == 0) {
        limitW = g->width;
        limitH = g->height;
    }
    // Width and height are cut to what fits right of and below the destination; a source 100 wide
    // at x 60 in a 128-wide graph gives w 68.
    const int64_t w = std::min<int64_t>(int64_t{source.right} - source.left, limitW - x);
    const int64_t h = std::min<int64_t>(int64_t{source.bottom} - source.top, limitH - y);
    // A negative origin, or nothing left to copy, is rejected rather than clipped.
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return -1;
    // The shift comes after clipping; with originalX 32, destX 10 becomes 42 in the original
    // image.
    if (coordinateMode == 0) {
        x += g->originalX;
        y += g->originalY;
    }
    // The source must hold the rectangle: never read outside the image.
    if (source.left < 0 || source.top < 0 || source.left + w > image->width ||
        source.top + h > image->height ||
        (alpha != nullptr && (alpha->width < image->width || alpha->height < image->height)))
        return -1;
    // The key colour is turned into alpha only when the texture has alpha bits and no separate
    // alpha image supplies them.
    const bool convertKey = keyToAlpha && format->alphaWidth != 0 && alpha == nullptr;
    const DWORD k = o->keyColour;
    // keyColour holds red, green and blue in bits 16, 8 and 0; it is encoded in the image's format
    // with the alpha bits cleared.
    const uint32_t key = EncodePixelColour(&image->format, int(k >> 16 & 0xFF), int(k >> 8 & 0xFF),
                                           int(k & 0xFF), 0) &
                         ~image->format.alphaMask;
    // Drawable graphs take the staging-surface path, since their tiles cannot be locked.
    if (o->desc.drawable)
        return UploadToDrawableTiles(
            device, o, static_cast<D3DFORMAT>(GetTextureFormatOf(o->textureFormatIndex)), format,
            image, alpha, source, x, y, w, h, convertKey ? 1 : 0, key);
    for (int i = 0; i < o->tileCount; ++i) {
        GraphTextureTile* t = &o->tiles[i];
        const int64_t left = std::max<int64_t>(x, t->x), top = std::max<int64_t>(y, t->y);
        const int64_t right = std::min<int64_t>(x + w, int64_t{t->x} + t->usedWidth);
        const int64_t bottom = std::min<int64_t>(y + h, int64_t{t->y} + t->usedHeight);
        if (left >= right || top >= bottom) continue;
        const RECT part{LONG(source.left + (left - x)), LONG(source.top + (top - y)),
                        LONG(source.left + (right - x)), LONG(source.top + (bottom - y))};
        // part is the source piece for this tile, written at (left - t->x, top - t->y) inside it.
        // A failing tile ends the upload, and tiles before it have already been written.
        if (UploadTile(t, format, image, alpha, part, int(left - t->x), int(top - t->y),
                       convertKey ? 1 : 0, key) != 0)
            return -1;
        if (t->sysMemTexture != nullptr) device->UpdateTexture(t->sysMemTexture, t->texture);
    }
    return 0;
}

// Fills the graph's part of each of its draw tiles with one ARGB colour. Graphs that are not
// drawable, or that have no tiles, are left unchanged and give 0. Channels are shifted without
// masking, so a value above 255 spills into the next channel; ColorFill results are not checked.
int FillDeviceGraph(GraphRecord* g, int red, int green, int blue, int alpha) {
    IDirect3DDevice9* device = GetDrawDevice();
    if (device == nullptr) return -1;
    if (!g->original->desc.drawable || g->tileCount == 0) return 0;
    // Draws still pending for this graph land before the fill, not over it.
    FlushVertexBatch();
    EndDeviceScene();
    const D3DCOLOR colour =
        D3DCOLOR(alpha) << 24 | D3DCOLOR(red) << 16 | D3DCOLOR(green) << 8 | D3DCOLOR(blue);
    for (int i = 0; i < g->tileCount; ++i) {
        const GraphDrawTile& d = g->drawTiles[i];
        // Only the draw tile's own sourceX..sourceX+width area is filled, not the whole texture
        // tile it shares.
        const RECT r{d.sourceX, d.sourceY, d.sourceX + d.width, d.sourceY + d.height};
        device->ColorFill(d.tile->surface, &r, colour);
    }
    return 0;
}
