/*
 * Computes, one pixel at a time, what the software blit, triangle and fill kernels should write,
 * so the differential tests have something to compare with. StretchBlit, Triangle and FillRect
 * walk the destination pixels inside the draw area clipped by Area. They read each destination
 * pixel and pass it, with the source texel or solid colour, to TexelPixel or SolidPixel. Those two
 * apply Effective's mode shortcuts and the colour-key and alpha skip rules, and then Blend does
 * the per-channel arithmetic. All drawing state comes from the global DrawSettings through
 * CurrentState at the start of each operation, and graph weights come from BlendGraphRamp.
 */
#include "soft_reference.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/soft_blend.h"

namespace ref {
namespace {

// Division that rounds toward minus infinity rather than truncating. For -3 / 2, q starts at -1
// with remainder -1 and the signs differ, so q drops to -2. b must not be zero; every caller here
// passes a positive power of two.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// step, step2, step3 as weighted moves toward s, rounded toward minus infinity.
int StepN(int d, int s, const int* w, int n) {
    // Returns d + floor((s - d) * w[0] * ... * w[n-1] / 256^n) in 64 bits, and with n = 0 it
    // returns s exactly. Example: d = 200, s = 100, w = {128} gives 200 + floor(-12800 / 256) =
    // 150, while d = 0, s = 1, w = {255} stays 0.
    int64_t prod = s - d, den = 1;
    for (int i = 0; i < n; ++i) {
        prod *= w[i];
        den *= 256;
    }
    return int(d + FloorDiv(prod, den));
}
// Truncating scale by a / 255, so a = 255 leaves v unchanged and a = 128 turns 255 into 128.
int ScaleOf(int a, int v) {
    return a * v / 255;
}
// For a negative x this moves toward zero, so 128 * -3 / 255 gives -1 where a floor would give -2.
int SignedScaleOf(int a, int x) {
    return a * x / 255;
}  // C++ division truncates toward zero

// Field positions of a packed pixel, indexed 0 = blue, 1 = green, 2 = red to match State::tint.
// max is 2^bits - 1 and doubles as the mask.
struct Layout {
    int shift[3], bits[3], max[3];
};
const Layout kXrgb{{0, 8, 16}, {8, 8, 8}, {255, 255, 255}};
const Layout kRgb565{{0, 5, 11}, {5, 6, 5}, {31, 63, 31}};
const Layout& LayoutOf(int format) {
    return format == MemImgFormatRgb565 ? kRgb565 : kXrgb;
}

int Ch(const Layout& l, uint32_t v, int c) {
    return int(v >> l.shift[c]) & l.max[c];
}
// Channels are ORed in without masking, so each must already lie within 0..max or it spills into
// the next field.
uint32_t Pack(const Layout& l, const int ch[3]) {
    uint32_t v = 0;
    for (int c = 0; c < 3; ++c)
        v |= uint32_t(ch[c]) << l.shift[c];
    return v;
}

// The packed helpers, channel by channel as the rules describe them.
uint32_t AddXrgb(uint32_t x, uint32_t y, bool keep) {
    // Saturating per-channel add. Blue adds all 8 bits, but green and red add only their upper 7
    // bits and rebuild their low bit from the carry of the channel below, plus either input's low
    // bit when keep is set. An overflowing channel becomes 255, and red's overflow lands in bit
    // 24. Example: blues 200 + 100 give 255, and greens 0x10 + 0x20 give 0x31.
    const int b = int(x & 255) + int(y & 255);
    const int g = int(x >> 8 & 0xFE) + int(y >> 8 & 0xFE);
    const int r = int(x >> 16 & 0xFE) + int(y >> 16 & 0xFE);
    const int cb = b > 255, cg = g > 255, cr = r > 255;
    const int kg = keep ? int((x | y) >> 8 & 1) : 0, kr = keep ? int((x | y) >> 16 & 1) : 0;
    const int nb = cb ? 255 : b;
    const int ng = cg ? 255 : (g | cb | kg);
    const int nr = cr ? 255 : (r | cg | kr);
    return uint32_t(cr) << 24 | uint32_t(nr) << 16 | uint32_t(ng) << 8 | uint32_t(nb);
}
uint32_t SubXrgb(uint32_t x, uint32_t y) {
    // Destination y minus source x per channel, clamped at 0. Green and red subtract the source
    // with its low bit cleared from the destination with its low bit set, minus the borrow below.
    // Example: blues 5 - 10 give 0 with a borrow, so greens 0x30 - 0x20 give 0x31 - 0x20 - 1 =
    // 0x10. The top byte is always zero.
    const int t = int(y & 255) - int(x & 255);
    const int bb = t < 0;
    const int yg = int(y >> 8 & 255) | 1, xg = int(x >> 8 & 0xFE);
    const int bg = yg < xg;
    const int yr = int(y >> 16 & 255) | 1, xr = int(x >> 16 & 0xFE);
    const int br = yr < xr;
    const int nb = bb ? 0 : t;
    const int ng = bg ? 0 : yg - xg - bb;
    const int nr = br ? 0 : yr - xr - bg;
    return uint32_t(nr) << 16 | uint32_t(ng) << 8 | uint32_t(nb);
}
uint32_t Add565(uint32_t x, uint32_t y, bool keep) {
    // RGB565 form of AddXrgb, adding blue's 5 bits, green's top 5 and red's top 4, each
    // saturating. Example: reds 20 + 20 give top halves 10 + 10 = 20 > 15, so red saturates to 31.
    const int b = int(x & 31) + int(y & 31);
    const int cb = b > 31;
    const int gs = int(x >> 6 & 31) + int(y >> 6 & 31);
    const int cg = gs > 31;
    const int rs = int(x >> 12 & 15) + int(y >> 12 & 15);
    const int kg = keep ? int((x | y) >> 5 & 1) : 0, kr = keep ? int((x | y) >> 11 & 1) : 0;
    const int nb = cb ? 31 : b;
    const int ng = (cg ? 31 : gs) << 1 | cb | kg;
    const int nr = rs > 15 ? 31 : (rs << 1 | cg | kr);
    return uint32_t(nr) << 11 | uint32_t(ng) << 5 | uint32_t(nb);
}
uint32_t Sub565(uint32_t x, uint32_t y) {
    // Destination minus source per channel, clamped at 0, on the same bit ranges as Add565.
    // Green's low bit ends up 0, and red's low bit is 1 only when green did not go negative.
    // Example: greens 40 - 10 give top halves 20 - 5 = 15, so green is 30.
    const int nb = std::max(0, int(y & 31) - int(x & 31));
    const int gd = int(y >> 6 & 31) - int(x >> 6 & 31);
    const int ng = 2 * std::max(0, gd);
    const int rd = int(y >> 12 & 15) - int(x >> 12 & 15);
    const int nr = rd < 0 ? 0 : 2 * rd + (gd >= 0 ? 1 : 0);
    return uint32_t(nr) << 11 | uint32_t(ng) << 5 | uint32_t(nb);
}

// One blend of a prepared colour (raw channels s, before tint and inversion) into dest.
uint32_t Blend(int format, const State& st, bool tintOn, uint32_t colour, bool graph, int w,
               bool alphaForm, int a, uint32_t dest) {
    // s holds the source channels, inverted to max - s in mode 10, t holds them after the tint,
    // and d holds the destination. weights collects the graph weight, then the alpha (k of them),
    // and keeps a spare slot for P. keep4 carries an XRGB destination's top byte into the weighted
    // copy and into modes 1, 4, 10 and 11.
    const Layout& l = LayoutOf(format);
    const bool xrgb = format == MemImgFormatXrgb8888;
    const int mode = st.mode;
    int s[3], d[3], out[3];
    for (int c = 0; c < 3; ++c) {
        s[c] = Ch(l, colour, c);
        d[c] = Ch(l, dest, c);
        if (mode == 10) s[c] = l.max[c] - s[c];
    }
    int t[3];
    for (int c = 0; c < 3; ++c)
        t[c] = tintOn ? ScaleOf(st.tint[c], s[c]) : s[c];
    int weights[3], k = 0;
    if (graph) weights[k++] = w;
    if (alphaForm) weights[k++] = a;
    const uint32_t keep4 = xrgb ? (dest & 0xFF000000u) : 0;
    if (mode == 0) {
        // Unweighted, untinted copy returns the source word itself, including an XRGB source's top
        // byte.
        if (k == 0 && !tintOn) return xrgb ? colour : (colour & 0xFFFF);
        for (int c = 0; c < 3; ++c)
            out[c] = StepN(d[c], t[c], weights, k);
        return keep4 | Pack(l, out);
    }
    if (mode == 2 || mode == 3) {
        // x is the amount each channel adds or subtracts. In XRGB, t is multiplied by every weight
        // and by P, then divided by 256 per factor, or by 255 when P is alone. For example, t =
        // 200, w = 128, P = 255 gives 200 * 128 * 255 >> 16 = 99. RGB565 scales P last, and with
        // alpha alone it weights the untinted s before tinting.
        int x[3];
        for (int c = 0; c < 3; ++c) {
            if (xrgb) {
                int64_t v = t[c];
                for (int i = 0; i < k; ++i)
                    v *= weights[i];
                x[c] = k == 0 ? ScaleOf(st.p, t[c]) : int(v * st.p >> (8 * (k + 1)));
            } else {
                int v = t[c];
                if (graph && alphaForm) v = t[c] * w * a >> 16;
                if (graph && !alphaForm) v = t[c] * w >> 8;
                if (!graph && alphaForm) {
                    v = s[c] * a >> 8;
                    if (tintOn) v = ScaleOf(st.tint[c], v);
                }
                x[c] = ScaleOf(st.p, v);
            }
        }
        const uint32_t X = Pack(l, x);
        if (mode == 2) return xrgb ? AddXrgb(X, dest, true) : Add565(X, dest, true);
        return xrgb ? SubXrgb(X, dest) : Sub565(X, dest);
    }
    // Only modes 1, 4, 10 and 11 reach here after Effective.
    for (int c = 0; c < 3; ++c) {
        const int n = l.bits[c];
        // Mode 4 multiplies t by d and the weights, then shifts down by the channel bits plus 8
        // per weight; P is not used. XRGB t = 128, d = 200 gives 25600 >> 8 = 100.
        if (mode == 4) {
            int64_t v = int64_t(t[c]) * d[c];
            for (int i = 0; i < k; ++i)
                v *= weights[i];
            out[c] = int(v >> (n + 8 * k));
            continue;
        }
        const int target = mode == 11 ? (t[c] * d[c]) >> n : t[c];
        // Mode 11 RGB565 green with alpha only and no tint uses its own floored formula. s = d =
        // 63, a = P = 255 gives f = -32 and floor((132120576 - 2080800) / 2097152) = 62.
        if (!xrgb && mode == 11 && c == 1 && alphaForm && !graph && !tintOn) {
            const int64_t f = ((s[c] * d[c]) >> 1) - 32 * d[c];
            out[c] = int(FloorDiv(2097152LL * d[c] + f * a * st.p, 2097152));
            continue;
        }
        // Unweighted RGB565 moves by P / 255 truncated toward zero, whereas the rest floor through
        // StepN. For d = 3, target 0, P = 128, this gives 2 here but 1 through StepN.
        if (k == 0 && !xrgb) {
            out[c] = d[c] + SignedScaleOf(st.p, target - d[c]);
            continue;
        }
        weights[k] = st.p;
        out[c] = StepN(d[c], target, weights, k + 1);
    }
    return keep4 | Pack(l, out);
}

// Mode after the shortcuts on P, or -1.
int Effective(int mode, int p) {
    // Unknown modes give -1 and draw nothing. Mode 1 with P = 255 becomes a copy, and modes 1, 2
    // and 3 with P = 0 draw nothing.
    const bool known = (mode >= 0 && mode <= 4) || mode == 10 || mode == 11;
    if (!known) return -1;
    if (mode == 1 && p == 255) return 0;
    if ((mode == 1 || mode == 2 || mode == 3) && p == 0) return -1;
    return mode;
}

bool TintOn(const State& st) {
    return !(st.tint[0] == 255 && st.tint[1] == 255 && st.tint[2] == 255);
}

int BytesOf(const MEMIMG* img) {
    return img->base->bytesPerPixel;
}

RECT Area(const MEMIMG* dest) {
    // drawAreaEmpty collapses the area to zero width. The clipped result may have right <= left or
    // bottom <= top, which the callers' loops treat as empty.
    RECT a = DrawSettings.drawArea;
    if (DrawSettings.drawAreaEmpty) a.right = a.left;
    a.left = std::max<LONG>(a.left, 0);
    a.top = std::max<LONG>(a.top, 0);
    a.right = std::min<LONG>(a.right, dest->width);
    a.bottom = std::min<LONG>(a.bottom, dest->height);
    return a;
}

}  // namespace

State CurrentState(bool graph) {
    State st;
    st.mode = DrawSettings.blendMode;
    st.p = DrawSettings.blendParameter;
    for (int c = 0; c < 3; ++c)
        st.tint[c] = DrawSettings.drawTint[c];
    st.graph = graph;
    return st;
}

uint32_t ReadPixel(const MEMIMG* img, int x, int y) {
    // intptr_t keeps y * pitch from overflowing int. Only bytesPerPixel bytes fill the zeroed
    // word, so the rest stay zero. There is no bounds check.
    const BYTE* p = img->pixels + intptr_t{y} * img->base->pitch + intptr_t{x} * BytesOf(img);
    uint32_t v = 0;
    std::memcpy(&v, p, BytesOf(img));
    return v;
}

void WritePixel(MEMIMG* img, int x, int y, uint32_t v) {
    BYTE* p = img->pixels + intptr_t{y} * img->base->pitch + intptr_t{x} * BytesOf(img);
    std::memcpy(p, &v, BytesOf(img));
}

std::optional<uint32_t> TexelPixel(Family family, const State& in, const MemImgBase& src,
                                   uint32_t raw, int graphByte, bool flag, uint32_t dest) {
    State st = in;
    // A mode that draws nothing skips the texel before any key or alpha test.
    st.mode = Effective(in.mode, in.p);
    if (st.mode < 0) return std::nullopt;
    const bool rgb565 = src.format == MemImgFormatRgb565;
    uint32_t colour = raw;
    int a = 255;
    bool alphaForm = false;
    // With flag, texels equal to transparentColour are skipped, and paletted sources compare the
    // index before the palette lookup.
    if (src.paletted) {
        if (flag && raw == src.transparentColour) return std::nullopt;
        colour = rgb565 ? MemImgPalette16(&src)[raw] : MemImgPalette32(&src)[raw];
    } else if (!src.alpha) {
        if (flag && raw == src.transparentColour) return std::nullopt;
    } else {
        // The alpha sits in bits 16..23 beside an RGB565 value, or in the top byte of an XRGB
        // word. Only with flag does alpha 255 drop the alpha weight and alpha 0 skip the texel;
        // without flag every alpha weighs the blend.
        a = rgb565 ? int(raw >> 16 & 255) : int(raw >> 24);
        if (rgb565) colour = raw & 0xFFFF;
        alphaForm = true;
        if (flag && a == 255) alphaForm = false;
        if (flag && a == 0) {
            bool skips = true;
            // Triangles skip alpha-0 texels only in modes 0 to 3 and in RGB565 mode 10; otherwise
            // they blend with a = 0.
            if (family == Family::Triangle) {
                skips = st.mode <= 3 || (rgb565 && st.mode == 10);
            }
            if (skips) return std::nullopt;
        }
    }
    const int w = st.graph ? BlendGraphRamp[graphByte] : 0;
    return Blend(src.format, st, TintOn(st), colour, st.graph, w, alphaForm, a, dest);
}

std::optional<uint32_t> SolidPixel(int format, const State& in, uint32_t colour, bool tintByShift,
                                   uint32_t dest) {
    State st = in;
    st.mode = Effective(in.mode, in.p);
    if (st.mode < 0) return std::nullopt;
    const Layout& l = LayoutOf(format);
    // Tint by shift is skipped while the tint is off, because it would turn 255 into 255 * 255 >>
    // 8 = 254. Tint by scale always runs, since ScaleOf with 255 changes nothing.
    if (!tintByShift || TintOn(st)) {
        int ch[3];
        for (int c = 0; c < 3; ++c) {
            const int v = Ch(l, colour, c);
            ch[c] = tintByShift ? (v * st.tint[c]) >> 8 : ScaleOf(st.tint[c], v);
        }
        colour = (format == MemImgFormatXrgb8888 ? (colour & 0xFF000000u) : 0) | Pack(l, ch);
    }
    return Blend(format, st, false, colour, false, 0, false, 255, dest);
}

void StretchBlit(MEMIMG* dest, MEMIMG* src, const int32_t r[4], bool flag, MEMIMG* graph) {
    // Corners may come in any order; a reversed pair mirrors that axis.
    const int64_t left = std::min(r[0], r[2]), right = std::max(r[0], r[2]);
    const int64_t top = std::min(r[1], r[3]), bottom = std::max(r[1], r[3]);
    const int64_t dw = right - left, dh = bottom - top;
    if (dw == 0 || dh == 0 || src->width == 0 || src->height == 0) return;
    // 16.16 destination pixels per texel; a zero scale draws nothing.
    const int64_t xscale = dw * 65536 / src->width, yscale = dh * 65536 / src->height;
    if (xscale == 0 || yscale == 0) return;
    const State st = CurrentState(graph != nullptr);
    const RECT a = Area(dest);
    for (int64_t y = std::max<int64_t>(top, a.top); y < std::min<int64_t>(bottom, a.bottom); ++y) {
        // Row from the pixel offset, truncated: 16 rows from 8 give yscale 131072, so offset 5
        // reads row 2.
        int64_t row = (y - top) * 65536 / yscale;
        if (r[1] > r[3]) row = src->height - 1 - row;
        for (int64_t x = std::max<int64_t>(left, a.left); x < std::min<int64_t>(right, a.right);
             ++x) {
            int64_t col = (x - left) * 65536 / xscale;
            if (r[0] > r[2]) col = src->width - 1 - col;
            // The graph is read as one byte per texel, at the source's row and column.
            const int g = graph ? graph->pixels[row * graph->base->pitch + col] : 0;
            const auto v = TexelPixel(Family::Stretch, st, *src->base, ReadPixel(src, col, row), g,
                                      flag, ReadPixel(dest, x, y));
            if (v) WritePixel(dest, x, y, *v);
        }
    }
}

void Triangle(MEMIMG* dest, MEMIMG* texture, const SoftTriVertex v[3], bool flag, MEMIMG* graph,
              uint32_t colour) {
    TriSetup s;
    if (!SetupSoftTriangle(v, &s)) return;
    const State st = CurrentState(graph != nullptr);
    const RECT a = Area(dest);
    const TriArea area{a.left, a.top, a.right, a.bottom};
    // The span's u and v are ignored, and each pixel recomputes its coordinates from the set-up
    // origin.
    WalkTriangleRows(s, area, [&](int32_t y, int32_t x0, int32_t count, int32_t, int32_t) {
        for (int32_t x = x0; x < x0 + count; ++x) {
            const uint32_t d = ReadPixel(dest, x, y);
            if (texture == nullptr) {
                const auto out = SolidPixel(dest->base->format, st, colour, false, d);
                if (out) WritePixel(dest, x, y, *out);
                continue;
            }
            // Texture coordinates straight from the gradients, wrapping in 32 bits.
            const uint32_t u = uint32_t(s.uo) + uint32_t(x - s.xo) * uint32_t(s.dudx) +
                               uint32_t(y - s.yo) * uint32_t(s.dudy);
            const uint32_t vv = uint32_t(s.vo) + uint32_t(x - s.xo) * uint32_t(s.dvdx) +
                                uint32_t(y - s.yo) * uint32_t(s.dvdy);
            // Coordinates carry 18 fraction bits, and negatives wrap high, so one unsigned compare
            // rejects both sides.
            if (u >= uint32_t(texture->width) << 18 || vv >= uint32_t(texture->height) << 18)
                continue;
            const int tx = int(u >> 18), ty = int(vv >> 18);
            const int g = graph ? graph->pixels[ty * graph->base->pitch + tx] : 0;
            const auto out = TexelPixel(Family::Triangle, st, *texture->base,
                                        ReadPixel(texture, tx, ty), g, flag, d);
            if (out) WritePixel(dest, x, y, *out);
        }
    });
}

void FillRect(MEMIMG* dest, const int32_t* r, uint32_t colour) {
    // A null rectangle fills the whole destination; otherwise the corners may come in any order.
    int64_t left = 0, top = 0, right = dest->width, bottom = dest->height;
    if (r != nullptr) {
        left = std::min(r[0], r[2]);
        right = std::max(r[0], r[2]);
        top = std::min(r[1], r[3]);
        bottom = std::max(r[1], r[3]);
    }
    const State st = CurrentState(false);
    const RECT a = Area(dest);
    for (int64_t y = std::max<int64_t>(top, a.top); y < std::min<int64_t>(bottom, a.bottom); ++y) {
        for (int64_t x = std::max<int64_t>(left, a.left); x < std::min<int64_t>(right, a.right);
             ++x) {
            const auto out =
                SolidPixel(dest->base->format, st, colour, true, ReadPixel(dest, x, y));
            if (out) WritePixel(dest, x, y, *out);
        }
    }
}

}  // namespace ref
