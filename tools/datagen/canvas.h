// Pictures drawn by program: an RGBA canvas with the few primitives the data set's pixel
// art needs (fills, shaded shapes, outlines, value noise), and PNG output through libpng.
// Transparent pixels are stored as the key colour (0, 255, 255) with alpha 0, so a picture
// reads the same whether alpha or the key colour decides transparency.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba kClear{0, 255, 255, 0};

// Colour helpers: hex 0xRRGGBB, scaled brightness, mix.
Rgba Hex(std::uint32_t rgb);
Rgba Shade(Rgba c, double factor);
Rgba Mix(Rgba a, Rgba b, double t);

// Deterministic hash noise in [0, 1) for a point and a seed.
double Noise(int x, int y, std::uint32_t seed);
// Smooth value noise in [0, 1) over a lattice of the given spacing.
double SmoothNoise(double x, double y, double spacing, std::uint32_t seed);

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, Rgba fill = kClear);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    Rgba Get(int x, int y) const { return Inside(x, y) ? pixels_[Index(x, y)] : kClear; }
    void Set(int x, int y, Rgba c);
    // Lays c over the pixel by its alpha.
    void Blend(int x, int y, Rgba c);
    bool Opaque(int x, int y) const { return Get(x, y).a != 0; }

    void Fill(int x, int y, int w, int h, Rgba c);
    void Frame(int x, int y, int w, int h, Rgba c);
    void Line(int x0, int y0, int x1, int y1, Rgba c);
    void Disc(double cx, double cy, double radius, Rgba c);
    void Ellipse(double cx, double cy, double rx, double ry, Rgba c);
    // A disc lit from the top left: highlight, body and shadow tones of one colour.
    void ShadedDisc(double cx, double cy, double radius, Rgba c);
    void ShadedEllipse(double cx, double cy, double rx, double ry, Rgba c);
    // A box with a light top-left edge and a dark bottom-right edge.
    void Bevel(int x, int y, int w, int h, Rgba c);
    // Varies every opaque pixel of the rectangle by noise of the given strength (0..1).
    void Speckle(int x, int y, int w, int h, double strength, std::uint32_t seed);
    // Draws a one-pixel outline of colour c around the opaque pixels inside the rectangle.
    void Outline(int x, int y, int w, int h, Rgba c);
    // Copies (or lays by alpha) another canvas at (x, y), optionally mirrored left-right.
    void Draw(const Canvas& source, int x, int y, bool mirror = false);
    // A part of this canvas as a new one.
    Canvas Crop(int x, int y, int w, int h) const;

    const std::vector<Rgba>& Pixels() const { return pixels_; }

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgba> pixels_;
};

// Writes the canvas as an 8-bit RGBA PNG; false when the file cannot be written.
bool WritePng(const std::string& path, const Canvas& canvas);
