// A started graphics core in software mode on a small screen, without the rest of the engine:
// the screen started as the graphics start-up starts it without a device, an empty graph
// table, the drawing defaults, and the back screen selected. Everything it sets is put back
// when the test ends. Beside it, the start of the whole engine on the Direct3D device, the
// read-back of the screen through its lock in either mode, and the comparison of the two.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_loader.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/present.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/transform.h"
#include "engine/images/base_image.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/golden_picture.h"
#include "tests/support/test_device.h"

// The raw pixel of a software image at (x, y).
inline uint32_t RawPixel(const MEMIMG* image, int x, int y) {
    const BYTE* p = image->pixels + y * image->base->pitch + x * image->base->bytesPerPixel;
    uint32_t v = 0;
    for (int i = 0; i < image->base->bytesPerPixel; ++i)
        v |= uint32_t{p[i]} << (8 * i);
    return v;
}

// 16- or 32-bit screen pixels as 8-bit RGBA: channel bits widened by repeating their top bits.
inline RgbaPicture PictureOf(int width, int height, int bytesPerPixel, const uint8_t* pixels,
                             int pitch) {
    RgbaPicture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(size_t(p.width) * p.height * 4, 255);
    const bool narrow = bytesPerPixel == 2;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* in = pixels + size_t(y) * pitch + size_t(x) * bytesPerPixel;
            uint32_t v = 0;
            for (int i = 0; i < bytesPerPixel; ++i)
                v |= uint32_t{in[i]} << (8 * i);
            uint8_t* out = p.At(x, y);
            if (narrow) {
                const uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
                out[0] = uint8_t(r << 3 | r >> 2);
                out[1] = uint8_t(g << 2 | g >> 4);
                out[2] = uint8_t(b << 3 | b >> 2);
            } else {
                out[0] = uint8_t(v >> 16);
                out[1] = uint8_t(v >> 8);
                out[2] = uint8_t(v);
            }
        }
    }
    return p;
}

// A software image (the screen) as 8-bit RGBA.
inline RgbaPicture ScreenPicture(const MEMIMG* screen) {
    return PictureOf(screen->width, screen->height, screen->base->bytesPerPixel, screen->pixels,
                     screen->base->pitch);
}

// Starts the whole engine in Direct3D mode on the headless host at width x height, 16 bits,
// with the back screen selected. The caller resets the device stand-in first (and shapes it
// when a test needs another device); EndEngineOnDevice ends the engine and resets both.
inline void StartEngineOnDevice(int width, int height) {
    ScreenMode = ScreenModeState{};
    SetScreenMode(width, height, 16, 60);
    ASSERT_EQ(StartEngine(), 0);
    ASSERT_EQ(ScreenMode.hardware, 1);
    ASSERT_EQ(SelectDrawTarget(kBackScreen), 0);
}

inline void EndEngineOnDevice() {
    EndEngine();
    ResetRenderStateCache();
    ResetRenderStateRequests();
    ResetD3D9StandIn();
    ScreenMode = ScreenModeState{};
}

class SoftwareGraphicsFixture : public EngineFixture {
protected:
    static constexpr int kScreenWidth = 64;
    static constexpr int kScreenHeight = 48;

    void SetUp() override {
        EngineFixture::SetUp();
        StartScreen(kScreenWidth, kScreenHeight, 16);
    }

    // Starts the screen as the graphics start-up does when it finds no device (a screen
    // started before is released first).
    void StartScreen(int width, int height, int bits) {
        ReleaseSoftwareScreenImage();
        ScreenMode = ScreenModeState{};
        gSystemState.run.initialised = 0;
        SetScreenMode(width, height, bits, 60);  // before the start: only stored
        gSystemState.run.initialised = 1;
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
        ResetGraphTable();
        StartDrawScreen();
        ASSERT_EQ(SelectDrawTarget(kBackScreen), 0);
    }

    void TearDown() override {
        DestroyAllGraphs();
        DeleteAllLights();
        DeleteDefaultLight();
        ResetTransformState();
        SetGraphicsModeFlags(0, 0);
        ReleaseSoftwareScreenImage();
        DrawTargetMemImg = nullptr;
        BlendGraphMemImg = nullptr;
        DrawSettings = DrawSettingsState{};
        ScreenMode = ScreenModeState{};
        EngineFixture::TearDown();
    }

