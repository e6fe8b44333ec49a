/*
 * Implements font objects and memory device contexts as heap objects whose addresses serve as
 * handles, each checked against the live sets in gObjects before it is followed. CreateFontA turns
 * its arguments into a FontRequest for the installed glyph source (or FreeType) and caches the
 * face's metrics. SelectObject moves a font or bitmap into a context and counts a font's
 * selections; deleting a selected font only marks it, and Unselect frees it when its last
 * selection goes. GetGlyphOutlineA converts the character code to Unicode through iconv, asks the
 * face for a glyph and writes it in the GGO layout.
 */
#include "platform/gdi/font.h"

#include "platform/gdi/layered.h"

#include <iconv.h>

#include <cstring>
#include <unordered_set>

namespace {

using gdi::FontFace;
using gdi::GlyphImage;
using gdi::GlyphSource;

// charSet picks the iconv converter for character codes; weight and italic are the request's
// values after CreateFontA's defaults.
struct GdiFont {
    std::unique_ptr<FontFace> face;
    gdi::FaceMetrics metrics;
    DWORD charSet;
    int weight;
    bool italic;
    // A font with deleted set and selections above 0 is still reached through context->font, while
    // FontOf already treats it as gone.
    int selections;  // contexts that have it selected
    bool deleted;    // DeleteObject ran while it was selected
};

// What SelectObject returns for a memory context's own bitmap (1 x 1, never drawn into).
HGDIOBJ const kDefaultBitmap = reinterpret_cast<HGDIOBJ>(uintptr_t{0x0F0F0F10});

// A new context has a null font and kDefaultBitmap until SelectObject replaces them.
struct GdiDc {
    GdiFont* font;  // null: the context's own default font (which draws nothing)
    HGDIOBJ bitmap = kDefaultBitmap;
};

// The objects handed out, so that a stale or foreign handle is refused instead of followed.
struct GdiFontObjects {
    std::unordered_set<GdiFont*> fonts;
    std::unordered_set<GdiDc*> contexts;
    GlyphSource* source = nullptr;  // null: FreeType
};
GdiFontObjects gObjects;

// What SelectObject returns the first time: the context's own font.
HGDIOBJ const kDefaultFont = reinterpret_cast<HGDIOBJ>(uintptr_t{0x0F0F0F00});

// A deleted font is refused here, so it can be neither selected again nor deleted a second time,
// though contexts holding it keep drawing with it.
GdiFont* FontOf(HGDIOBJ object) {
    auto* font = reinterpret_cast<GdiFont*>(object);
    return gObjects.fonts.count(font) != 0 && !font->deleted ? font : nullptr;
}
GdiDc* DcOf(HDC dc) {
    auto* context = reinterpret_cast<GdiDc*>(dc);
    return gObjects.contexts.count(context) != 0 ? context : nullptr;
}

// Null stands for the default font, which is not counted, so there is nothing to drop.
void Unselect(GdiFont* font) {
    if (font == nullptr) return;
    --font->selections;
    if (font->deleted && font->selections == 0) {
        gObjects.fonts.erase(font);
        delete font;
    }
}

// A converter from the code page of a character set to UTF-32, kept open per code page.
struct CodePageConverter {
    const char* name;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
};
// Each cd starts invalid and is opened on first use by ToCodePoint; the order of the entries is
// the order ConverterFor indexes.
CodePageConverter gConverters[] = {{"CP932"}, {"CP949"}, {"CP936"}, {"CP950"}};

CodePageConverter& ConverterFor(DWORD charSet) {
    switch (charSet) {
        case HANGUL_CHARSET:
            return gConverters[1];
        case GB2312_CHARSET:
            return gConverters[2];
        case CHINESEBIG5_CHARSET:
            return gConverters[3];
        default:
            // Covers SHIFTJIS_CHARSET, ANSI_CHARSET, DEFAULT_CHARSET and every other value.
            return gConverters[0];  // Shift-JIS and the process code page
    }
}

// The Unicode code point of a character code (one byte, or lead × 256 + trail); 0 when the
// code page has no such character.
uint32_t ToCodePoint(UINT character, DWORD charSet) {
    // ASCII codes pass through without a converter.
    if (character < 0x80) return character;
    CodePageConverter& c = ConverterFor(charSet);
    if (c.cd == reinterpret_cast<iconv_t>(-1)) {
        c.cd = iconv_open("UTF-32LE", c.name);
        // The cd stays invalid after a failed open, so the next call tries again.
        if (c.cd == reinterpret_cast<iconv_t>(-1)) return 0;
    }
    char bytes[2];
    size_t inLeft = 0;
    // A code of 0x82A0 becomes the bytes 0x82, 0xA0 (lead, then trail); codes of 0x10000 and up
    // are no character.
    if (character < 0x100) {
        bytes[inLeft++] = static_cast<char>(character);
    } else if (character < 0x10000) {
        bytes[inLeft++] = static_cast<char>(character >> 8);
        bytes[inLeft++] = static_cast<char>(character & 0xFF);
    } else {
        return 0;
    }
    unsigned char out[8] = {};
    char* in = bytes;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    // Resets the converter's shift state so that nothing left from an earlier call affects this
    // one.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    // Success needs all input consumed and exactly one 4-byte UTF-32 unit written (outLeft down
    // from 8 to 4); an incomplete lead byte, or output of zero or two characters, gives 0.
    if (iconv(c.cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
        outLeft != 4)
        return 0;
    // Assembles the little-endian UTF-32 unit.
    return uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16 |
           uint32_t{out[3]} << 24;
}

// A face name in the process code page as UTF-8 (the name itself when it does not convert).
std::string FaceToUtf8(const char* face) {
    std::string name = face != nullptr ? face : "";
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return name;
    // Each CP932 byte yields at most three UTF-8 bytes, so three per input byte is enough room.
    std::string out(name.size() * 3 + 1, '\0');
    char* in = name.data();
    size_t inLeft = name.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1)) return name;
    out.resize(out.size() - outLeft);
    return out;
}

