/*
 * Implements the colour helpers, the hash and value noise, and the Canvas drawing primitives, and
 * writes a canvas to PNG with libpng. Every primitive places pixels through Blend or Set, and both
 * ignore points outside the canvas, so shapes may hang over the edges. Set stores any colour with
 * alpha 0 as kClear. Blend lets an opaque colour or an empty destination replace the pixel
 * outright. Noise depends only on point and seed, so the same seed always gives the same speckle
 * and clouds.
 */
#include "tools/datagen/canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Rounds to the nearest integer, then clamps: 300.4 gives 255 and -3 gives 0.
std::uint8_t Clamp8(double v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

// Mixes seed and coordinates with multiplies and xor-shifts so that neighbouring points give
// unrelated values. Negative coordinates wrap through the unsigned cast.
std::uint32_t HashPoint(int x, int y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(x) * 0x85EBCA6Bu ^
                      static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

}  // namespace

// 0xRRGGBB always opaque: 0x3B5DC9 gives r 0x3B, g 0x5D, b 0xC9.
Rgba Hex(std::uint32_t rgb) {
    return Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb), 255};
}

// A factor of 1 or below scales toward black. Above 1, the colour moves the fraction factor - 1
// toward white: 1.35 on r 100 gives 100 + 155 × 0.35 ≈ 154. Alpha is kept.
Rgba Shade(Rgba c, double factor) {
    if (factor <= 1.0)
        return Rgba{Clamp8(c.r * factor), Clamp8(c.g * factor), Clamp8(c.b * factor), c.a};
    double t = factor - 1.0;  // toward white
    return Rgba{Clamp8(c.r + (255 - c.r) * t), Clamp8(c.g + (255 - c.g) * t),
                Clamp8(c.b + (255 - c.b) * t), c.a};
}

// Linear blend of all four channels: t 0 gives a and t 1 gives b.
Rgba Mix(Rgba a, Rgba b, double t) {
    return Rgba{Clamp8(a.r + (b.r - a.r) * t), Clamp8(a.g + (b.g - a.g) * t),
                Clamp8(a.b + (b.b - a.b) * t), Clamp8(a.a + (b.a - a.a) * t)};
}

double Noise(int x, int y, std::uint32_t seed) {
    // The top 24 bits of the hash divided by 2^24 give [0, 1).
    return (HashPoint(x, y, seed) >> 8) / 16777216.0;
}

// Bilinear blend of the four surrounding lattice values, with weights eased by 3t² − 2t³ so slopes
// flatten at lattice lines: t 0.25 becomes 0.156 and 0.5 stays 0.5. The result stays in [0, 1).
double SmoothNoise(double x, double y, double spacing, std::uint32_t seed) {
    double fx = x / spacing, fy = y / spacing;
    int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = Noise(ix, iy, seed), b = Noise(ix + 1, iy, seed);
    double c = Noise(ix, iy + 1, seed), d = Noise(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

void Canvas::Set(int x, int y, Rgba c) {
    // Every transparent pixel shares one colour, kClear.
    if (Inside(x, y)) pixels_[Index(x, y)] = c.a == 0 ? kClear : c;
}

void Canvas::Blend(int x, int y, Rgba c) {
    if (!Inside(x, y) || c.a == 0) return;
    Rgba& d = pixels_[Index(x, y)];
    // An opaque source or an empty destination is copied outright, colour and all.
    if (c.a == 255 || d.a == 0) {
        d = c;
        return;
    }
    // Otherwise the colour mixes by the source alpha, and alpha is composited over: destination
    // 128 under source 210 gives 128 + 127 × 0.82 ≈ 233.
    double t = c.a / 255.0;
    Rgba mixed = Mix(d, c, t);
    mixed.a = Clamp8(d.a + (255 - d.a) * t);
    d = mixed;
}

// Blends each cell; a width or height of 0 or less draws nothing.
void Canvas::Fill(int x, int y, int w, int h, Rgba c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            Blend(i, j, c);
}

// The sides skip the corner rows so the top and bottom edges are not blended twice there.
void Canvas::Frame(int x, int y, int w, int h, Rgba c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y + 1, 1, h - 2, c);
    Fill(x + w - 1, y + 1, 1, h - 2, c);
}

// Bresenham's line with a combined error term; both endpoints are drawn.
void Canvas::Line(int x0, int y0, int x1, int y1, Rgba c) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Blend(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Canvas::Disc(double cx, double cy, double radius, Rgba c) {
    Ellipse(cx, cy, radius, radius, c);
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry, Rgba c) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry));
         ++y)
        for (int x = static_cast<int>(std::floor(cx - rx));
             x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
            // Tests pixel centres against the normalised ellipse; the floor and ceil bounds cover
            // every pixel the shape can touch.
            double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            if (u * u + v * v <= 1.0) Blend(x, y, c);
        }
}