    // The test's folder as the current directory, the log staying in it too.
    void EnterFolderWithLog() {
        EnterFolder();
        std::snprintf(gSystemState.settings.logFolder, sizeof gSystemState.settings.logFolder, "%s",
                      folder_.c_str());
    }

    // The raw pixel of the screen at (x, y).
    uint32_t Pixel(int x, int y) const { return PixelOf(&screen_, x, y); }
    static uint32_t PixelOf(const MEMIMG* image, int x, int y) { return RawPixel(image, x, y); }
    void FillScreen(uint32_t raw) { FillMemImgRaw(&screen_, nullptr, raw); }

    MEMIMG& screen_ = ScreenMemImg;  // the program's software screen
};

// A started graphics core on the stand-in's Direct3D device (a 64 x 32 windowed back buffer):
// an empty graph table, 32-bit graphs (drawable ones in X8R8G8B8) and the drawing defaults.
// Every device object must be gone when the test ends.
class DeviceGraphicsFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        liveBefore_ = D3D9LiveObjectCount();
        parameters_ = WindowedTestParameters(64, 32, D3DFMT_X8R8G8B8);
        ASSERT_TRUE(MakeTestDevice(parameters_, &d3d_, &device_));
        // Plain 16/32, alpha 16/32, alpha test 16/32, ... drawable 16/32/alpha.
        unsigned int formats[19] = {D3DFMT_R5G6B5,   D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4,
                                    D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8};
        formats[11] = D3DFMT_R5G6B5;
        formats[12] = D3DFMT_X8R8G8B8;
        formats[13] = D3DFMT_A8R8G8B8;
        SetDrawDevice(device_, formats, 19);
        SetGraphicsModeFlags(1, 1);
        gSystemState.run.initialised = 1;
        gSystemState.run.window.active = 1;
        ResetGraphTable();
        DrawSettings = DrawSettingsState{};
        ScreenMode.colourBits = 32;  // graphs take the screen's depth
    }
    void TearDown() override {
        DestroyAllGraphs();
        EXPECT_EQ(device_->Release(), 0u);
        EXPECT_EQ(d3d_->Release(), 0u);
        EXPECT_EQ(D3D9LiveObjectCount(), liveBefore_);
        SetDrawDevice(nullptr, nullptr, 0);
        ResetRenderStateCache();  // what the test's draws wrote through the cache
        SetTextureLimits({2048, 1, 0, 0});
        SetGraphicsModeFlags(0, 0);
        DrawSettings = DrawSettingsState{};
        ScreenMode = ScreenModeState{};
        ResetD3D9StandIn();
        EngineFixture::TearDown();
    }

    IDirect3D9Ex* d3d_ = nullptr;
    IDirect3DDevice9Ex* device_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};  // the device's, for a reset
    int liveBefore_ = 0;
};

// A decoded XRGB image whose pixel (x, y) is colour(x, y) as 0x00RRGGBB.
template <typename Colour>
BaseImage MakeXrgbImage(int width, int height, Colour colour) {
    BaseImage image{};
    EXPECT_EQ(CreateXrgb8BaseImage(width, height, &image), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            PutBaseImagePixel(&image, x, y, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 255);
        }
    return image;
}

// A graph made from such an image through the decoded-image maker.
template <typename Colour>
int MakePatternGraph(int width, int height, Colour colour) {
    BaseImage image = MakeXrgbImage(width, height, colour);
    const int handle = CreateGraphFromDecodedImage(&image, nullptr, 0);
    ReleaseBaseImage(&image);
    return handle;
}

// RGB565 of an 8-bit colour.
inline uint32_t To565(uint32_t rgb) {
    return ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F);
}

// The back screen as drawn so far, read through the screen lock (on the device the lock
// draws what is pending first).
inline RgbaPicture LockedScreenPicture(int width, int height) {
    const RECT whole{0, 0, width, height};
    BaseImage image{};
    EXPECT_EQ(LockDrawScreenBuffer(&whole, &image, -1), 0);
    RgbaPicture p =
        PictureOf(width, height, image.format.bitsPerPixel / 8, image.pixels, image.pitch);
    UnlockDrawScreenBuffer();
    return p;
}

