// The blend presets the game uses, drawn by the device into 32- and 16-bit screens. The
// channels are chosen at 0, 255 and the alpha at 128 so that every product is a whole
// number: s*a = 255*128/255 = 128 and d*(1-a) = 255*127/255 = 127 exactly.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/system.h"
#include "engine/graphics/blend_stage.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/engine_fixture.h"

namespace {

// A pre-transformed vertex with colour and one texture-coordinate set.
struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct Preset {
    const char* name;
    int mode;
    int alphaChannel, alphaTest, tint, parameter;
    DWORD diffuse;  // the vertex colour: blend parameter as alpha, tint as colour
};

// Two destination pixels and two texels; each case gives the expected screen pixels as
// 8-bit channels (x8r8g8b8) and as the 16-bit screen stores them (r5g6b5, truncated).
struct PixelCase {
    Preset preset;
    DWORD destination[2];  // 0xRRGGBB, channels representable in r5g6b5 by replication
    DWORD texel[2];        // 0xAARRGGBB
    DWORD expected[2];     // 0xRRGGBB after the draw
};

// The 16-bit screen keeps the top 5, 6 and 5 bits of each channel.
WORD Narrow565(DWORD rgb) {
    return static_cast<WORD>((((rgb >> 16) & 255) >> 3) << 11 | (((rgb >> 8) & 255) >> 2) << 5 |
                             ((rgb & 255) >> 3));
}

class BlendPixelsTest : public EngineFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        SetScreenMode(640, 360, 16, 60);
        host_->SetDesktop({1920, 1080, GetParam(), 60});
        ASSERT_EQ(StartEngine(), 0);
        ASSERT_EQ(ScreenMode.hardware, 1);
        ASSERT_EQ(GetScreenColourBits(), GetParam());
    }
    void TearDown() override {
        SetPendingTexture(nullptr);
        EndEngine();
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        EngineFixture::TearDown();
    }

    static IDirect3DTexture9* MakeTexture(const DWORD texel[2]) {
        IDirect3DTexture9* texture = nullptr;
        GraphicsDevice.device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                             nullptr);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        std::memcpy(locked.pBits, texel, 8);
        texture->UnlockRect(0);
        return texture;
    }

    // Writes two pixels at the top-left of the back buffer (raw, in its own format).
    static void PutScreen(const DWORD rgb[2]) {
        D3DLOCKED_RECT locked{};
        RECT r = {0, 0, 2, 1};
        ASSERT_GE(GraphicsDevice.backBuffer->LockRect(&locked, &r, 0), 0);
        for (int i = 0; i < 2; ++i) {
            if (GetParam() == 32) {
                static_cast<DWORD*>(locked.pBits)[i] = rgb[i];
            } else {
                static_cast<WORD*>(locked.pBits)[i] = Narrow565(rgb[i]);
            }
        }
        GraphicsDevice.backBuffer->UnlockRect();
    }
    static void GetScreen(DWORD out[2]) {
        D3DLOCKED_RECT locked{};
        RECT r = {0, 0, 2, 1};
        ASSERT_GE(GraphicsDevice.backBuffer->LockRect(&locked, &r, D3DLOCK_READONLY), 0);
        for (int i = 0; i < 2; ++i) {
            out[i] = GetParam() == 32 ? static_cast<DWORD*>(locked.pBits)[i] & 0xFFFFFF
                                      : static_cast<WORD*>(locked.pBits)[i];
        }
        GraphicsDevice.backBuffer->UnlockRect();
    }

    // Draws the two texels over pixels (0, 0) and (1, 0): pixel centres lie on whole
    // coordinates, so the quad runs from -0.5 to 1.5.
    static void DrawQuad(const Preset& p, IDirect3DTexture9* texture) {
        SetPendingBlendState(p.mode, p.alphaChannel, p.alphaTest);
        SetPendingDrawColourFlags(p.tint, p.parameter);
        SetPendingTexture(texture);
        ApplyBlendAndStageState(0, nullptr, 0);
        const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, p.diffuse, 0, 0},
                                {1.5f, -0.5f, 0, 1, p.diffuse, 1, 0},
                                {-0.5f, 0.5f, 0, 1, p.diffuse, 0, 1},
                                {1.5f, 0.5f, 0, 1, p.diffuse, 1, 1}};
        GraphicsDevice.device->SetFVF(kVertexFormat);
        GraphicsDevice.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    }
};

const PixelCase kCases[] = {
    // Copy: the texel's colour; the Z test keeps the alpha test at "above 0".
    {{"copy", 0, 0, 0, 0, 0, 0xFFFFFFFF},
     {0x000000, 0xFFFFFF},
     {0xFFFF00FF, 0xFF00FF00},
     {0xFF00FF, 0x00FF00}},
    // Alpha blend with blend parameter 128 in the vertex alpha: s*a + d*(1-a).
    {{"alpha blend P=128", 1, 1, 0, 0, 1, 0x80FFFFFF},
     {0x00FFFF, 0xFF0000},
     {0xFFFF00FF, 0xFF00FFFF},
     {0x807FFF, 0x7F8080}},
    // Key colour: the key texel has alpha 0 and fails "alpha above 16"; the screen stays.
    {{"key colour", 0, 0, 1, 0, 0, 0xFFFFFFFF},
     {0x00FF00, 0x00FF00},
     {0x00000000, 0xFFFF0000},
     {0x00FF00, 0xFF0000}},
    // Tint by modulate: texel x vertex colour (128 / 255 of 255 is 128).
    {{"tint", 0, 0, 0, 1, 0, 0xFF80FF00},
     {0x000000, 0x000000},
     {0xFFFFFFFF, 0xFF00FF00},
     {0x80FF00, 0x00FF00}},
    // Add (mode 2): d + s*a, saturating.
    {{"add", 2, 1, 0, 0, 1, 0x80FFFFFF},
     {0x6300FF, 0xFF0000},
     {0xFFFFFFFF, 0xFFFFFFFF},
     {0xE380FF, 0xFF8080}},
    // Subtract (mode 15): d - s*a, held at 0.
    {{"subtract", 15, 1, 0, 0, 1, 0x80FFFFFF},
     {0xFFFF00, 0x630000},
     {0xFFFFFFFF, 0xFFFFFFFF},
     {0x7F7F00, 0x000000}},
};

TEST_P(BlendPixelsTest, PresetsGiveTheExpectedPixels) {
    for (const PixelCase& c : kCases) {
        SCOPED_TRACE(c.preset.name);
        PutScreen(c.destination);
        IDirect3DTexture9* texture = MakeTexture(c.texel);
        DrawQuad(c.preset, texture);
        DWORD actual[2];
        GetScreen(actual);
        for (int i = 0; i < 2; ++i) {
            DWORD expected = GetParam() == 32 ? c.expected[i] : Narrow565(c.expected[i]);
            EXPECT_EQ(actual[i], expected) << std::hex << "pixel " << i;
        }
        SetPendingTexture(nullptr);
        ApplyBlendAndStageState(0, nullptr, 0);
        texture->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenDepths, BlendPixelsTest, ::testing::Values(32, 16),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

}  // namespace
