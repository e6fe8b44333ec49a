/*
 * Draws one MEMIMG onto another pixel by pixel with plain integer formulas. ReferenceBlitAt takes
 * the blend mode, parameter, tint and draw area from DrawSettings and clips the placed source to
 * the area and the destination. For each pixel it decides whether to skip it (run map, colour key
 * or zero alpha) and which weights apply. It then hands the channels to XrgbPixel for format 1 or
 * Rgb565Pixel for format 0, or to the two-pixel path for plain RGB565 add and subtract. The
 * saturating add and subtract helpers serve modes 2 and 3.
 */
#include "reference_blit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/soft_blend.h"

namespace {

using i64 = std::int64_t;

// Rounds toward negative infinity: for -7 / 2 the quotient -3 has a nonzero remainder and the
// signs differ, so the result is -4.
i64 FloorDiv(i64 a, i64 b) {
    i64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// d + floor((x - d) * product(w) / 256^n)
int StepN(int d, int x, const std::vector<int>& w) {
    // For d = 100, x = 200, w = {128}: 100 + floor(100 * 128 / 256) = 150. Each weight adds a
    // factor of 256 to the denominator, and no weights returns x. 64-bit products keep several
    // 8-bit weights from overflowing.
    i64 prod = 1, denom = 1;
    for (int v : w) {
        prod *= v;
        denom *= 256;
    }
    if (w.empty()) return x;
    return int(FloorDiv(denom * d + (x - d) * prod, denom));
}

int ScaleRef(int a, int v) {
    // Scales v by a out of 255, truncating; a = 255 leaves v unchanged.
    return a * v / 255;
}
int SignedScaleRef(int a, int x) {
    // For a = 128 and x = -10, -1280 / 255 gives -5, not the floor -6.
    return a * x / 255;  // C++ division truncates toward zero
}

DWORD ReadPixel(const MEMIMG* img, int x, int y) {
    // Copies only bytesPerPixel bytes into a zeroed DWORD, so the rest of a 1- or 2-byte pixel
    // reads as 0.
    DWORD v = 0;
    const int bytes = img->base->bytesPerPixel;
    std::memcpy(&v, img->pixels + y * img->base->pitch + x * bytes, bytes);
    return v;
}
void WritePixel(MEMIMG* img, int x, int y, DWORD v) {
    const int bytes = img->base->bytesPerPixel;
    // Stores only the low bytesPerPixel bytes of v, so an RGB565 value loses its upper bits.
    std::memcpy(img->pixels + y * img->base->pitch + x * bytes, &v, bytes);
}

// Per-blit state filled by ReferenceBlitAt. tint is set when any multiplier differs from 255,
// graph when a blend graph is given, and runMap when the run map chooses the drawn pixels.
struct Settings {
    int mode, p;
    bool tint;
    int t[3];  // blue, green, red multipliers
    bool graph;
    bool runMap;
    int flag;
};

// --- XRGB8888, channel by channel.

DWORD AddXrgbRef(DWORD x, DWORD y, bool keep) {
    // Saturating per-channel add. Green and red drop their low bit before adding and take the
    // carry of the channel below in that bit; keep ORs the dropped bits back. Blues 200 + 100 =
    // 300 saturate to 255 and set green's bit 0. A red carry appears in bit 24.
    const int xb = x & 0xFF, xg = (x >> 8) & 0xFF, xr = (x >> 16) & 0xFF;
    const int yb = y & 0xFF, yg = (y >> 8) & 0xFF, yr = (y >> 16) & 0xFF;
    const int b = xb + yb, g = (xg & 0xFE) + (yg & 0xFE), r = (xr & 0xFE) + (yr & 0xFE);
    const int cb = b > 255, cg = g > 255, cr = r > 255;
    const int ob = cb ? 255 : b;
    const int og = cg ? 255 : (g | cb | (keep ? (xg | yg) & 1 : 0));
    const int orr = cr ? 255 : (r | cg | (keep ? (xr | yr) & 1 : 0));
    return DWORD(ob) | DWORD(og) << 8 | DWORD(orr) << 16 | DWORD(cr) << 24;
}

// Subtracts x from y per channel, clamping at 0. Green and red force y's low bit on and clear x's,
// then subtract the borrow of the channel below: yg = 10, xg = 4 with a blue borrow gives 11 - 4 -
// 1 = 6.
DWORD SubtractXrgbRef(DWORD x, DWORD y) {
    const int xb = x & 0xFF, xg = (x >> 8) & 0xFF, xr = (x >> 16) & 0xFF;
    const int yb = y & 0xFF, yg = (y >> 8) & 0xFF, yr = (y >> 16) & 0xFF;
    const int t = yb - xb;
    const int bb = t < 0;
    const int ob = bb ? 0 : t;
    const int bg = (yg | 1) < (xg & 0xFE);
    const int og = bg ? 0 : (yg | 1) - (xg & 0xFE) - bb;
    const int br = (yr | 1) < (xr & 0xFE);
    const int orr = br ? 0 : (yr | 1) - (xr & 0xFE) - bg;
    return DWORD(ob) | DWORD(og) << 8 | DWORD(orr) << 16;
}

// Returns false when the pixel is skipped.
bool XrgbPixel(const Settings& st, bool srcAlpha, bool paletted, DWORD s, int a, int w, bool useA,
               DWORD d, DWORD* out) {
    // l holds the weights multiplied into the blend, the graph ramp value first and then alpha.
    // plain marks the untinted, unweighted cases that have exact shortcuts below.
    const int mode = st.mode, p = st.p;
    std::vector<int> l;
    if (st.graph) l.push_back(w);
    if (useA) l.push_back(a);
    const bool plain = !st.graph && !st.tint && !srcAlpha && !st.runMap;
    if (mode == 0 && l.empty() && !st.tint) {
        *out = s;
        return true;
    }
    // Mode 1 at p = 128 halves each channel before adding, so 255 and 1 give 127 + 0 = 127, not
    // 128.
    if (mode == 1 && plain && p == 128) {
        DWORD r = 0;
        for (int c = 0; c < 3; ++c) {
            r |= DWORD(((s >> (8 * c)) & 0xFF) / 2 + ((d >> (8 * c)) & 0xFF) / 2) << (8 * c);
        }
        *out = r;
        return true;
    }
    if ((mode == 2 || mode == 3) && plain && p == 255) {
        *out = mode == 2 ? AddXrgbRef(s, d, false) : SubtractXrgbRef(s, d);
        return true;
    }
    // General path, one byte channel at a time: mode 10 inverts the source and tint scales it,
    // then the mode picks the formula.
    DWORD rgb = 0;
    for (int c = 0; c < 3; ++c) {
        int x = (s >> (8 * c)) & 0xFF;
        const int dc = (d >> (8 * c)) & 0xFF;
        if (mode == 10) x = 255 - x;
        if (st.tint) x = ScaleRef(st.t[c], x);
        i64 prod = 1;
        for (int v : l)
            prod *= v;
        // One factor of 256 per weight plus one more, e.g. 65536 with one weight.
        const i64 denom = i64{1} << (8 * (l.size() + 1));
        std::vector<int> lp = l;
        lp.push_back(p);
        int v = 0;
        switch (mode) {
            case 0:
                v = StepN(dc, x, l);
                break;
            case 1:
            case 10:
                v = StepN(dc, x, lp);
                break;
            case 2:
            case 3:
                v = l.empty() ? ScaleRef(p, x) : int(i64(x) * prod * p / denom);
                break;
            case 4:
                // Multiplies source, destination and weights; with no weights 255 * 255 / 256
                // gives 254.
                v = int(i64(dc) * x * prod / denom);
                break;
            case 11:
                // Mode 11 moves from the destination toward the product (x * dc) >> 8, weighted by
                // l and p.
                v = StepN(dc, (x * dc) >> 8, lp);
                break;
        }
        rgb |= DWORD(v) << (8 * c);
    }
    // Modes 2 and 3 combine the scaled channels with the destination through the saturating
    // helpers; the other modes keep the destination's top byte.
    if (mode == 2) {
        *out = AddXrgbRef(rgb, d, true);
    } else if (mode == 3) {
        *out = SubtractXrgbRef(rgb, d);
    } else {
        *out = (d & 0xFF000000) | rgb;
    }
    return true;
}

// --- RGB565, channel by channel.

const int kShift[3] = {0, 5, 11};
// Per channel, index 0 blue, 1 green and 2 red: the bit offset in kShift, the bit count, and the
// largest value in an RGB565 pixel.
const int kBits[3] = {5, 6, 5};
const int kMax[3] = {31, 63, 31};

int Ch(DWORD v, int c) {
    return int((v >> kShift[c]) & DWORD(kMax[c]));
}
DWORD Pack(const int v[3]) {
    return DWORD(v[0]) | DWORD(v[1]) << 5 | DWORD(v[2]) << 11;
}

// Blue adds all 5 bits and saturates at 31. Green and red add their top bits and put the carry
// from below, plus the dropped low bits when keep is set, into bit 0. Red saturates once its
// top-four-bit sum exceeds 15: reds 20 and 20 give 10 + 10 = 20, hence 31.
DWORD AddRgb565Ref(DWORD x, DWORD y, bool keep) {
    const int bsum = Ch(x, 0) + Ch(y, 0);
    const int cb = bsum > 31;
    const int b = cb ? 31 : bsum;
    const int g5 = (Ch(x, 1) >> 1) + (Ch(y, 1) >> 1);
    const int cg = g5 > 31;
    const int glow = cb | (keep ? (Ch(x, 1) | Ch(y, 1)) & 1 : 0);
    const int g = (cg ? 31 : g5) << 1 | glow;
    const int r4 = (Ch(x, 2) >> 1) + (Ch(y, 2) >> 1);
    const int r = r4 > 15 ? 31 : (r4 << 1 | cg | (keep ? (Ch(x, 2) | Ch(y, 2)) & 1 : 0));
    const int v[3] = {b, g, r};
    return Pack(v);
}

// Green and red subtract their top bits only; red's low bit is set when green did not borrow.
DWORD SubtractRgb565Ref(DWORD x, DWORD y) {
    const int b = std::max(0, Ch(y, 0) - Ch(x, 0));
    const int gd = (Ch(y, 1) >> 1) - (Ch(x, 1) >> 1);
    const int g = 2 * std::max(0, gd);
    const int rd = (Ch(y, 2) >> 1) - (Ch(x, 2) >> 1);
    const int r = rd < 0 ? 0 : 2 * rd + (gd >= 0 ? 1 : 0);
    const int v[3] = {b, g, r};
    return Pack(v);
}

// Adds two RGB565 pixels packed in one DWORD, the left one in bits 0 to 15, with a single 64-bit
// sum; k is the carry out of bit 31.
DWORD AddPairRef(DWORD x2, DWORD y2) {
    const std::uint64_t u = std::uint64_t(x2 & 0xF7DEF7DFu) + std::uint64_t(y2 & 0xF7DEF7DFu);
    const std::uint64_t k = u >> 32;
    const std::uint64_t c = u & 0x08210820u;
    return DWORD((u | (c - ((c >> 5) | (k << 27)))) & 0xFFFFFFFFu);
}

DWORD SubtractPairRef(DWORD x2, DWORD y2) {
    // Same packing as AddPairRef. The 64-bit difference keeps its sign, and v64 >= 0 decides the
    // top five bits of the result.
    const i64 v64 = i64(y2 | 0x08210820u) - i64(x2 & 0xF7DEF7DFu);
    const DWORD v = DWORD(v64 & 0xFFFFFFFF);
    const DWORD c = v & 0x08210820u;
    return v & ((c - (c >> 5)) | (v64 >= 0 ? 0xF8000000u : 0u));
}

int Tint565(const Settings& st, int c, int v) {
    return st.tint ? ScaleRef(st.t[c], v) : v;
}

// alphaForm: the pixel's alpha weights the result. opaque alpha pixels and sources without
// alpha come with alphaForm false.
DWORD Rgb565Pixel(const Settings& st, bool srcAlpha, DWORD s, int a, int w, bool alphaForm,
                  bool rawCopy, DWORD d) {
    // alphaForm and st.graph add a and w as weights; rawCopy returns the source word unchanged,
    // alpha bits included.
    const int mode = st.mode, p = st.p;
    if (rawCopy) return s;
    if (mode == 0 && !st.graph && !st.tint && !alphaForm) return s;
    const bool plain = !st.graph && !st.tint && !srcAlpha && !st.runMap;
    if (mode == 1 && plain && p == 128) {
        int v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = Ch(s, c) / 2 + Ch(d, c) / 2;
        return Pack(v);
    }
    int v[3];
    for (int c = 0; c < 3; ++c) {
        const int sc = Ch(s, c), dc = Ch(d, c), n = kBits[c];
        std::vector<int> l;
        if (alphaForm) l.push_back(a);
        if (st.graph) l.push_back(w);
        std::vector<int> lp = l;
        lp.push_back(p);
        switch (mode) {
            case 0:
                v[c] = StepN(dc, Tint565(st, c, sc), l);
                break;
            case 1:
            case 10: {
                const int x = Tint565(st, c, mode == 10 ? kMax[c] - sc : sc);
                if (l.empty() && mode == 1 && plain) {
                    // p is reduced to 6 bits: p = 200 gives 50, so (sc * 50 + dc * 13) / 63.
                    v[c] = (sc * (p >> 2) + dc * (63 - (p >> 2))) / 63;
                } else if (l.empty()) {
                    // Tinted or inverted blends move from the destination by p / 255 of the
                    // difference, truncated toward zero.
                    v[c] = dc + SignedScaleRef(p, x - dc);
                } else {
                    v[c] = StepN(dc, x, lp);
                }
                break;
            }
            case 2:
            case 3: {
                int x;
                // Each weight divides by 256 through a shift before the result is scaled by p out
                // of 255.
                if (alphaForm && st.graph) {
                    x = (Tint565(st, c, sc) * a * w) >> 16;
                } else if (alphaForm) {
                    x = Tint565(st, c, (sc * a) >> 8);
                } else if (st.graph) {
                    x = (Tint565(st, c, sc) * w) >> 8;
                } else {
                    x = Tint565(st, c, sc);
                }
                v[c] = ScaleRef(p, x);
                break;
            }
            case 4: {
                i64 prod = i64(Tint565(st, c, sc)) * dc;
                for (int wt : l)
                    prod *= wt;
                // Shifting by the channel's bit count plus 8 per weight brings the product back
                // into range: blue 31 * 31 >> 5 = 30.
                v[c] = int(prod >> (n + 8 * int(l.size())));
                break;
            }
            case 11: {
                // m is the channel product brought back to n bits.
                const int m = (Tint565(st, c, sc) * dc) >> n;
                if (l.empty()) {
                    v[c] = dc + SignedScaleRef(p, m - dc);
                } else if (c == 1 && alphaForm && !st.graph && !st.tint) {
                    // Green weighted by alpha alone is StepN(dc, m, {a, p}) but keeps five of the
                    // six bits that >> 6 drops from m: (sc * dc) >> 1 - 32 * dc is 32 * (m - dc)
                    // with that fraction. Hence the divisor 2097152 = 32 * 256 * 256.
                    v[c] = int(FloorDiv(i64{2097152} * dc + i64(((sc * dc) >> 1) - 32 * dc) * a * p,
                                        2097152));
                } else {
                    v[c] = StepN(dc, m, lp);
                }
                break;
            }
        }
    }
    if (mode == 2) return AddRgb565Ref(Pack(v), d, true);
    if (mode == 3) return SubtractRgb565Ref(Pack(v), d);
    return Pack(v);
}

// Per-pixel kinds decoded from a run map (0, 1, 2), row by row.
std::vector<int> DecodeRunMap(const MEMIMG* src) {
    // Each byte holds a kind in its top two bits and a run length minus one in the low six, so 1
    // to 64 pixels; kind 3 ends the row. The result has one entry per source pixel in row order,
    // indexed as sy * width + sx.
    std::vector<int> kinds;
    const BYTE* m = src->base->runMap;
    for (int y = 0; y < src->height; ++y) {
        for (;;) {
            const int kind = *m >> 6, len = (*m & 63) + 1;
            ++m;
            if (kind == 3) break;
            for (int i = 0; i < len; ++i)
                kinds.push_back(kind);
        }
    }
    return kinds;
}

}  // namespace

void ReferenceBlitAt(MEMIMG* dest, const MEMIMG* source, int x, int y, int flag,
                     const MEMIMG* blendGraph) {
    const MemImgBase* sb = source->base;
    const MemImgBase* db = dest->base;
    // Draws nothing when the formats differ, the destination is paletted or has alpha, or the
    // format is above 1.
    if (sb->format != db->format || db->paletted || db->alpha || sb->format > 1) return;
    Settings st{};
    st.mode = DrawSettings.blendMode;
    st.p = DrawSettings.blendParameter;
    for (int c = 0; c < 3; ++c)
        st.t[c] = DrawSettings.drawTint[c];
    st.tint = !(st.t[0] == 255 && st.t[1] == 255 && st.t[2] == 255);
    st.graph = blendGraph != nullptr;
    st.flag = flag;
    // Modes 5 to 9 and above 11 have no formula here and draw nothing.
    if (st.mode > 11 || (st.mode >= 5 && st.mode <= 9)) return;
    // A full-strength mode 1 blend is a copy, so it takes the mode 0 formulas.
    if (st.mode == 1 && st.p == 255) st.mode = 0;
    // At p = 0 these modes would leave the destination as it is.
    if ((st.mode == 1 || st.mode == 2 || st.mode == 3) && st.p == 0) return;

    const RECT area = DrawSettings.drawArea;
    // Clips to the placed source, the draw area and the destination: x = -2 with source width 10,
    // area 0 to 100 and destination width 5 gives left 0 and right 5.
    const int left = std::max({x, int(area.left), 0});
    const int top = std::max({y, int(area.top), 0});
    const int right = std::min({x + source->width, int(area.right), dest->width});
    const int bottom = std::min({y + source->height, int(area.bottom), dest->height});
    if (right <= left || bottom <= top) return;
    // The run map covers the whole source, so it is used only when flag is 1 and nothing is
    // clipped.
    st.runMap = flag == 1 && sb->runMapValid && right - left == source->width &&
                bottom - top == source->height;
    std::vector<int> kinds;
    if (st.runMap) kinds = DecodeRunMap(source);

    const bool fmt565 = sb->format == 0;
    const bool paletted = sb->paletted != 0;
    const bool srcAlpha = sb->alpha != 0;
    const bool plain = !st.graph && !st.tint;
    // Paletted kernels that compare the key's low byte only.
    const bool lowByteKey = paletted && plain &&
                            (st.mode == 0 || (st.mode == 1 && (fmt565 || st.p == 128)) ||
                             ((st.mode == 2 || st.mode == 3) && st.p == 255));
    // pairs picks the two-pixel path for plain RGB565 add or subtract at p = 255 with no alpha and
    // no run map.
    const bool pairs =
        fmt565 && !srcAlpha && plain && !st.runMap && (st.mode == 2 || st.mode == 3) && st.p == 255;

    for (int dy = top; dy < bottom; ++dy) {
        const int sy = dy - y;
        for (int dx = left; dx < right; ++dx) {
            const int sx = dx - x;
            const DWORD raw = ReadPixel(source, sx, sy);
            DWORD s = raw;
            if (paletted) {
                // Paletted sources look the raw index up in a table of WORDs for RGB565 and of
                // DWORDs otherwise.
                s = fmt565 ? reinterpret_cast<const WORD*>(sb->paletteBlock)[raw]
                           : reinterpret_cast<const DWORD*>(sb->paletteBlock)[raw];
            } else if (fmt565) {
                s = raw & 0xFFFF;
            }
            // Alpha sits in bits 16 to 23 of a 4-byte RGB565 pixel and in the top byte of format
            // 1.
            const int a = !srcAlpha ? 0 : fmt565 ? int((raw >> 16) & 0xFF) : int(raw >> 24);
            // The blend graph is read at source coordinates and mapped through BlendGraphRamp.
            const int w = st.graph ? BlendGraphRamp[ReadPixel(blendGraph, sx, sy)] : 0;
            const DWORD d = ReadPixel(dest, dx, dy);
            if (pairs) {
                // Pairs are counted from left, so the first clipped column always starts a pair.
                const int col = dx - left;
                if (col % 2 == 1) continue;  // written with its left neighbour
                const bool haveRight = dx + 1 < right;
                const auto isKey = [&](DWORD r) {
                    return flag && (lowByteKey ? r == (sb->transparentColour & 0xFF)
                                               : r == sb->transparentColour);
                };
                const auto single = [&](DWORD sv, DWORD dv) {
                    return st.mode == 2 ? AddRgb565Ref(sv, dv, false) : SubtractRgb565Ref(sv, dv);
                };
                const bool leftKey = isKey(raw);
                DWORD raw1 = 0, s1 = 0, d1 = 0;
                if (haveRight) {
                    raw1 = ReadPixel(source, sx + 1, sy);
                    s1 = paletted ? reinterpret_cast<const WORD*>(sb->paletteBlock)[raw1] : raw1;
                    d1 = ReadPixel(dest, dx + 1, dy);
                }
                const bool rightKey = haveRight && isKey(raw1);
                // A keyed pixel or an unpaired last column falls back to the single-pixel helpers,
                // so keyed pixels stay untouched.
                if (!haveRight || leftKey || rightKey) {
                    if (!leftKey) WritePixel(dest, dx, dy, single(s, d));
                    if (haveRight && !rightKey) WritePixel(dest, dx + 1, dy, single(s1, d1));
                } else {
                    const DWORD r = st.mode == 2 ? AddPairRef(s | s1 << 16, d | d1 << 16)
                                                 : SubtractPairRef(s | s1 << 16, d | d1 << 16);
                    // The low half of the packed result is the left pixel and the high half the
                    // right one.
                    WritePixel(dest, dx, dy, r & 0xFFFF);
                    WritePixel(dest, dx + 1, dy, r >> 16);
                }
                continue;
            }
            bool alphaForm = false;
            bool rawCopy = false;
            if (st.runMap) {
                const int kind = kinds[sy * source->width + sx];
                // Kind 0 pixels are skipped; kind 2 is weighted by alpha when the source has
                // alpha, and other kinds draw without it.
                if (kind == 0) continue;
                alphaForm = srcAlpha && kind == 2;
            } else if (!srcAlpha) {
                if (flag) {
                    const bool key = lowByteKey ? raw == (sb->transparentColour & 0xFF)
                                                : raw == sb->transparentColour;
                    if (key) continue;
                }
            } else if (flag) {
                // Zero alpha skips only in modes 0 to 3 and RGB565 mode 10; alpha 255 draws
                // unweighted.
                const bool zeroSkips = st.mode <= 3 || (fmt565 && st.mode == 10);
                if (a == 0 && zeroSkips) continue;
                alphaForm = a != 255;
            } else {
                // Without the flag, plain mode 0 copies the raw source with its alpha bits; every
                // other case weights by alpha, even at 255.
                rawCopy = st.mode == 0 && plain;
                alphaForm = !rawCopy;
            }
            if (fmt565) {
                WritePixel(dest, dx, dy, Rgb565Pixel(st, srcAlpha, s, a, w, alphaForm, rawCopy, d));
            } else {
                DWORD out;
                // XrgbPixel receives alphaForm as its useA argument.
                if (XrgbPixel(st, srcAlpha, paletted, s, a, w, alphaForm, d, &out)) {
                    WritePixel(dest, dx, dy, out);
                }
            }
        }
    }
}