// Writes one glyph's bitmap in the format's layout.
void WriteBitmap(const GlyphImage& glyph, UINT format, BYTE* out) {
    // Relies on the caller having zeroed the buffer: the 1-bit branch only ORs bits in.
    const DWORD row = GlyphRowBytes(format, static_cast<UINT>(glyph.width));
    for (int y = 0; y < glyph.height; ++y) {
        BYTE* line = out + size_t(y) * row;
        const uint8_t* coverage = glyph.coverage.data() + size_t(y) * glyph.width;
        for (int x = 0; x < glyph.width; ++x) {
            if (format == GGO_BITMAP) {
                // Coverage of 128 or more is ink.
                if (coverage[x] >= 128) line[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            } else {
                // Scales 0-255 to 0-16 with rounding: 255 gives 16, 128 gives (2048 + 127) / 255 =
                // 8.
                line[x] = static_cast<BYTE>((coverage[x] * 16 + 127) / 255);
            }
        }
    }
}

}  // namespace

namespace gdi {

// Only fonts made after the call use the new source; faces already opened stay with theirs.
GlyphSource* SetGlyphSource(GlyphSource* source) {
    GlyphSource* previous = gObjects.source;
    gObjects.source = source;
    return previous;
}

}  // namespace gdi

DWORD GlyphRowBytes(UINT format, UINT width) {
    // Rows are padded to whole 32-bit words: width 10 gives 4 bytes in GGO_BITMAP and (10 + 3) / 4
    // * 4 = 12 bytes in GGO_GRAY4_BITMAP.
    if (format == GGO_BITMAP) return (width + 31) / 32 * 4;
    if (format == GGO_GRAY4_BITMAP) return (width + 3) / 4 * 4;
    return 0;
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD charSet,
                  DWORD, DWORD, DWORD, DWORD pitchAndFamily, LPCSTR faceName) {
    gdi::FontRequest request;
    request.faceUtf8 = FaceToUtf8(faceName);
    request.height = height == 0 ? 16 : height;
    request.weight = weight <= 0 ? FW_NORMAL : weight;
    request.italic = italic != 0;
    // Only the low two bits of pitchAndFamily hold the pitch.
    request.fixedPitch = (pitchAndFamily & 3) == FIXED_PITCH;
    GlyphSource& source =
        gObjects.source != nullptr ? *gObjects.source : gdi::FreeTypeGlyphSource();
    std::unique_ptr<FontFace> face = source.Open(request);
    if (face == nullptr) return nullptr;
    auto* font =
        new GdiFont{std::move(face), {}, charSet, request.weight, request.italic, 0, false};
    // Metrics are read once here; GetTextMetricsA reports this copy.
    font->metrics = font->face->Metrics();
    gObjects.fonts.insert(font);
    return reinterpret_cast<HFONT>(font);
}