void Canvas::ShadedDisc(double cx, double cy, double radius, Rgba c) {
    ShadedEllipse(cx, cy, radius, radius, c);
}

void Canvas::ShadedEllipse(double cx, double cy, double rx, double ry, Rgba c) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry));
         ++y)
        for (int x = static_cast<int>(std::floor(cx - rx));
             x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
            double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            double d = u * u + v * v;
            if (d > 1.0) continue;
            // Light from the top left: bands of highlight, body and shadow.
            double light = -(u + v) * 0.5 + (1.0 - d) * 0.3;
            double factor = light > 0.45 ? 1.35 : light > -0.1 ? 1.0 : light > -0.45 ? 0.8 : 0.62;
            Blend(x, y, Shade(c, factor));
        }
}

void Canvas::Bevel(int x, int y, int w, int h, Rgba c) {
    // With an opaque colour each later edge replaces earlier ones where they share a corner, so
    // the right edge wins at the top-right corner.
    Fill(x, y, w, h, c);
    Fill(x, y, w, 1, Shade(c, 1.3));
    Fill(x, y, 1, h, Shade(c, 1.2));
    Fill(x, y + h - 1, w, 1, Shade(c, 0.6));
    Fill(x + w - 1, y, 1, h, Shade(c, 0.7));
}

void Canvas::Speckle(int x, int y, int w, int h, double strength, std::uint32_t seed) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            // Transparent pixels are left alone. f lies in [1 − strength, 1 + strength): strength
            // 0.08 varies each channel by up to ±8 %.
            if (!Inside(i, j) || !Opaque(i, j)) continue;
            double f = 1.0 + (Noise(i, j, seed) - 0.5) * strength * 2;
            Rgba& p = pixels_[Index(i, j)];
            p = Rgba{Clamp8(p.r * f), Clamp8(p.g * f), Clamp8(p.b * f), p.a};
        }
}

void Canvas::Outline(int x, int y, int w, int h, Rgba c) {
    // Marks are collected first so that outline pixels set during the scan are not taken as solid
    // neighbours, which would thicken the line. Neighbours outside the rectangle do not count.
    std::vector<std::pair<int, int>> marks;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            if (!Inside(i, j) || Opaque(i, j)) continue;
            auto solid = [&](int a, int b) {
                return a >= x && b >= y && a < x + w && b < y + h && Opaque(a, b);
            };
            if (solid(i - 1, j) || solid(i + 1, j) || solid(i, j - 1) || solid(i, j + 1))
                marks.emplace_back(i, j);
        }
    for (auto [i, j] : marks)
        Set(i, j, c);
}

void Canvas::Draw(const Canvas& source, int x, int y, bool mirror) {
    for (int j = 0; j < source.Height(); ++j)
        for (int i = 0; i < source.Width(); ++i) {
            Rgba c = source.Get(mirror ? source.Width() - 1 - i : i, j);
            // Blending leaves the destination unchanged under transparent source pixels.
            Blend(x + i, y + j, c);
        }
}

Canvas Canvas::Crop(int x, int y, int w, int h) const {
    Canvas out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            out.Set(i, j, Get(x + i, y + j));
    return out;
}

bool WritePng(const std::string& path, const Canvas& canvas) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng longjmps back here on any write error. That path, like a failed create, destroys
    // whatever was made and closes the file.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, canvas.Width(), canvas.Height(), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    // One row of 4 bytes per pixel, in R, G, B, A order.
    std::vector<png_byte> row(static_cast<std::size_t>(canvas.Width()) * 4);
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            Rgba c = canvas.Get(x, y);
            row[x * 4 + 0] = c.r;
            row[x * 4 + 1] = c.g;
            row[x * 4 + 2] = c.b;
            row[x * 4 + 3] = c.a;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failed close also counts as a failed write.
    return std::fclose(file) == 0;
}
