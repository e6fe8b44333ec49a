/*
 * Turns decoded planar YUV pictures into 32-bit pixels stored blue, green, red, 255.
 * BuildYuvToRgbTables fills the clamp table and five fixed-point coefficient tables, which must
 * happen before any integer conversion. ConvertYuvToXrgb clips the output to the luma plane, then
 * sends exact 4:2:0 pictures through the tables and every other layout through the per-pixel float
 * rule.
 */
#include "engine/movies/yuv_tables.h"

#include <algorithm>

// Holds the value for index sum + 512, so any scaled sum from -512 to 767 is clamped to 0..255 by
// a single lookup.
std::uint8_t YuvClampTable[kYuvClampSize];
YuvToRgbTableSet YuvToRgbTables;

namespace {

// BT.601 studio-range coefficients times 16384, truncated.
constexpr std::int32_t kVRed = 26148;
constexpr std::int32_t kUGreen = -6406;
constexpr std::int32_t kVGreen = -13320;
constexpr std::int32_t kUBlue = 33062;
constexpr std::int32_t kLuma = 19070;
constexpr std::int32_t kScale = 16384;

// The table sum scaled down (truncating toward zero) and clamped through the clamp table.
inline std::uint8_t Clamped(std::int32_t sum) {
    // White at y=235, u=v=128 gives luma 19070 x 219 = 4176330, and 4176330 / 16384 truncates to
    // 254, so the integer path tops out at 254 rather than 255.
    return YuvClampTable[sum / kScale - kYuvClampLow];
}

inline std::uint8_t ClampFloat(float value) {
    // Truncation, then clamping, sends -0.7 to 0 and 255.9 to 255.
    const int i = static_cast<int>(value);  // truncation toward zero
    return static_cast<std::uint8_t>(std::clamp(i, 0, 255));
}

inline void Store(std::uint8_t* p, int red, int green, int blue) {
    // The byte order is blue, green, red, then an opaque 255, which matches XRGB in memory on a
    // little-endian machine.
    p[0] = static_cast<std::uint8_t>(blue);
    p[1] = static_cast<std::uint8_t>(green);
    p[2] = static_cast<std::uint8_t>(red);
    p[3] = 255;
}

// Each chroma sample is shared by a 2x2 block of pixels through row / 2 and x / 2. This is only
// valid when IsYuv420 holds and the tables have been built.
void Convert420(const YuvPlanes& in, std::uint8_t* pixels, int pitch, int width, int height) {
    const YuvToRgbTableSet& t = YuvToRgbTables;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* yRow = in.y + static_cast<std::ptrdiff_t>(row) * in.yStride;
        const std::uint8_t* uRow = in.u + static_cast<std::ptrdiff_t>(row / 2) * in.uvStride;
        const std::uint8_t* vRow = in.v + static_cast<std::ptrdiff_t>(row / 2) * in.uvStride;
        std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(row) * pitch;
        for (int x = 0; x < width; ++x) {
            const int u = uRow[x / 2], v = vRow[x / 2];
            const std::int32_t luma = t.luma[yRow[x]];
            Store(out + x * 4, Clamped(luma + t.vToRed[v]),
                  Clamped(luma + t.uToGreen[u] + t.vToGreen[v]), Clamped(luma + t.uToBlue[u]));
        }
    }
}

// How far a chroma plane is halved along one side: 1 when it is narrower than the luma
// plane (4:2:2 across, 4:2:0 both ways), 0 when it has a sample for every pixel (4:4:4).
int ChromaShift(int lumaSize, int chromaSize) {
    return chromaSize < lumaSize ? 1 : 0;
}

// The min calls keep chroma reads inside planes of odd size. For example, a luma height of 5 with
// a chroma height of 3 fails IsYuv420, and row 4 shifts to chroma row 2, which is the last one.
void ConvertAny(const YuvPlanes& in, std::uint8_t* pixels, int pitch, int width, int height) {
    const int shiftX = ChromaShift(in.yWidth, in.uvWidth);
    const int shiftY = ChromaShift(in.yHeight, in.uvHeight);
    for (int row = 0; row < height; ++row) {
        const int chromaRow = std::min(row >> shiftY, in.uvHeight - 1);
        std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(row) * pitch;
        for (int x = 0; x < width; ++x) {
            const int chromaX = std::min(x >> shiftX, in.uvWidth - 1);
            const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(chromaRow) * in.uvStride + chromaX;
            int red, green, blue;
            YuvPixelToRgbFloat(in.y[static_cast<std::ptrdiff_t>(row) * in.yStride + x], in.u[c],
                               in.v[c], &red, &green, &blue);
            Store(out + x * 4, red, green, blue);
        }
    }
}

}  // namespace

// Until this runs, the zero-initialised tables make every integer-path pixel black with alpha 255.
int BuildYuvToRgbTables() {
    for (int i = 0; i < kYuvClampSize; ++i)
        YuvClampTable[i] = static_cast<std::uint8_t>(std::clamp(i + kYuvClampLow, 0, 255));
    for (int k = 0; k < 256; ++k) {
        YuvToRgbTables.vToRed[k] = kVRed * (k - 128);
        YuvToRgbTables.uToGreen[k] = kUGreen * (k - 128);
        YuvToRgbTables.vToGreen[k] = kVGreen * (k - 128);
        YuvToRgbTables.uToBlue[k] = kUBlue * (k - 128);
        // Luma is centred on 16 and chroma on 128, giving studio range where y=16 is black.
        YuvToRgbTables.luma[k] = kLuma * (k - 16);
    }
    return 0;
}

bool IsYuv420(const YuvPlanes& planes) {
    // An odd luma size never matches exactly, so such pictures take the slower float path.
    return planes.yWidth == 2 * planes.uvWidth && planes.yHeight == 2 * planes.uvHeight;
}

void YuvPixelToRgb(int y, int u, int v, int* red, int* green, int* blue) {
    const YuvToRgbTableSet& t = YuvToRgbTables;
    const std::int32_t luma = t.luma[y];
    *red = Clamped(luma + t.vToRed[v]);
    *green = Clamped(luma + t.uToGreen[u] + t.vToGreen[v]);
    *blue = Clamped(luma + t.uToBlue[u]);
}

void YuvPixelToRgbFloat(int y, int u, int v, int* red, int* green, int* blue) {
    const float l = 1.164f * static_cast<float>(y - 16);
    const float cu = static_cast<float>(u - 128), cv = static_cast<float>(v - 128);
    *red = ClampFloat(l + 1.596f * cv);
    *green = ClampFloat(l - 0.391f * cu - 0.813f * cv);
    *blue = ClampFloat(l + 2.018f * cu);
}

void ConvertYuvToXrgb(const YuvPlanes& planes, std::uint8_t* pixels, int pitch, int width,
                      int height) {
    // An empty or negative plane leaves the pixels untouched.
    if (planes.yWidth <= 0 || planes.yHeight <= 0 || planes.uvWidth <= 0 || planes.uvHeight <= 0)
        return;
    // Only the overlap of the requested image and the luma plane is written, and the rest of the
    // image keeps its old contents.
    width = std::min(width, planes.yWidth);
    height = std::min(height, planes.yHeight);
    if (IsYuv420(planes))
        Convert420(planes, pixels, pitch, width, height);
    else
        ConvertAny(planes, pixels, pitch, width, height);
}