// The raw pixel of the device's back screen at (x, y), in its bytes per pixel.
inline uint32_t DeviceScreenRawPixel(int x, int y) {
    const RECT one{x, y, x + 1, y + 1};
    BaseImage image{};
    EXPECT_EQ(LockDrawScreenBuffer(&one, &image, -1), 0);
    uint32_t v = 0;
    if (image.pixels != nullptr) std::memcpy(&v, image.pixels, image.format.bitsPerPixel / 8);
    UnlockDrawScreenBuffer();
    return v;
}

// One read of a draw target: the target named and the one selected, the rectangle, the
// result, and the colour of the rectangle's first pixel and of the one 9 across and 9 down.
struct LockCase {
    const char* name;
    int target, selected;
    RECT rect;
    int result;
    uint32_t colour;  // 0x00RRGGBB
};

// Locks each case's rectangle with its target selected; the back screen is selected after.
template <std::size_t Count>
void ExpectLocks(const LockCase (&cases)[Count]) {
    for (const LockCase& c : cases) {
        ASSERT_EQ(SelectDrawTarget(c.selected), 0) << c.name;
        BaseImage image{};
        ASSERT_EQ(LockDrawScreenBuffer(&c.rect, &image, c.target), c.result) << c.name;
        if (c.result != 0) continue;
        EXPECT_EQ(image.width, c.rect.right - c.rect.left) << c.name;
        EXPECT_EQ(image.height, c.rect.bottom - c.rect.top) << c.name;
        EXPECT_EQ(GetBaseImagePixelArgb(&image, 0, 0) & 0xFFFFFF, c.colour) << c.name;
        EXPECT_EQ(GetBaseImagePixelArgb(&image, 9, 9) & 0xFFFFFF, c.colour) << c.name;
        UnlockDrawScreenBuffer();
    }
    SelectDrawTarget(kBackScreen);
}

// How far apart two 8-bit colours lie in steps of the RGB565 channels (red and blue 5 bits,
// green 6): the largest of the three.
inline int ChannelSteps565(const uint8_t* a, const uint8_t* b) {
    const int red = (std::abs(int(a[0]) - int(b[0])) + 7) / 8;
    const int green = (std::abs(int(a[1]) - int(b[1])) + 3) / 4;
    const int blue = (std::abs(int(a[2]) - int(b[2])) + 7) / 8;
    return std::max(red, std::max(green, blue));
}

// Whether some pixel of `picture` at most `reach` pixels from (x, y) lies within `steps` of
// `colour`.
inline bool HasPixelNear(const RgbaPicture& picture, int x, int y, const uint8_t* colour, int steps,
                         int reach) {
    for (int v = std::max(0, y - reach); v <= std::min(picture.height - 1, y + reach); ++v)
        for (int u = std::max(0, x - reach); u <= std::min(picture.width - 1, x + reach); ++u)
            if (ChannelSteps565(picture.At(u, v), colour) <= steps) return true;
    return false;
}

// Pixels of either of two same-sized pictures that have no pixel within `steps` steps and
// `reach` pixels in the other; each is marked white in `marks` (a copy of `a`, darkened).
inline int CountPixelsBeyond(const RgbaPicture& a, const RgbaPicture& b, int steps, int reach,
                             RgbaPicture* marks) {
    *marks = a;
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            uint8_t* mark = marks->At(x, y);
            const bool beyond = !HasPixelNear(b, x, y, a.At(x, y), steps, reach) ||
                                !HasPixelNear(a, x, y, b.At(x, y), steps, reach);
            for (int c = 0; c < 3; ++c)
                mark[c] = beyond ? 255 : uint8_t(mark[c] / 4);
            count += beyond ? 1 : 0;
        }
    return count;
}

// Pixels of two same-sized pictures with a colour channel more than `limit` apart.
inline int CountPixelsFarApart(const RgbaPicture& a, const RgbaPicture& b, int limit) {
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])) > limit) {
                    ++count;
                    break;
                }
    return count;
}
