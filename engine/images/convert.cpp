/*
 * Copies a rectangle between two pixel formats. ConvertPixelFormatBlt first settles every flag
 * into a Blt, dropping options that the formats or mirroring rule out. It then tries routes in a
 * fixed order: a table remap between two different palettes, an 8-bit destination, a byte copy
 * when both layouts match, a per-pixel direct path for known format pairs, and finally
 * ConvertGeneral. ConvertGeneral splits each pixel into channels, takes alpha from the key, an
 * alpha image, the source or the red channel, converts widths with optional dithering, and packs
 * the result. Every route writes through DestAt, so mirroring reverses each destination row.
 */
#include "engine/images/convert.h"

#include <cstring>

namespace {

// Everything one copy needs, worked out once before the pixels are touched.
struct Blt {
    uint8_t* dest;
    int destPitch;
    PixelFormat df;
    const uint8_t* src;
    int srcPitch;
    PixelFormat sf;
    // Alpha image, read at the source's coordinates; its red channel becomes alpha.
    const uint8_t* alphaPixels;
    int alphaPitch;
    PixelFormat af;
    int destX, destY;
    int left, top, width, height;
    // alphaImage records that an alpha image was given; alphaFromImage records that it is actually
    // used, because the destination has alpha and the source has none.
    bool mirror, keyToAlpha, alphaOnly, alphaFromRed, skipKey, alphaImage, alphaFromImage;
    uint32_t key;
    // 0 means none, 1 the 4x4 ordered matrix, 2 error diffusion; other values convert without
    // dithering but still force the general path.
    int dither;
    // Carried across rows and across the whole rectangle, and never reset between pixels.
    uint32_t diffusion[4];  // error-diffusion remainders per channel (r, g, b, a)
};

// A format counts as having alpha only when both its alpha width and alpha mask are nonzero.
bool HasAlpha(const PixelFormat& f) {
    return f.alphaWidth != 0 && f.alphaMask != 0;
}

// Largest value of a channel of this width.
uint32_t WidthMax(unsigned width) {
    return DepthMask(static_cast<int>(width));
}

// Palette entries hold blue, green and red in bytes 0 to 2, packed here as 0x00RRGGBB.
uint32_t Entry(const PixelFormat& f, uint8_t index) {
    const uint8_t* e = f.palette[index];
    return (static_cast<uint32_t>(e[2]) << 16) | (e[1] << 8) | e[0];
}

bool IsMasks(const PixelFormat& f, int bits, uint32_t r, uint32_t g, uint32_t b) {
    return f.bitsPerPixel == bits && f.redMask == r && f.greenMask == g && f.blueMask == b;
}
bool IsR5G6B5(const PixelFormat& f) {
    return IsMasks(f, 16, 0xF800, 0x07E0, 0x001F) && f.alphaMask == 0;
}
bool IsX1R5G5B5(const PixelFormat& f) {
    return IsMasks(f, 16, 0x7C00, 0x03E0, 0x001F) && f.alphaMask == 0;
}
bool IsA1R5G5B5(const PixelFormat& f) {
    return IsMasks(f, 16, 0x7C00, 0x03E0, 0x001F) && f.alphaMask == 0x8000;
}
bool Is24(const PixelFormat& f) {
    return IsMasks(f, 24, 0xFF0000, 0xFF00, 0xFF);
}
bool Is32(const PixelFormat& f) {
    return IsMasks(f, 32, 0xFF0000, 0xFF00, 0xFF);
}
bool IsX8R8G8B8(const PixelFormat& f) {
    return Is32(f) && f.alphaMask == 0;
}
bool IsA8R8G8B8(const PixelFormat& f) {
    return Is32(f) && f.alphaMask == 0xFF000000;
}
// Any one-byte format is treated as palette-indexed, whatever its masks.
bool IsPalette(const PixelFormat& f) {
    return f.bytesPerPixel == 1;
}

const uint8_t* SourceAt(const Blt& b, int x, int y) {
    return b.src + static_cast<std::ptrdiff_t>(y) * b.srcPitch +
           static_cast<std::ptrdiff_t>(x) * b.sf.bytesPerPixel;
}

// Destination of the i-th column of rectangle row j, honouring the mirror flag.
uint8_t* DestAt(const Blt& b, int i, int j) {
    // When mirrored, column 0 of the rectangle lands at destX + width - 1; for example, width 4 at
    // destX 10 writes columns 13, 12, 11, 10.
    int column = b.mirror ? b.destX + b.width - 1 - i : b.destX + i;
    return b.dest + static_cast<std::ptrdiff_t>(b.destY + j) * b.destPitch +
           static_cast<std::ptrdiff_t>(column) * b.df.bytesPerPixel;
}

uint32_t SourceValue(const Blt& b, const uint8_t* p) {
    // Palette sources yield the entry's 0x00RRGGBB colour rather than the index.
    if (b.sf.bytesPerPixel == 1) return Entry(b.sf, *p);
    return LoadPixelCode(p, b.sf.bytesPerPixel);
}

// Raw values compared by the same-layout copy's skip test.
uint32_t RawKeyBits(int bytes) {
    // Shifting a 32-bit 1 by 32 is undefined, so four bytes take the full mask directly; two bytes
    // give 0xFFFF.
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

// --- decision 1: palette remap ------------------------------------------------------------

int RemapPalette(const Blt& b) {
    // Each of the 256 source entries is encoded once into the destination format, after which
    // every pixel is a table lookup; the result is always 0.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = b.sf.palette[i];
        map[i] = static_cast<uint8_t>(EncodePixelColour(&b.df, e[2], e[1], e[0], 0));
    }
    for (int j = 0; j < b.height; ++j) {
        for (int i = 0; i < b.width; ++i)
            *DestAt(b, i, j) = map[*SourceAt(b, b.left + i, b.top + j)];
    }
    return 0;
}

// --- decision 2: into an 8-bit destination ------------------------------------------------

int EncodeIntoPalette(const Blt& b) {
    int bits = b.sf.bitsPerPixel;
    if (bits != 16 && bits != 24 && bits != 32) return 0;
    const PixelFormat& f = b.sf;
    for (int j = 0; j < b.height; ++j) {
        for (int i = 0; i < b.width; ++i) {
            uint32_t v = LoadPixelCode(SourceAt(b, b.left + i, b.top + j), f.bytesPerPixel);
            // Every channel, alpha included, is brought to 8 bits, so EncodePixelColour gets the
            // same kind of input whatever the source widths.
            uint32_t r =
                ConvertChannelWidth(ExtractChannel(v, f.redMask, f.redShift), f.redWidth, 8);
            uint32_t g =
                ConvertChannelWidth(ExtractChannel(v, f.greenMask, f.greenShift), f.greenWidth, 8);
            uint32_t bl =
                ConvertChannelWidth(ExtractChannel(v, f.blueMask, f.blueShift), f.blueWidth, 8);
            uint32_t a =
                ConvertChannelWidth(ExtractChannel(v, f.alphaMask, f.alphaShift), f.alphaWidth, 8);
            *DestAt(b, i, j) = static_cast<uint8_t>(EncodePixelColour(&b.df, r, g, bl, a));
        }
    }
    return 0;
}

// Copies 8-bit indices row by row. The return value is the highest index copied, 0 when all are
// zero, and -1 when the source is not 8-bit.
int CopyIndices(const Blt& b) {
    if (b.sf.bitsPerPixel != 8) return -1;
    int highest = 0;
    for (int j = 0; j < b.height; ++j) {
        const uint8_t* s = SourceAt(b, b.left, b.top + j);
        uint8_t* d = DestAt(b, 0, j);
        for (int i = 0; i < b.width; ++i) {
            if (s[i] > highest) highest = s[i];
        }
        std::memcpy(d, s, b.width);
    }
    return highest;
}

// --- decision 3: same layout --------------------------------------------------------------

bool SameLayout(const Blt& b) {
    // Equal sizes and equal masks mean pixels can be copied byte for byte.
    return b.sf.bitsPerPixel == b.df.bitsPerPixel && b.sf.bytesPerPixel == b.df.bytesPerPixel &&
           b.sf.redMask == b.df.redMask && b.sf.greenMask == b.df.greenMask &&
           b.sf.blueMask == b.df.blueMask && b.sf.alphaMask == b.df.alphaMask;
}

void CopySameLayout(const Blt& b) {
    int bytes = b.sf.bytesPerPixel;
    uint32_t keyBits = RawKeyBits(bytes);
    for (int j = 0; j < b.height; ++j) {
        for (int i = 0; i < b.width; ++i) {
            const uint8_t* s = SourceAt(b, b.left + i, b.top + j);
            // The skip test compares raw codes limited to the pixel's bytes; for 2-byte pixels
            // only the key's low 16 bits count.
            if (b.skipKey && (LoadPixelCode(s, bytes) & keyBits) == (b.key & keyBits)) continue;
            std::memcpy(DestAt(b, i, j), s, bytes);
        }
    }
}

// --- decision 4: direct paths -------------------------------------------------------------

using DirectPixel = bool (*)(const Blt& b, uint32_t value, uint32_t* out);

// Takes the top 5, 6 and 5 bits of 0x00RRGGBB; for example, 0xFF8040 gives 0xF800 | 0x0400 |
// 0x0008 = 0xFC08.
uint32_t Top565(uint32_t rgb) {
    return ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F);
}
uint32_t Top555(uint32_t rgb) {
    return ((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x03E0) | ((rgb >> 3) & 0x001F);
}
// Places the 565 fields at the top of each byte with the low bits zero, so 0xFFFF becomes
// 0xF8FCF8.
uint32_t Up565(uint32_t v) {
    return ((v & 0xF800) << 8) | ((v & 0x07E0) << 5) | ((v & 0x001F) << 3);
}
// Drops green's lowest bit and moves red and green down one bit.
uint32_t From565To555(uint32_t v) {
    return ((v & 0xF800) >> 1) | ((v & 0x07C0) >> 1) | (v & 0x001F);
}
uint32_t From555To565(uint32_t v) {
    // Green widens from 5 to 6 bits by repeating its low bit: 31 becomes 63, and 16 becomes 32.
    uint32_t g = (v >> 5) & 31;
    return ((v & 0x7C00) << 1) | (((g << 1) | (g & 1)) << 5) | (v & 0x001F);
}

// Source value as 0x00RRGGBB for the 8:8:8 sources, the key test included.
bool KeyMatches(const Blt& b, uint32_t rgb) {
    return (rgb & 0xFFFFFF) == (b.key & 0xFFFFFF);
}

// Result of a direct path with key-to-alpha: 16-bit A1R5G5B5 or 32-bit A8R8G8B8 from 8:8:8.
uint32_t KeyedFrom888(const Blt& b, uint32_t rgb, bool transparent) {
    // Key pixels get alpha 0 and all others full alpha: bit 15 for 16-bit destinations, the top
    // byte for 32-bit ones.
    if (b.df.bitsPerPixel == 16) return Top555(rgb) | (transparent ? 0 : 0x8000);
    return (rgb & 0xFFFFFF) | (transparent ? 0 : 0xFF000000u);
}

// Picks the direct path for this pair of formats, or null for the general conversion.
DirectPixel ChooseDirectPath(const Blt& b) {
    const PixelFormat& s = b.sf;
    const PixelFormat& d = b.df;
    bool keyed = b.keyToAlpha;
    bool keyedDest = IsA1R5G5B5(d) || IsA8R8G8B8(d);
    // Only one direct path knows the skip test; every other skipping copy is general.
    if (b.skipKey) {
        // A path that returns false leaves the destination pixel untouched; this is how this path
        // skips key pixels.
        if (IsX8R8G8B8(s) && IsA8R8G8B8(d) && !keyed)
            return [](const Blt& bb, uint32_t v, uint32_t* o) {
                if ((v & 0xFFFFFF) == (bb.key & 0xFFFFFF)) return false;
                return *o = (v & 0xFFFFFF) | 0xFF000000u, true;
            };
        return nullptr;
    }
    // Palette and 24-bit sources both reach a path as 0x00RRGGBB through SourceValue, so they
    // share these paths.
    if (IsPalette(s) || Is24(s)) {
        if (!keyed && IsR5G6B5(d))
            return [](const Blt&, uint32_t v, uint32_t* o) { return *o = Top565(v), true; };
        // The X1R5G5B5 output has bit 15 set.
        if (!keyed && IsX1R5G5B5(d))
            return
                [](const Blt&, uint32_t v, uint32_t* o) { return *o = Top555(v) | 0x8000, true; };
        // A palette source needs an alpha-free 32-bit destination, while a 24-bit source accepts
        // any 32-bit destination with these colour masks; alpha becomes 0xFF either way.
        if (!keyed && (IsPalette(s) ? IsX8R8G8B8(d) : Is32(d)))
            return [](const Blt&, uint32_t v, uint32_t* o) {
                return *o = (v & 0xFFFFFF) | 0xFF000000u, true;
            };
        if (keyed && keyedDest)
            return [](const Blt& bb, uint32_t v, uint32_t* o) {
                return *o = KeyedFrom888(bb, v, KeyMatches(bb, v)), true;
            };
        return nullptr;
    }
    if (IsX8R8G8B8(s) && IsR5G6B5(d) && !keyed && !HasAlpha(s))
        return [](const Blt&, uint32_t v, uint32_t* o) { return *o = Top565(v), true; };
    if (IsR5G6B5(s) && !keyed) {
        if (Is24(d)) return [](const Blt&, uint32_t v, uint32_t* o) { return *o = Up565(v), true; };
        if (IsX8R8G8B8(d))
            return [](const Blt&, uint32_t v, uint32_t* o) { return *o = Up565(v), true; };
        if (IsX1R5G5B5(d))
            return [](const Blt&, uint32_t v, uint32_t* o) { return *o = From565To555(v), true; };
    }
    if (IsR5G6B5(s) && keyed && keyedDest)
        return [](const Blt& bb, uint32_t v, uint32_t* o) {
            // The key is encoded into the source's 565 layout for each pixel, then compared on the
            // low 16 bits.
            uint32_t key565 = EncodePixelColour(&bb.sf, bb.key >> 16, bb.key >> 8, bb.key, 0);
            bool clear = (v & 0xFFFF) == (key565 & 0xFFFF);
            if (bb.df.bitsPerPixel == 16) {
                *o = From565To555(v) | (clear ? 0 : 0x8000);
            } else {
                *o = Up565(v) | (clear ? 0 : 0xFF000000u);
            }
            return true;
        };
    if (IsX1R5G5B5(s) && IsR5G6B5(d) && !keyed)
        return [](const Blt&, uint32_t v, uint32_t* o) { return *o = From555To565(v), true; };
    return nullptr;
}

void RunDirectPath(const Blt& b, DirectPixel pixel) {
    // Destination pixels are written only when the path returns true.
    for (int j = 0; j < b.height; ++j) {
        for (int i = 0; i < b.width; ++i) {
            uint32_t out;
            if (pixel(b, SourceValue(b, SourceAt(b, b.left + i, b.top + j)), &out))
                StorePixelCode(DestAt(b, i, j), b.df.bytesPerPixel, out);
        }
    }
}

// --- general conversion -------------------------------------------------------------------

const uint8_t kOrderedMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Narrows or widens one channel; the dither step may add one unit for what narrowing dropped.
uint32_t ConvertWithDither(Blt& b, int channel, uint32_t value, unsigned from, unsigned to, int x,
                           int y) {
    // Widening, dithering switched off, or a zero-width target all take the plain conversion.
    uint32_t out = ConvertChannelWidth(value, from, to);
    if (b.dither == 0 || from <= to || to == 0) return out;
    unsigned dropped = from - to;
    if (dropped >= 32) return out;
    uint32_t range = 1u << dropped;
    // Worked case, 8 to 5 bits: dropped is 3, range is 8, and lost is value & 7. With ordered
    // dithering, matrix entry 8 gives threshold 8 * 8 / 16 = 4, so lost 5 rounds up.
    uint32_t lost = value & (range - 1);
    if (b.dither == 1) {
        uint32_t threshold =
            static_cast<uint32_t>(static_cast<uint64_t>(kOrderedMatrix[y & 3][x & 3]) * range / 16);
        if (lost > threshold) ++out;
    } else if (b.dither == 2) {
        // Diffusion adds the lost bits to the channel's running remainder and rounds up once the
        // remainder reaches range, keeping the leftover.
        b.diffusion[channel] += lost;
        if (b.diffusion[channel] >= range) {
            b.diffusion[channel] -= range;
            ++out;
        }
    }
    // Rounding up is clamped, so a channel already at its maximum stays there.
    return out > WidthMax(to) ? WidthMax(to) : out;
}

// Key colour split into the source format's channels (for a palette source, the nearest
// entry's colour).
void KeyChannels(const Blt& b, uint32_t out[3]) {
    uint32_t code;
    // The key is encoded into the source's own format and split back into channels, so the
    // per-pixel test compares only what the source can hold; for a palette source, the encoded
    // index is looked up first.
    if (IsPalette(b.sf)) {
        code = Entry(b.sf, static_cast<uint8_t>(
                               EncodePixelColour(&b.sf, b.key >> 16, b.key >> 8, b.key, 0)));
    } else {
        code = EncodePixelColour(&b.sf, b.key >> 16, b.key >> 8, b.key, 0);
    }
    out[0] = ExtractChannel(code, b.sf.redMask, b.sf.redShift);
    out[1] = ExtractChannel(code, b.sf.greenMask, b.sf.greenShift);
    out[2] = ExtractChannel(code, b.sf.blueMask, b.sf.blueShift);
}

uint32_t AlphaImageRed(const Blt& b, int x, int y) {
    const uint8_t* p = b.alphaPixels + static_cast<std::ptrdiff_t>(y) * b.alphaPitch +
                       static_cast<std::ptrdiff_t>(x) * b.af.bytesPerPixel;
    // A palette alpha image gives the red of its entry colour; other alpha images give their own
    // red field.
    uint32_t v = b.af.bytesPerPixel == 1 ? Entry(b.af, *p) : LoadPixelCode(p, b.af.bytesPerPixel);
    return ExtractChannel(v, b.af.redMask, b.af.redShift);
}

void ConvertGeneral(Blt& b) {
    const PixelFormat& s = b.sf;
    const PixelFormat& d = b.df;
    uint32_t keyRgb[3] = {};
    if (b.keyToAlpha) KeyChannels(b, keyRgb);
    // Bits outside the four channels are cleared before the skip test.
    uint32_t channelMask = s.redMask | s.greenMask | s.blueMask | s.alphaMask;
    // The skip test compares a palette source's 0x00RRGGBB colour, or another source's code
    // limited to its bit depth.
    uint32_t skipKey = IsPalette(s) ? b.key & 0xFFFFFF : b.key & DepthMask(s.bitsPerPixel);
    // Width of the alpha value that will be converted: the alpha image's red, the source's alpha,
    // or the destination's own width when alpha is generated at full value; red's width when alpha
    // comes from red.
    unsigned alphaSourceWidth = b.alphaFromImage ? b.af.redWidth
                                : HasAlpha(s)    ? s.alphaWidth
                                                 : d.alphaWidth;
    if (b.alphaFromRed) alphaSourceWidth = s.redWidth;
    bool widthsDiffer = s.redWidth != d.redWidth || s.greenWidth != d.greenWidth ||
                        s.blueWidth != d.blueWidth || alphaSourceWidth != d.alphaWidth;
    for (int j = 0; j < b.height; ++j) {
        for (int i = 0; i < b.width; ++i) {
            int sx = b.left + i, sy = b.top + j;
            uint32_t v = SourceValue(b, SourceAt(b, sx, sy));
            uint32_t masked = IsPalette(s) ? v : v & channelMask;
            if (b.skipKey && masked == skipKey) continue;
            uint32_t r = ExtractChannel(v, s.redMask, s.redShift);
            uint32_t g = ExtractChannel(v, s.greenMask, s.greenShift);
            uint32_t bl = ExtractChannel(v, s.blueMask, s.blueShift);
            uint32_t a;
            if (b.keyToAlpha) {
                bool isKey = r == keyRgb[0] && g == keyRgb[1] && bl == keyRgb[2];
                // Key pixels get alpha 0 and others the destination's maximum, both already in the
                // destination width.
                a = isKey ? 0 : WidthMax(d.alphaWidth);
            } else if (b.alphaFromImage) {
                a = AlphaImageRed(b, sx, sy);
            } else if (HasAlpha(s)) {
                a = ExtractChannel(v, s.alphaMask, s.alphaShift);
            } else {
                a = WidthMax(d.alphaWidth);
            }
            // alphaFromRed overrides every other alpha source with the unconverted red.
            if (b.alphaFromRed) a = r;
            int dx = b.mirror ? b.destX + b.width - 1 - i : b.destX + i;
            int dy = b.destY + j;
            // Dither positions are destination coordinates, so the ordered pattern stays fixed to
            // the destination grid under mirroring.
            uint32_t outR = ConvertWithDither(b, 0, r, s.redWidth, d.redWidth, dx, dy);
            uint32_t outG = ConvertWithDither(b, 1, g, s.greenWidth, d.greenWidth, dx, dy);
            uint32_t outB = ConvertWithDither(b, 2, bl, s.blueWidth, d.blueWidth, dx, dy);
            // With key-to-alpha or without any alpha source the value is already in the
            // destination's width.
            uint32_t outA =
                (b.keyToAlpha || (!b.alphaFromImage && !HasAlpha(s) && !b.alphaFromRed))
                    ? a
                    : ConvertWithDither(b, 3, a, alphaSourceWidth, d.alphaWidth, dx, dy);
            // Colour is zeroed only after conversion, so diffusion remainders still advance for
            // alpha-only copies.
            if (b.alphaOnly) outR = outG = outB = 0;
            uint32_t code = PlaceChannel(outR, d.redShift) | PlaceChannel(outG, d.greenShift) |
                            PlaceChannel(outB, d.blueShift) | PlaceChannel(outA, d.alphaShift);
            // When any width differs, each placed channel is masked to its destination field
            // before being combined.
            if (widthsDiffer) {
                code = (PlaceChannel(outR, d.redShift) & d.redMask) |
                       (PlaceChannel(outG, d.greenShift) & d.greenMask) |
                       (PlaceChannel(outB, d.blueShift) & d.blueMask) |
                       (PlaceChannel(outA, d.alphaShift) & d.alphaMask);
            }
            int bytes = d.bytesPerPixel;
            // For 2- and 4-byte destinations, the destination's unused mask is added onto the
            // packed code.
            if (bytes == 2 || bytes == 4) code += d.unusedMask;
            StorePixelCode(DestAt(b, i, j), bytes, code);
        }
    }
}

}  // namespace