HDC CreateCompatibleDC(HDC) {
    auto* dc = new GdiDc{nullptr};
    gObjects.contexts.insert(dc);
    return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC dc) {
    GdiDc* context = DcOf(dc);
    if (context == nullptr) return FALSE;
    // Dropping the context's selection can free a font that was deleted while selected.
    Unselect(context->font);
    gObjects.contexts.erase(context);
    delete context;
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    GdiDc* context = DcOf(dc);
    if (context == nullptr) return nullptr;
    // Bitmaps are tried first, so a DIB section handle never reaches FontOf.
    if (object == kDefaultBitmap || gdi::IsDibSection(object)) {
        HGDIOBJ previous = context->bitmap;
        context->bitmap = object;
        return previous;
    }
    GdiFont* font = nullptr;
    if (object != kDefaultFont) {
        font = FontOf(object);
        if (font == nullptr) return nullptr;
    }
    GdiFont* previous = context->font;
    // The new font is counted before the old one is dropped, so reselecting the same font leaves
    // its count unchanged instead of passing through 0.
    if (font != nullptr) ++font->selections;
    context->font = font;
    // The handle is taken before Unselect, which may free the previous font; the returned handle
    // is then one FontOf refuses.
    HGDIOBJ result = previous != nullptr ? reinterpret_cast<HGDIOBJ>(previous) : kDefaultFont;
    Unselect(previous);
    return result;
}

namespace gdi {

HGDIOBJ SelectedBitmap(HDC dc) {
    GdiDc* context = DcOf(dc);
    return context != nullptr ? context->bitmap : nullptr;
}

BOOL DeleteFontObject(HGDIOBJ object) {
    GdiFont* font = FontOf(object);
    if (font == nullptr) return FALSE;
    // Deletion waits for the last selection to end; Unselect then erases and frees the font.
    if (font->selections > 0) {
        font->deleted = true;
        return TRUE;
    }
    gObjects.fonts.erase(font);
    delete font;
    return TRUE;
}

}  // namespace gdi

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    GdiDc* context = DcOf(dc);
    // The default font (null) has no metrics, so it fails here.
    if (context == nullptr || context->font == nullptr || metrics == nullptr) return FALSE;
    const GdiFont& font = *context->font;
    const gdi::FaceMetrics& m = font.metrics;
    *metrics = TEXTMETRICA{};
    metrics->tmAscent = m.ascent;
    metrics->tmDescent = m.descent;
    metrics->tmHeight = m.ascent + m.descent;
    metrics->tmInternalLeading = m.internalLeading;
    metrics->tmExternalLeading = m.externalLeading;
    metrics->tmAveCharWidth = m.aveCharWidth;
    metrics->tmMaxCharWidth = m.maxCharWidth;
    metrics->tmWeight = font.weight;
    metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = 96;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = 0x1F;
    metrics->tmBreakChar = 0x20;
    metrics->tmItalic = font.italic ? 1 : 0;
    metrics->tmCharSet = static_cast<BYTE>(font.charSet);
    return TRUE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                       void* buffer, const MAT2* matrix) {
    GdiDc* context = DcOf(dc);
    if (context == nullptr || context->font == nullptr || metrics == nullptr || matrix == nullptr)
        return GDI_ERROR;
    if (format != GGO_METRICS && format != GGO_BITMAP && format != GGO_GRAY4_BITMAP)
        return GDI_ERROR;
    GdiFont& font = *context->font;
    GlyphImage glyph;
    // Only GGO_GRAY4_BITMAP asks for anti-aliased coverage; a code with no Unicode character
    // reaches the face as code point 0.
    if (!font.face->Glyph(ToCodePoint(character, font.charSet), format != GGO_GRAY4_BITMAP, &glyph))
        return GDI_ERROR;
    // Zero dimensions, or less coverage than width × height, are drawn as one empty pixel.
    const bool blank = glyph.width <= 0 || glyph.height <= 0 ||
                       glyph.coverage.size() < size_t(glyph.width) * size_t(glyph.height);
    if (blank) {
        glyph.width = glyph.height = 1;
        glyph.coverage.assign(1, 0);
    }
    metrics->gmBlackBoxX = static_cast<UINT>(glyph.width);
    metrics->gmBlackBoxY = static_cast<UINT>(glyph.height);
    metrics->gmptGlyphOrigin = POINT{glyph.originX, glyph.originY};
    metrics->gmCellIncX = static_cast<SHORT>(glyph.advance);
    metrics->gmCellIncY = 0;
    if (format == GGO_METRICS) return 0;
    // For the blank 1 × 1 glyph in GGO_BITMAP this is 4 bytes.
    const DWORD size = GlyphRowBytes(format, static_cast<UINT>(glyph.width)) * DWORD(glyph.height);
    if (buffer == nullptr || bufferSize == 0) return size;
    if (bufferSize < size) return GDI_ERROR;
    // Zeroing is needed because WriteBitmap only sets bits and never writes row padding.
    std::memset(buffer, 0, size);
    WriteBitmap(glyph, format, static_cast<BYTE*>(buffer));
    return size;
}
