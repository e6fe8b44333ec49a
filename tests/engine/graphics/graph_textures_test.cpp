// Graph pixel stores on a Direct3D device: a graph larger than the largest texture is cut into
// tiles, its pixels land in the right tile on both sides of the seam, the texel past each
// tile's used edge repeats the edge, key pixels lose their alpha, drawable graphs fill, and
// every device object goes with the last graph.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/draw_calls.h"
#include "engine/graphics/graph_image.h"
#include "graphics_fixture.h"
#include "platform/d3d9/d3d9.h"

namespace {

class GraphTexturesTest : public DeviceGraphicsFixture {
protected:
    void SetUp() override {
        DeviceGraphicsFixture::SetUp();
        SetTextureLimits({32, 1, 0, 0});
        DrawSettings.newGraph.keyColour = 1;
        DrawSettings.transparentKeyColour = 0x00FFFF;
    }

    // Texel (x, y) of level 0 of a texture, as stored.
    static uint32_t Texel(IDirect3DTexture9* texture, int x, int y) {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
        uint32_t v;
        std::memcpy(&v, row + size_t(x) * 4, 4);
        texture->UnlockRect(0);
        return v;
    }
};

uint32_t Pattern(int x, int y) {
    if (x == 5 && y == 5) return 0x00FFFF;  // the key colour
    return uint32_t(x * 6) << 16 | uint32_t(y * 12) << 8 | 0x33;
}

TEST_F(GraphTexturesTest, WideGraphIsTiledAndEveryPixelLandsInItsTile) {
    BaseImage image = MakeXrgbImage(40, 20, Pattern);
    const int graph = CreateGraphFromDecodedImage(&image, nullptr, 0);
    ReleaseBaseImage(&image);
    ASSERT_NE(graph, -1);
    const GraphRecord* g = GraphHandleToRecord(graph);
    const GraphOriginalImage* o = g->original;
    ASSERT_EQ(o->tileCount, 2);  // 40 = 32 + 8 across, 20 in one row of 32
    EXPECT_EQ(o->tiles[0].textureWidth, 32);
    EXPECT_EQ(o->tiles[1].textureWidth, 8);
    EXPECT_EQ(o->tiles[1].x, 32);
    EXPECT_EQ(o->tiles[0].textureHeight, 32);
    ASSERT_EQ(g->tileCount, 2);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const GraphTextureTile& t = o->tiles[x < 32 ? 0 : 1];
            const uint32_t alpha = x == 5 && y == 5 ? 0 : 0xFF000000u;
            ASSERT_EQ(Texel(t.texture, x - t.x, y), Pattern(x, y) | alpha) << x << "," << y;
        }
    // The row past the used height repeats the last row of each tile.
    EXPECT_EQ(Texel(o->tiles[0].texture, 31, 20), Pattern(31, 19) | 0xFF000000u);
    EXPECT_EQ(Texel(o->tiles[1].texture, 0, 20), Pattern(32, 19) | 0xFF000000u);
    EXPECT_EQ(Texel(o->tiles[0].texture, 0, 21), 0u);  // and no further
}

TEST_F(GraphTexturesTest, DrawableGraphsFillAndOthersAreLeftAlone) {
    DrawSettings.newGraph.drawable = 1;
    const int canvas = MakeBlankGraph(16, 16);
    DrawSettings.newGraph.drawable = 0;
    const int plain = MakeBlankGraph(16, 16);
    ASSERT_NE(canvas, -1);
    ASSERT_NE(plain, -1);
    EXPECT_EQ(FillGraphWithColour(canvas, 300, 0x12, 0x34, 0x80), 0);
    EXPECT_EQ(FillGraphWithColour(plain, 255, 255, 255, 255), 0);
    // A render target is read back through a system-memory surface.
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                   &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(
        device_->GetRenderTargetData(GraphHandleToRecord(canvas)->original->tiles[0].surface, copy),
        D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t corner;
    std::memcpy(&corner, static_cast<const uint8_t*>(locked.pBits) + 15 * locked.Pitch + 60, 4);
    copy->UnlockRect();
    copy->Release();
    EXPECT_EQ(corner & 0xFFFFFF, 0xFF1234u);  // a plain drawable format: colour only
    EXPECT_EQ(Texel(GraphHandleToRecord(plain)->original->tiles[0].texture, 15, 15), 0u);
}

// Render targets do not lock: an image reaches a drawable graph through a system-memory
// surface, each tile taking its own part, on both sides of the seam.
TEST_F(GraphTexturesTest, DrawableGraphTakesAnImageAcrossItsTiles) {
    DrawSettings.newGraph.drawable = 1;
    const int canvas = MakeBlankGraph(40, 20);
    DrawSettings.newGraph.drawable = 0;
    ASSERT_NE(canvas, -1);
    BaseImage image = MakeXrgbImage(40, 20, Pattern);
    EXPECT_EQ(TransferImageToGraph(&image, nullptr, 0, 0, canvas), 0);
    ReleaseBaseImage(&image);
    const GraphOriginalImage* o = GraphHandleToRecord(canvas)->original;
    ASSERT_EQ(o->tileCount, 2);
    for (int i = 0; i < 2; ++i) {
        const GraphTextureTile& t = o->tiles[i];
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(
            device_->CreateOffscreenPlainSurface(t.textureWidth, t.textureHeight, D3DFMT_X8R8G8B8,
                                                 D3DPOOL_SYSTEMMEM, &copy, nullptr),
            D3D_OK);
        ASSERT_EQ(device_->GetRenderTargetData(t.surface, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < t.usedHeight; ++y)
            for (int x = 0; x < t.usedWidth; ++x) {
                uint32_t texel;
                std::memcpy(&texel,
                            static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4,
                            4);
                EXPECT_EQ(texel & 0xFFFFFF, Pattern(t.x + x, t.y + y)) << t.x + x << "," << y;
            }
        copy->UnlockRect();
        copy->Release();
    }
}

TEST_F(GraphTexturesTest, MissingFormatOrDeviceRefusesTheGraph) {
    SetDrawDevice(device_, nullptr, 0);  // no texture format at all
    EXPECT_EQ(MakeBlankGraph(8, 8), -1);
    EXPECT_EQ(GraphCount(), 0);
    SetDrawDevice(nullptr, nullptr, 0);
    EXPECT_EQ(MakeBlankGraph(8, 8), -1);
    EXPECT_EQ(GraphCount(), 0);
}

}  // namespace