int ConvertPixelFormatBlt(uint8_t* destPixels, int destPitch, const PixelFormat* destFormat,
                          const uint8_t* sourcePixels, int sourcePitch,
                          const PixelFormat* sourceFormat, const uint8_t* alphaPixels,
                          int alphaPitch, const PixelFormat* alphaFormat, int destX, int destY,
                          const RECT* sourceRect, int mirror, int keyToAlpha, uint32_t keyColour,
                          int ditherMode, int alphaOnly, int alphaFromRed, int skipKey,
                          int paletteRemap) {
    Blt b{};
    b.dest = destPixels;
    b.destPitch = destPitch;
    // The formats are copied into the Blt; the pixel buffers are only referenced.
    b.df = *destFormat;
    b.src = sourcePixels;
    b.srcPitch = sourcePitch;
    b.sf = *sourceFormat;
    if (alphaFormat) b.af = *alphaFormat;
    b.alphaPixels = alphaPixels;
    b.alphaPitch = alphaPitch;
    b.destX = destX;
    b.destY = destY;
    b.left = sourceRect->left;
    b.top = sourceRect->top;
    b.width = sourceRect->right - sourceRect->left;
    b.height = sourceRect->bottom - sourceRect->top;
    // Right and bottom are exclusive, so left 2 and right 5 give width 3; empty or inverted
    // rectangles return -1.
    if (b.width <= 0 || b.height <= 0) return -1;
    b.key = keyColour;
    b.dither = ditherMode;
    // Only the value 1 turns on mirroring, key-to-alpha or skipping; alphaOnly and alphaFromRed
    // accept any nonzero value.
    b.mirror = mirror == 1;
    b.alphaOnly = alphaOnly != 0;
    b.alphaFromRed = alphaFromRed != 0;
    b.alphaImage = alphaFormat != nullptr && alphaPixels != nullptr;

    bool destAlpha = HasAlpha(b.df);
    // Alpha is transferred when the destination has alpha and either an alpha image or the source
    // supplies it.
    bool transferAlpha = destAlpha && (b.alphaImage || HasAlpha(b.sf));
    b.alphaFromImage = destAlpha && b.alphaImage && !HasAlpha(b.sf);
    // Key-to-alpha generates alpha only when nothing else provides it and the destination can hold
    // it.
    b.keyToAlpha = keyToAlpha == 1 && !transferAlpha && destAlpha && !b.alphaFromRed;
    // Skipping is dropped under mirroring.
    b.skipKey = skipKey == 1 && !b.mirror;

    // The table remap runs only between two palettes that differ somewhere in their full tables.
    if (paletteRemap == 1 && IsPalette(b.sf) && IsPalette(b.df) && !b.mirror &&
        std::memcmp(b.sf.palette, b.df.palette, sizeof(b.sf.palette)) != 0)
        return RemapPalette(b);

    if (b.df.bitsPerPixel == 8) {
        // A deeper source is encoded colour by colour into the destination palette.
        if (b.sf.bitsPerPixel != 8 && !b.alphaFromRed && !b.mirror) return EncodeIntoPalette(b);
        // An 8-bit source is copied as plain indices and the highest index is returned; otherwise
        // conversion continues below.
        if (!b.alphaOnly && !b.skipKey && !b.alphaFromRed && !b.mirror) return CopyIndices(b);
    }

    // A byte copy is used only when there is no alpha to generate or replace and no colour to
    // drop.
    if (SameLayout(b) && !b.keyToAlpha && !b.alphaImage && !b.alphaOnly && !b.alphaFromRed) {
        CopySameLayout(b);
        return 0;
    }
    bool directAllowed =
        !b.alphaImage && b.dither == 0 && !b.alphaOnly && !b.alphaFromRed && !b.mirror;
    if (directAllowed) {
        if (DirectPixel pixel = ChooseDirectPath(b)) {
            RunDirectPath(b, pixel);
            return 0;
        }
    }
    // Handles every remaining combination, including pairs that the direct paths decline.
    ConvertGeneral(b);
    return 0;
}
