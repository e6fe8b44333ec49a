#include "engine/fonts/font_handle.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/window.h"
#include "engine/fonts/glyph_cache.h"
#include "engine/fonts/text_draw.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/screen_mode.h"
#include "platform/gdi/font.h"

namespace {

// The face used when none is named.
const char* const kFixedFace = "ＭＳ ゴシック";

struct DefaultFontSettings {
    char face[128];
    int size;
    int thickness;
    int typeFlags;
    CharsetIndex charset;
    int edgeSize;
    int italic;
    int extraSpacing;
};

// Earlier default fonts kept, outside the table, for a change back to their settings: the
// game switches the default size every frame it shows an item window, and making a font
// (its GDI font, metrics and caches) costs milliseconds. A kept font has no slot, no check
// number and no handle; it is given new ones when it becomes the default font again.
constexpr int kSpareDefaultFonts = 4;

// The font table and the default font; StartFontSystem clears it.
struct FontSystemState {
    FontRecord* table[kFontSlots];
    int checkCounter;
    int defaultHandle;
    DefaultFontSettings defaults;
    FontRecord* spareDefaults[kSpareDefaultFonts];  // oldest first, null past the last
};
FontSystemState gFonts;

int SlotOf(int handle) {
    return handle & 0xFFFF;
}

DWORD GdiCharsetOf(CharsetIndex charset) {
    switch (charset) {
        case CharsetShiftJis:
            return SHIFTJIS_CHARSET;
        case CharsetHangul:
            return HANGUL_CHARSET;
        case CharsetBig5:
            return CHINESEBIG5_CHARSET;
        case CharsetGb2312:
            return GB2312_CHARSET;
        default:
            return DEFAULT_CHARSET;
    }
}

HFONT MakeGdiFont(const char* face, int height, int weight, DWORD charset, int italic) {
    return CreateFontA(height, 0, 0, 0, weight, italic != 0, FALSE, FALSE, charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                       FIXED_PITCH | FF_DONTCARE, face);
}

// The GDI font of the record at the requested height, by the three tries of a named face or
// of the fixed face. Null (logged) when every try fails.
HFONT TryGdiFonts(const FontRecord& f, int height) {
    const int weight = f.thickness * 100;
    const DWORD charset = GdiCharsetOf(f.charset);
    HFONT font = nullptr;
    if (f.faceName[0] != '\0') {
        font = MakeGdiFont(f.faceName, height, weight, charset, f.italic);
        if (!font) font = MakeGdiFont(f.faceName, height, weight, DEFAULT_CHARSET, f.italic);
        if (!font) font = MakeGdiFont(f.faceName, height, weight, SHIFTJIS_CHARSET, f.italic);
        if (!font) LogWrite("指定のフォントの作成に失敗しました\n");
    } else {
        font = MakeGdiFont(kFixedFace, height, weight, charset, f.italic);
        if (!font) font = MakeGdiFont(kFixedFace, height, weight, DEFAULT_CHARSET, 0);
        if (!font) font = MakeGdiFont(nullptr, height, weight, DEFAULT_CHARSET, 0);
        if (!font) LogWrite("フォントの作成に失敗しました\n");
    }
    return font;
}

// The height that makes the characters without their leading `size` pixels tall, or
// `size` itself when the metrics have no leading or are unusable (a height of 0 or less,
// or a leading that fills the whole height).
int CorrectedHeight(int size, const TEXTMETRICA& tm) {
    const int leading = tm.tmInternalLeading + tm.tmExternalLeading;
    if (leading <= 0 || tm.tmHeight <= 0 || leading >= tm.tmHeight) return size;
    const double corrected = size / (1.0 - double(leading) / double(tm.tmHeight));
    return static_cast<int>(corrected);
}

// Larger cells (sizes in the hundreds of pixels) would make caches of gigabytes.
constexpr int kMaxCellSize = 1024;

int RoundUp(int value, int multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// The 16-bit texture format of a cache image: an alpha channel for anti-aliased fonts, one
// alpha bit (for the alpha test) otherwise.
void PickCacheImageFormat(int antiAliased, PixelFormat* format) {
    *format = *PickTexturePixelFormat(antiAliased, !antiAliased, 0, 0);
}

// Texture cache geometry and its graph; -1 when the graph cannot be made.
int SetUpTextureCache(FontRecord& f, int handle) {
    f.cacheWidth = f.cacheHeight = 512;
    int cells = (f.cacheWidth / f.cellSize) * (f.cacheHeight / f.cellSize);
    while (cells < 10) {
        if (f.cacheWidth <= f.cacheHeight)
            f.cacheWidth *= 2;
        else
            f.cacheHeight *= 2;
        cells = (f.cacheWidth / f.cellSize) * (f.cacheHeight / f.cellSize);
    }
    f.cellCount = cells < kMaxGlyphCellCount ? cells : kMaxGlyphCellCount;
    f.cellsPerColumn = f.cacheHeight / f.cellSize;
    f.needsSetup = 1;
    return SetupFontCacheTexture(handle);
}

int MakeCacheImage(FontRecord& f) {
    BaseImage& image = f.cacheImage;
    PickCacheImageFormat(f.typeFlags & kFontAntiAliased, &image.format);
    image.width = (f.typeFlags & kFontEdged) ? f.cacheWidth * 2 : f.cacheWidth;
    image.height = f.cacheHeight;
    image.pitch = image.width * image.format.bytesPerPixel;
    image.mipCount = 1;
    image.pixels =
        static_cast<uint8_t*>(MemAllocZero(size_t(image.pitch) * image.height, __FILE__, __LINE__));
    if (image.pixels == nullptr) {
        LogWrite("文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
        return -1;
    }
    return 0;
}

int MakeMemoryCache(FontRecord& f) {
    f.memoryBitsPerPixel = f.typeFlags == 0 ? 1 : 8;
    int cells = 327680 / (f.cellSize * f.cellSize);
    if (cells < 20) cells = 20;
    if (cells > kMaxGlyphCellCount) cells = kMaxGlyphCellCount;
    f.cacheWidth = f.cellSize;
    f.cacheHeight = cells * f.cellSize;
    f.cellsPerColumn = f.cellCount = cells;
    f.memoryPitch = (f.cellSize * f.memoryBitsPerPixel + 7) / 8;
    f.memoryCache =
        static_cast<BYTE*>(MemAlloc(size_t(f.memoryPitch) * f.cacheHeight, __FILE__, __LINE__));
    if (f.memoryCache == nullptr) {
        LogWrite("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
        return -1;
    }
    return 0;
}

// Steps from the GDI font on; 0, or -1 with the failure logged.
int BuildFont(FontRecord& f, int handle) {
    f.gdiFont = TryGdiFonts(f, f.size);
    if (!f.gdiFont) return -1;
    TEXTMETRICA tm{};
    for (int attempt = 0;; ++attempt) {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) {
            LogWrite("ＤＣの取得に失敗しました\n");
            DeleteObject(f.gdiFont);
            f.gdiFont = nullptr;
            return -1;
        }
        HGDIOBJ old = SelectObject(dc, f.gdiFont);
        GetTextMetricsA(dc, &tm);
        const int corrected = attempt == 0 ? CorrectedHeight(f.size, tm) : f.size;
        SelectObject(dc, old);
        DeleteDC(dc);
        if (attempt == 1) {
            f.heightCorrection = tm.tmHeight - f.heightCorrection;
            break;
        }
        if (corrected == f.size) break;
        DeleteObject(f.gdiFont);
        f.heightCorrection = tm.tmHeight;  // H1 until the second try's metrics are read
        f.gdiFont = TryGdiFonts(f, corrected);
        if (!f.gdiFont) return -1;
    }
    const int edges = (f.typeFlags & kFontEdged) ? 2 * f.edgeSize : 0;
    const int cellWidth = RoundUp(tm.tmMaxCharWidth + 2 + edges, 8);
    f.cellHeight = RoundUp(tm.tmHeight + edges, 2);
    f.cellSize = cellWidth > f.cellHeight ? cellWidth : f.cellHeight;
    if (f.cellSize <= 0 || f.cellSize > kMaxCellSize) return -1;

    if (f.textureFlag) {
        if (SetUpTextureCache(f, handle) != 0) {
            LogWrite("テクスチャ文字キャッシュの作成に失敗しました\n");
            f.textureFlag = 0;
        } else {
            return MakeCacheImage(f);
        }
    }
    return MakeMemoryCache(f);
}

int FirstEmptySlot() {
    for (int slot = 0; slot < kFontSlots; ++slot)
        if (gFonts.table[slot] == nullptr) return slot;
    return -1;
}

// The first empty slot, or -1 (logged) when all are taken.
int FreeSlot() {
    const int slot = FirstEmptySlot();
    if (slot != -1) return slot;
    LogWriteFormat("作成できるフォントハンドル数 %d の限界を超えました", kFontSlots);
    return -1;
}

int NextCheckNumber() {
    const int check = gFonts.checkCounter;
    if (++gFonts.checkCounter > kMaxCheckNumber) gFonts.checkCounter = 0;
    return check;
}

// What InitializeFonts and RecreateAllFonts carry from an old font to its successor.
struct FontSettings {
    char face[256];
    int checkNumber, size, thickness, typeFlags, charset, edgeSize, italic, extraSpacing;
};
FontSettings SettingsOf(const FontRecord& f) {
    FontSettings s{};
    std::memcpy(s.face, f.faceName, sizeof s.face);
    s.checkNumber = f.checkNumber;
    s.size = f.size;
    s.thickness = f.thickness;
    s.typeFlags = f.typeFlags;
    s.charset = f.charset;
    s.edgeSize = f.edgeSize;
    s.italic = f.italic;
    s.extraSpacing = f.extraSpacing;
    return s;
}

// Frees the record and everything it owns.
void ReleaseFontRecord(FontRecord* f) {
    if (f->gdiFont) DeleteObject(f->gdiFont);
    if (f->memoryCache) MemFree(f->memoryCache);
    if (f->cacheGraph != -1) {
        DestroyGraph(f->cacheGraph);
        if (f->edgeCacheGraph != -1) DestroyGraph(f->edgeCacheGraph);
    }
    if (f->cacheImage.pixels) ReleaseBaseImage(&f->cacheImage);
    MemFree(f);
}

// Takes the record out of its slot as deleting it does (its lost flag is set, its handle
// goes stale) but returns it instead of freeing it.
FontRecord* TakeOutOfTable(int handle) {
    FontRecord* f = GetFontRecord(handle);
    if (f == nullptr) return nullptr;
    if (f->lostFlag) *f->lostFlag = 1;
    f->lostFlag = nullptr;
    gFonts.table[SlotOf(handle)] = nullptr;
    return f;
}

void DeleteAllFonts() {
    for (int slot = 0; slot < kFontSlots; ++slot)
        if (gFonts.table[slot] != nullptr)
            DeleteFontHandle(MakeFontHandle(gFonts.table[slot]->checkNumber, slot));
}

// The kept default fonts go when fonts are made again from scratch: after a device rebuild
// or a mode change they may no longer fit the screen (texture or memory cache).
void ReleaseSpareDefaults() {
    for (FontRecord*& spare : gFonts.spareDefaults) {
        if (spare != nullptr) ReleaseFontRecord(spare);
        spare = nullptr;
    }
}

// Keeps a former default font, letting the oldest kept one go when all places are taken.
void KeepSpareDefault(FontRecord* f) {
    FontRecord** spares = gFonts.spareDefaults;
    if (spares[kSpareDefaultFonts - 1] != nullptr) {
        ReleaseFontRecord(spares[0]);
        for (int i = 1; i < kSpareDefaultFonts; ++i)
            spares[i - 1] = spares[i];
        spares[kSpareDefaultFonts - 1] = nullptr;
    }
    for (FontRecord*& spare : gFonts.spareDefaults) {
        if (spare == nullptr) {
            spare = f;
            return;
        }
    }
}

bool MatchesDefaults(const FontRecord& f) {
    const DefaultFontSettings& d = gFonts.defaults;
    return std::strcmp(f.faceName, d.face) == 0 && f.typeFlags == d.typeFlags && f.size == d.size &&
           f.thickness == d.thickness && f.charset == d.charset && f.edgeSize == d.edgeSize &&
           f.italic == d.italic;
}

// A kept font of the current default settings made the default font again, as a new font
// would be: the first free slot, the next check number, no lost flag and an empty glyph
// cache. -1 (and the font stays kept) when none fits or no slot is free.
int ReuseSpareDefault() {
    FontRecord** spares = gFonts.spareDefaults;
    for (int i = 0; i < kSpareDefaultFonts && spares[i] != nullptr; ++i) {
        FontRecord* f = spares[i];
        if (!MatchesDefaults(*f) || f->textureFlag != IsHardwareMode()) continue;
        const int slot = FirstEmptySlot();
        if (slot == -1) return -1;  // making a font instead reports the full table
        for (int k = i + 1; k < kSpareDefaultFonts; ++k)
            spares[k - 1] = spares[k];
        spares[kSpareDefaultFonts - 1] = nullptr;
        gFonts.table[slot] = f;
        f->checkNumber = NextCheckNumber();
        f->extraSpacing = 0;
        const int handle = MakeFontHandle(f->checkNumber, slot);
        ClearFontCache(handle);
        return handle;
    }
    return -1;
}

}  // namespace

FontRecord* GetFontRecord(int handle) {
    if (handle < 0 || (handle & 0x78000000) != (kFontHandleKind << 27)) return nullptr;
    const int slot = SlotOf(handle);
    if (slot >= kFontSlots) return nullptr;
    FontRecord* f = gFonts.table[slot];
    if (f == nullptr || (f->checkNumber << 16) != (handle & 0x7FF0000)) return nullptr;
    return f;
}

int IsFontHandleValid(int handle) {
    return GetFontRecord(handle) != nullptr ? 1 : 0;
}

int CreateFontToHandle(const char* face, int size, int thickness, int typeFlags, int charset,
                       int edgeSize, int italic, int slot, int checkNumber) {
    if (IsWindowDestroyed()) return -1;
    if (typeFlags == -1) typeFlags = 0;
    if (edgeSize > 1) typeFlags |= kFontEdged;
    if (size == -1) size = 16;
    if (thickness == -1) thickness = 6;
    if (edgeSize == -1) edgeSize = 1;
    if (charset == -1) charset = EngineCharset();
    // Values no caller means: they would break the handle's bits or the cell geometry.
    if (size <= 0 || edgeSize < 0 || typeFlags < 0 || slot < -1 || slot >= kFontSlots ||
        checkNumber < -1 || checkNumber > kMaxCheckNumber)
        return -1;
    if (slot == -1) {
        slot = FreeSlot();
        if (slot == -1) return -1;
    } else if (gFonts.table[slot] != nullptr) {
        return -1;
    }
    auto* f = static_cast<FontRecord*>(MemAllocZero(sizeof(FontRecord), __FILE__, __LINE__));
    if (f == nullptr) {
        LogWrite("フォント管理用メモリ領域の確保に失敗しました\n");
        return -1;
    }
    gFonts.table[slot] = f;
    f->cacheGraph = f->edgeCacheGraph = -1;
    if (ScreenMode.colourBits == 8) typeFlags &= ~kFontAntiAliased;
    f->typeFlags = typeFlags;
    f->size = size;
    f->thickness = thickness;
    f->edgeSize = edgeSize;
    f->italic = italic;
    f->charset = static_cast<CharsetIndex>(charset);
    f->checkNumber = checkNumber != -1 ? checkNumber : NextCheckNumber();
    f->textureFlag = IsHardwareMode();
    if (face != nullptr) {
        std::strncpy(f->faceName, face, sizeof f->faceName - 1);
    }
    const int handle = MakeFontHandle(f->checkNumber, slot);
    if (BuildFont(*f, handle) != 0) {
        f->checkNumber = 0;
        DeleteFontHandle(MakeFontHandle(0, slot));
        return -1;
    }
    ClearFontCache(handle);
    f->lostFlag = nullptr;
    return handle;
}

int DeleteFontHandle(int handle) {
    FontRecord* f = TakeOutOfTable(handle);
    if (f == nullptr) return -1;
    ReleaseFontRecord(f);
    return 0;
}

int SetFontHandleLostFlag(int handle, int* flag) {
    FontRecord* f = GetFontRecord(handle);
    if (f == nullptr) return -1;
    f->lostFlag = flag;
    if (flag) *flag = 0;
    return 0;
}

int SetFontExtraSpacing(int pixels, int handle) {
    FontRecord* f = GetFontRecord(handle);
    if (f == nullptr) return -1;
    f->extraSpacing = pixels;
    return 0;
}

int GetFontHandleInfo(char* face, int* size, int* thickness, int handle) {
    FontRecord* f = GetFontRecord(handle);
    if (f == nullptr) return -1;
    if (face) std::memcpy(face, f->faceName, sizeof f->faceName);
    if (size) *size = f->size;
    if (thickness) *thickness = f->thickness;
    return 0;
}

int QueryFontHandleSize(int handle) {
    FontRecord* f = GetFontRecord(handle);
    return f != nullptr ? f->size : -1;
}

int QueryDefaultFontHandle() {
    return gFonts.defaultHandle;
}

int StartFontSystem() {
    gFonts = FontSystemState{};
    gFonts.defaults.size = 16;
    gFonts.defaults.thickness = 6;
    gFonts.defaults.charset = EngineCharset();
    gFonts.defaults.edgeSize = 1;
    return InitializeFonts();
}

// Every font goes, the default one too; its handle keeps its now stale value. No font is
// made on the way out: making one waits for an inactive window to come back, which would
// hold an engine that ends while it is in the background.
int EndFontSystem() {
    DeleteAllFonts();
    ReleaseSpareDefaults();
    ReleaseTextWorkImages();
    return 0;
}

int InitializeFonts() {
    LogWrite("フォントの初期化を行います\n");
    LogIndentIn();
    FontSettings s{};
    const FontRecord* current = GetFontRecord(gFonts.defaultHandle);
    if (current != nullptr) {
        s = SettingsOf(*current);
    } else {
        const DefaultFontSettings& d = gFonts.defaults;
        s.size = d.size;
        s.thickness = d.thickness;
        s.typeFlags = d.typeFlags;
        s.charset = d.charset;
        s.edgeSize = d.edgeSize;
        s.italic = d.italic;
    }
    DeleteAllFonts();
    ReleaseSpareDefaults();
    gFonts.defaultHandle = CreateFontToHandle(s.face, s.size, s.thickness, s.typeFlags, s.charset,
                                              s.edgeSize, s.italic, -1, -1);
    LogIndentOut();
    LogWrite("フォントの初期化は正常に終了しました\n");
    return 0;
}

int RecreateAllFonts() {
    ReleaseSpareDefaults();
    for (int slot = 0; slot < kFontSlots; ++slot) {
        if (gFonts.table[slot] == nullptr) continue;
        const FontSettings s = SettingsOf(*gFonts.table[slot]);
        DeleteFontHandle(MakeFontHandle(s.checkNumber, slot));
        const int handle = CreateFontToHandle(s.face, s.size, s.thickness, s.typeFlags, s.charset,
                                              s.edgeSize, s.italic, slot, s.checkNumber);
        if (IsFontHandleValid(handle)) SetFontExtraSpacing(s.extraSpacing, handle);
    }
    return 0;
}

// The default font that no longer fits its settings leaves the table as if deleted but is
// kept, and a kept font of the new settings comes back in place of a new one. Handles
// behave as with a new font each time: the old handle is refused and the new one differs.
int RefreshDefaultFont() {
    const DefaultFontSettings& d = gFonts.defaults;
    const FontRecord* f = GetFontRecord(gFonts.defaultHandle);
    if (f != nullptr && MatchesDefaults(*f)) return 0;
    if (f != nullptr) KeepSpareDefault(TakeOutOfTable(gFonts.defaultHandle));
    gFonts.defaultHandle = ReuseSpareDefault();
    if (gFonts.defaultHandle == -1)
        gFonts.defaultHandle =
            CreateFontToHandle(d.face, d.size, d.thickness, d.typeFlags, d.charset,
                               (d.typeFlags & kFontEdged) ? d.edgeSize : -1, d.italic, -1, -1);
    SetFontExtraSpacing(d.extraSpacing, gFonts.defaultHandle);
    return 0;
}

int SetDefaultFontSize(int size) {
    gFonts.defaults.size = size == -1 ? 16 : size;
    return RefreshDefaultFont();
}

int SetDefaultFontSizeAndThickness(const char*, int size, int thickness) {
    gFonts.defaults.size = size == -1 ? 16 : size;
    gFonts.defaults.thickness = thickness == -1 ? 6 : thickness;
    return RefreshDefaultFont();
}
