// The Direct3D draw path: vertices of sprites and boxes in the batch, clipping against the
// draw area, one device draw for many sprites, flushes on state, target and texture changes
// and at present, quadrilaterals, and what lands in the back buffer.
#include "engine/graphics/vertex_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/present.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "engine/images/base_image.h"
#include "graphics_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// The engine started in Direct3D mode (640 x 360, 16-bit) with the back screen selected.
class VertexBatchTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetD3D9StandIn();
        ShapeDevice();
        StartEngineOnDevice(640, 360);
        if (HasFatalFailure()) return;
        ClearDrawTarget(nullptr);
        FlushVertexBatch();
    }
    void TearDown() override {
        EndEngineOnDevice();
        EngineFixture::TearDown();
    }
    // What a test's device does differently from the stand-in's defaults.
    virtual void ShapeDevice() {}
    static void TraceOn() {
        D3D9StandIn().trace = true;
        ClearD3D9CallTrace();
    }
    static int CountPrefix(const std::string& prefix) {
        const Trace& t = D3D9CallTrace();
        return static_cast<int>(std::count_if(
            t.begin(), t.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    // A 16 x 16 graph of one colour (0x00RRGGBB).
    static int Sprite(uint32_t colour, int size = 16) {
        return MakePatternGraph(size, size, [colour](int, int) { return colour; });
    }
    // The back screen's pixel as 0x00RRGGBB.
    static uint32_t ScreenPixel(int x, int y) { return DeviceScreenRawPixel(x, y) & 0xFFFFFF; }
};

// A pixel of a render-target surface, as 0x00RRGGBB.
uint32_t SurfacePixel(IDirect3DSurface9* surface, int x, int y) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(GraphicsDevice.device->CreateOffscreenPlainSurface(
                  desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    EXPECT_EQ(GraphicsDevice.device->GetRenderTargetData(surface, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t pixel;
    std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, 4);
    copy->UnlockRect();
    copy->Release();
    return pixel & 0xFFFFFF;
}

int MakeDrawableGraph(int width, int height) {
    DrawSettings.newGraph.drawable = 1;
    const int handle = MakeBlankGraph(width, height, 0);
    DrawSettings.newGraph.drawable = 0;
    return handle;
}

TEST_F(VertexBatchTest, SpriteVerticesSitHalfAPixelUpLeftWithTheDrawColour) {
    const int sprite = Sprite(0x102030);
    ASSERT_EQ(BlitGraph(100, 50, sprite, 0), 0);
    ASSERT_EQ(GetPendingVertexCount(), 6);
    const BatchVertexView v0 = PeekPendingVertex(0), v3 = PeekPendingVertex(3);
    EXPECT_FLOAT_EQ(v0.x, 99.5f);
    EXPECT_FLOAT_EQ(v0.y, 49.5f);
    EXPECT_FLOAT_EQ(v3.x, 115.5f);
    EXPECT_FLOAT_EQ(v3.y, 65.5f);
    EXPECT_FLOAT_EQ(v0.z, 0.2f);
    EXPECT_FLOAT_EQ(v0.rhw, 1.0f);
    EXPECT_EQ(v0.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(v3.diffuse, 0xFFFFFFFFu);
    // Triangles (TL, TR, BL) and (BR, BL, TR).
    EXPECT_FLOAT_EQ(PeekPendingVertex(4).x, 99.5f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(4).y, 65.5f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(5).x, 115.5f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(5).y, 49.5f);
}

TEST_F(VertexBatchTest, DiffuseColourFollowsBlendModeParameterAndTint) {
    const int sprite = Sprite(0x102030);
    struct Case {
        int mode, parameter, tint;
        DWORD diffuse;
    };
    const Case cases[] = {{1, 125, 255, 0x7DFFFFFF}, {0, 125, 128, 0xFF808080}};
    for (const Case& c : cases) {
        SetBlendMode(c.mode, c.parameter);
        SetDrawTint(c.tint, c.tint, c.tint);
        FlushVertexBatch();
        ASSERT_EQ(BlitGraph(10, 10, sprite, 0), 0);
        EXPECT_EQ(PeekPendingVertex(0).diffuse, c.diffuse) << c.mode;
    }
}

TEST_F(VertexBatchTest, ClippedSpriteMovesItsEdgeAndTextureCoordinate) {
    const int sprite = Sprite(0x102030);
    ASSERT_EQ(BlitGraph(-4, 50, sprite, 0), 0);
    ASSERT_EQ(GetPendingVertexCount(), 6);
    const GraphRecord* g = GraphHandleToRecord(sprite);
    const float textureWidth = static_cast<float>(g->drawTiles[0].tile->textureWidth);
    const BatchVertexView v0 = PeekPendingVertex(0);
    EXPECT_FLOAT_EQ(v0.x, 0.0f);
    EXPECT_FLOAT_EQ(v0.u, g->drawTiles[0].corners[0].u + 4.5f / textureWidth);
    EXPECT_FLOAT_EQ(PeekPendingVertex(1).x, 11.5f);  // the right edge stays

    FlushVertexBatch();
    ASSERT_EQ(BlitGraph(-40, 50, sprite, 0), 0);  // wholly outside
    EXPECT_EQ(GetPendingVertexCount(), 0);
}

TEST_F(VertexBatchTest, FilledBoxesSitOnIntegerEdgesInsideTheDrawArea) {
    ASSERT_EQ(DrawRectangle(10, 20, 30, 40, MakeScreenColour(255, 0, 0), 1), 0);
    ASSERT_EQ(GetPendingVertexCount(), 6);
    EXPECT_FLOAT_EQ(PeekPendingVertex(0).x, 10.0f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(0).y, 20.0f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(3).x, 30.0f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(3).y, 40.0f);
    EXPECT_EQ(PeekPendingVertex(0).diffuse, 0xFFFF0000u);

    FlushVertexBatch();
    SetDrawClipArea(0, 0, 25, 360);
    ASSERT_EQ(DrawRectangle(10, 20, 30, 40, MakeScreenColour(255, 0, 0), 1), 0);
    EXPECT_FLOAT_EQ(PeekPendingVertex(3).x, 25.0f);
    FlushVertexBatch();
    ASSERT_EQ(DrawRectangle(10, 20, 10, 40, MakeScreenColour(255, 0, 0), 1), 0);
    EXPECT_EQ(GetPendingVertexCount(), 0);

    const int sprite = Sprite(0x102030);
    EXPECT_EQ(
        AddStretchedGraphVertices(5, 5, 5, 20, 5, 5, 5, 20, GraphHandleToRecord(sprite), 0, 1), -1);
}

TEST_F(VertexBatchTest, ManySpritesOfOneTextureAreOneDeviceDraw) {
    const int sprite = Sprite(0x102030);
    TraceOn();
    for (int i = 0; i < 389; ++i)
        BlitGraph(i % 600, 10, sprite, 0);
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP"), 0);
    BlitGraph(0, 100, sprite, 0);  // the 390th makes the full batch draw first
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP"), 1);
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP 4 778"), 1);
    EXPECT_EQ(GetPendingVertexCount(), 6);
}

TEST_F(VertexBatchTest, StateTargetTextureChangesAndThePresentDrawTheBatch) {
    const int a = Sprite(0x102030), b = Sprite(0x405060);
    const int drawable = [] {
        DrawSettings.newGraph.drawable = 1;
        const int h = MakeBlankGraph(32, 32, 0);
        DrawSettings.newGraph.drawable = 0;
        return h;
    }();
    ASSERT_NE(drawable, -1);
    struct Case {
        const char* what;
        void (*change)(int, int, int);
    };
    const Case cases[] = {
        {"texture", [](int, int b, int) { BlitGraph(0, 0, b, 0); }},
        {"blend mode",
         [](int a, int, int) {
             SetBlendMode(1, 100);
             BlitGraph(0, 0, a, 0);
         }},
        {"filter",
         [](int a, int, int) {
             SetDrawFilterMode(1);
             BlitGraph(0, 0, a, 0);
         }},
        {"draw area", [](int, int, int) { SetDrawClipArea(0, 0, 100, 100); }},
        {"target", [](int, int, int d) { SelectDrawTarget(d); }},
        {"present", [](int, int, int) { PresentScreen(); }},
    };
    for (const Case& c : cases) {
        SelectDrawTarget(kBackScreen);
        SetBlendMode(0, 0);
        SetDrawFilterMode(0);
        SetDrawClipArea(0, 0, 640, 360);
        BlitGraph(0, 0, a, 0);
        FlushVertexBatch();
        BlitGraph(10, 10, a, 0);
        TraceOn();
        c.change(a, b, drawable);
        EXPECT_EQ(CountPrefix("DrawPrimitiveUP 4 2"), 1) << c.what;
        D3D9StandIn().trace = false;
    }
}

TEST_F(VertexBatchTest, SpritesAndBoxesLandOnTheirPixels) {
    const int sprite = Sprite(0xFF8000, 4);
    BlitGraph(100, 50, sprite, 0);
    DrawRectangle(10, 20, 30, 40, MakeScreenColour(0, 0, 255), 0);
    PresentScreen();
    struct Case {
        int x, y;
        uint32_t colour;
    };
    const Case cases[] = {
        {100, 50, 0xFF8000}, {103, 53, 0xFF8000}, {104, 50, 0},       {99, 50, 0},
        {100, 54, 0},        {10, 20, 0x0000FF},  {29, 20, 0x0000FF}, {10, 39, 0x0000FF},
        {29, 39, 0x0000FF},  {30, 20, 0},         {11, 21, 0},        {20, 40, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenPixel(c.x, c.y), c.colour) << c.x << "," << c.y;
}

// Modes 12 and 13 multiply the colour by four; an untextured box gets it through the
// built-in white texture, bound on stage 0 (the stage reads black without a texture).
TEST_F(VertexBatchTest, UntexturedBoxesOfTheTimesFourModesAddFourTimesTheirColour) {
    struct Case {
        int mode;
        uint32_t expected;
    };
    // Box (33, 16, 16) at parameter 128 over (66, 65, 66): the source is (132, 64, 64) with
    // alpha 128. Each channel is round((s x 128 + d x f) / 255), f = 255 in mode 13 (adds),
    // 127 in mode 12 (blends). Mode 13: red (16896 + 16830) / 255 = 132.3, green
    // (8192 + 16575) / 255 = 97.1, blue (8192 + 16830) / 255 = 98.1. Mode 12: red
    // (16896 + 8382) / 255 = 99.1, green (8192 + 8255) / 255 = 64.5, blue
    // (8192 + 8382) / 255 = 65.0.
    const Case cases[] = {{13, 0x846162}, {12, 0x634041}};
    for (const Case& c : cases) {
        SetBlendMode(0, 0);
        ASSERT_EQ(DrawRectangle(0, 0, 64, 32, MakeScreenColour(66, 65, 66), 1), 0);
        SetBlendMode(c.mode, 128);
        ASSERT_EQ(DrawRectangle(8, 8, 24, 24, MakeScreenColour(33, 16, 16), 1), 0);
        SetBlendMode(0, 0);
        EXPECT_EQ(ScreenPixel(10, 10), c.expected) << "mode " << c.mode;
        EXPECT_EQ(ScreenPixel(30, 10), 0x424142u) << "mode " << c.mode << ": outside the box";
    }
    // The white texture is a graph of its own, made once.
    const int graphs = GraphCount();
    SetBlendMode(13, 128);
    DrawRectangle(8, 8, 24, 24, MakeScreenColour(33, 16, 16), 1);
    FlushVertexBatch();
    EXPECT_EQ(GraphCount(), graphs);
}

TEST_F(VertexBatchTest, ParallelogramQuadIsTwoTrianglesOtherwiseAGrid) {
    const int sprite = Sprite(0x102030);
    ASSERT_EQ(BlitGraphQuadF(10, 20, 110, 25, 105, 85, 5, 80, sprite, 0), 0);
    ASSERT_EQ(GetPendingVertexCount(), 6);
    EXPECT_FLOAT_EQ(PeekPendingVertex(0).x, 10.0f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(1).x, 110.0f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(2).y, 80.0f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(3).x, 105.0f);
    EXPECT_FLOAT_EQ(PeekPendingVertex(3).y, 85.0f);

    TraceOn();
    ASSERT_EQ(BlitGraphQuadF(10, 20, 110, 25, 107, 85, 5, 80, sprite, 0), 0);
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP 4 2"), 1);  // the batch first
    EXPECT_EQ(CountPrefix("DrawIndexedPrimitiveUP"), 1);
    EXPECT_EQ(GetPendingVertexCount(), 0);
}

TEST_F(VertexBatchTest, UpsideDownQuadKeepsOneWinding) {
    const int sprite = Sprite(0x102030);
    // The graph turned over: its top-left corner at the bottom right.
    ASSERT_EQ(BlitGraphQuadF(50, 50, 10, 50, 10, 10, 50, 10, sprite, 0), 0);
    ASSERT_EQ(GetPendingVertexCount(), 6);
    auto cross = [](int a, int b, int c) {
        const BatchVertexView p = PeekPendingVertex(a), q = PeekPendingVertex(b),
                              r = PeekPendingVertex(c);
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    EXPECT_GT(cross(0, 1, 2) * cross(3, 4, 5), 0.0f);
}

TEST_F(VertexBatchTest, ClearOfATargetLargerThanTheDepthSurfaceClearsItsColour) {
    const int big = MakeDrawableGraph(2048, 64);  // wider than the 1024 x 512 depth surface
    ASSERT_NE(big, -1);
    ASSERT_EQ(FillGraphWithColour(big, 255, 0, 0, 255), 0);
    ASSERT_EQ(SelectDrawTarget(big), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    SelectDrawTarget(kBackScreen);
    const GraphRecord* g = GraphHandleToRecord(big);
    EXPECT_EQ(SurfacePixel(g->drawTiles[0].tile->surface, 1000, 10), 0u)
        << "the clear left the red fill";
}

// A drawable 40 x 20 graph with a red corner box, and the same box in blue on the screen.
int RedCornerCanvas() {
    const int canvas = MakeDrawableGraph(40, 20);
    if (canvas == -1 || SelectDrawTarget(canvas) != 0) return -1;
    ClearDrawTarget(nullptr);
    DrawRectangle(30, 10, 40, 20, MakeScreenColour(255, 0, 0), 1);
    SelectDrawTarget(kBackScreen);
    DrawRectangle(30, 10, 40, 20, MakeScreenColour(0, 0, 255), 1);
    return canvas;
}

// A lock reads the target it names (-1: the one selected), its rectangle checked against
// that target's size.
TEST_F(VertexBatchTest, LockReadsTheTargetItNamesWithinItsSize) {
    const int canvas = RedCornerCanvas();
    ASSERT_NE(canvas, -1);
    const int plain = Sprite(0x00FF00);
    DrawSettings.newGraph.sysMemCopy = 1;
    const int twinned = Sprite(0xFFFF00);
    DrawSettings.newGraph.sysMemCopy = 0;
    ASSERT_NE(GraphHandleToRecord(twinned)->original->tiles[0].sysMemTexture, nullptr);
    const LockCase cases[] = {
        {"the graph", canvas, kBackScreen, {30, 10, 40, 20}, 0, 0xFF0000},
        {"the selected graph", -1, canvas, {30, 10, 40, 20}, 0, 0xFF0000},
        {"the screen", kBackScreen, canvas, {30, 10, 40, 20}, 0, 0x0000FF},
        {"the selected screen", -1, kBackScreen, {30, 10, 40, 20}, 0, 0x0000FF},
        {"wider than the graph", canvas, kBackScreen, {30, 10, 41, 20}, -1, 0},
        {"lower than the graph", -1, canvas, {30, 10, 40, 21}, -1, 0},
        {"that much of the screen", kBackScreen, canvas, {30, 10, 41, 21}, 0, 0x0000FF},
        // Graphs that are no render target read their texture, or its system-memory twin.
        {"a plain graph", plain, kBackScreen, {2, 3, 16, 16}, 0, 0x00FF00},
        {"a graph with a twin", twinned, kBackScreen, {2, 3, 16, 16}, 0, 0xFFFF00},
    };
    ExpectLocks(cases);
}

// A drawable graph's rectangle copies into a graph that is no render target (read back, then
// uploaded), as it does in software mode.
TEST_F(VertexBatchTest, CopyFromADrawableGraphIntoAPlainGraph) {
    const int canvas = RedCornerCanvas();
    ASSERT_NE(canvas, -1);
    const int plain = Sprite(0x00FF00);
    ASSERT_EQ(CopyTargetRectToGraph(canvas, 26, 6, 40, 20, 2, 2, plain, 0), 0);
    ASSERT_EQ(BlitGraph(200, 100, plain, 0), 0);
    struct Case {
        int x, y;  // in the plain graph
        uint32_t colour;
    };
    // Graph (2, 2) took canvas (26, 6); the red box starts at canvas (30, 10).
    const Case cases[] = {{0, 0, 0x00FF00}, {2, 2, 0},          {5, 5, 0},
                          {6, 6, 0xFF0000}, {15, 15, 0xFF0000}, {1, 15, 0x00FF00}};
    for (const Case& c : cases)
        EXPECT_EQ(ScreenPixel(200 + c.x, 100 + c.y), c.colour) << c.x << "," << c.y;
}

// A device whose textures are at most 64 pixels wide: a 100 x 40 drawable graph takes several.
class TiledTargetTest : public VertexBatchTest {
protected:
    void ShapeDevice() override {
        D3D9StandIn().maxTextureWidth = 64;
        D3D9StandIn().maxTextureHeight = 64;
    }
};

TEST_F(TiledTargetTest, GraphOfSeveralTexturesIsFilledAndCopiedOverEveryTileButNotSelected) {
    const int graph = MakeDrawableGraph(100, 40);
    ASSERT_NE(graph, -1);
    const GraphRecord* g = GraphHandleToRecord(graph);
    ASSERT_GE(g->tileCount, 2);
    EXPECT_EQ(SelectDrawTarget(graph), -1);
    EXPECT_EQ(GetDrawTarget(), kBackScreen);

    ASSERT_EQ(FillGraphWithColour(graph, 0, 255, 0, 255), 0);
    EXPECT_EQ(SurfacePixel(g->drawTiles[1].tile->surface, 30, 30), 0x00FF00u);

    // A red box on the screen copied across the seam at x 64.
    DrawRectangle(0, 0, 40, 10, MakeScreenColour(255, 0, 0), 1);
    ASSERT_EQ(CopyTargetRectToGraph(kBackScreen, 0, 0, 40, 10, 40, 5, graph, 0), 0);
    const GraphDrawTile& right = g->drawTiles[1];
    EXPECT_EQ(SurfacePixel(g->drawTiles[0].tile->surface, 63, 5), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(right.tile->surface, right.sourceX + 64 - right.destX + 15, 14),
              0xFF0000u);
    EXPECT_EQ(SurfacePixel(right.tile->surface, right.sourceX + 80 - right.destX, 5), 0x00FF00u);

    // Its pixels are no one surface to copy or read from.
    const int plain = Sprite(0x00FF00);
    EXPECT_EQ(CopyTargetRectToGraph(graph, 0, 0, 16, 16, 0, 0, plain, 0), -1);
    const RECT corner{0, 0, 16, 16};
    BaseImage image{};
    EXPECT_EQ(LockDrawScreenBuffer(&corner, &image, graph), -1);
}

TEST_F(TiledTargetTest, GraphAcrossTextureSeamsDrawsEveryPixelOnce) {
    // Each column its own colour, so a gap or a repeated column shows.
    const int graph = MakePatternGraph(
        100, 6, [](int x, int y) { return uint32_t(x * 2) << 16 | uint32_t(y * 40); });
    ASSERT_GE(GraphHandleToRecord(graph)->tileCount, 2);
    ASSERT_EQ(BlitGraph(10, 20, graph, 0), 0);
    ASSERT_EQ(BlitGraphStretched(10, 40, 210, 52, graph, 0), 0);  // twice the size
    PresentScreen();
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(ScreenPixel(10 + x, 23), uint32_t(x * 2) << 16 | 120u) << x;
        EXPECT_EQ(ScreenPixel(10 + 2 * x + 1, 46), uint32_t(x * 2) << 16 | 120u) << x;
    }
    EXPECT_EQ(ScreenPixel(110, 23), 0u);
}

// A device without reverse subtraction: blend mode 3 goes through the inversion steps.
class NoBlendOpTest : public VertexBatchTest {
protected:
    void ShapeDevice() override { D3D9StandIn().capsBlendOp = false; }
};

TEST_F(NoBlendOpTest, SubtractIsEmulatedByInvertingTheDestination) {
    ASSERT_EQ(GraphicsDevice.nativeSubtract, 0);
    DrawRectangle(0, 0, 40, 40, MakeScreenColour(255, 255, 255), 1);
    const int sprite = Sprite(0x00FF00, 8);
    SetBlendMode(3, 255);
    ASSERT_EQ(DrawRectangle(0, 0, 10, 10, MakeScreenColour(255, 0, 0), 1), 0);
    ASSERT_EQ(BlitGraph(20, 20, sprite, 0), 0);
    SetBlendMode(3, 128);
    ASSERT_EQ(DrawRectangle(0, 30, 10, 40, MakeScreenColour(0, 0, 255), 1), 0);
    EXPECT_EQ(DrawSettings.blendMode, 3);
    SetBlendMode(0, 0);
    PresentScreen();
    EXPECT_EQ(ScreenPixel(5, 5), 0x00FFFFu);    // white - red
    EXPECT_EQ(ScreenPixel(23, 23), 0xFF00FFu);  // white - green
    EXPECT_EQ(ScreenPixel(5, 35), 0xFFFF7Fu);   // white - blue x 128 / 255
    EXPECT_EQ(ScreenPixel(15, 15), 0xFFFFFFu);  // untouched between them
}

}  // namespace
