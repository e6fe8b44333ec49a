// Texture tiles: how a length is cut into texture sizes, the format index of a desc, the tile
// plan of an original image and the draw tiles of a graph over it, seams included.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/memory.h"
#include "engine/graphics/graph_image.h"
#include "graphics_fixture.h"
#include "platform/d3d9/d3d9.h"

namespace {

// Each test sets device texture limits through UseLimits. TearDown puts back the limits read into
// saved_ when the fixture was built, so one test's limits never reach the next.
class TextureTilesTest : public SoftwareGraphicsFixture {
protected:
    void TearDown() override {
        SetTextureLimits(saved_);
        SoftwareGraphicsFixture::TearDown();
    }
    // The screen is 64 wide; the examples below assume a 640-pixel screen.
    void UseLimits(int maxSize, int powerOfTwo, int conditional, int square = 0) {
        ScreenMode.width = 640;  // the engine is "started": set the size directly
        ScreenMode.height = 360;
        // The braces follow the field order of TextureLimits: maximum size, power-of-two demand,
        // conditional acceptance, square-only. Square stays 0 unless a test asks for it.
        SetTextureLimits({maxSize, powerOfTwo, conditional, square});
    }

    // A texture-backed store of width x height (no device objects) behind a new graph.
    int TiledGraph(int width, int height, int drawable) {
        // Builds the original by hand in zeroed memory, so every desc flag except textureBacked
        // and drawable is 0. It plans the tiles, then attaches the original to the new handle's
        // record and cuts the draw tiles. The plan comes first because the draw tiles take their
        // coordinates from its tiles, as the u of 300/512 below shows.
        const int handle = AllocGraphHandle();
        auto* o = static_cast<GraphOriginalImage*>(
            MemAllocZero(sizeof(GraphOriginalImage), __FILE__, __LINE__));
        // The single reference is the record that takes the pointer below.
        o->referenceCount = 1;
        o->width = width;
        o->height = height;
        o->desc.textureBacked = 1;
        o->desc.drawable = static_cast<BYTE>(drawable);
        EXPECT_EQ(PlanTextureTiles(o), 0);
        GraphRecord* g = GraphHandleToRecord(handle);
        g->original = o;
        g->width = width;
        g->height = height;
        EXPECT_EQ(BuildGraphDrawTiles(handle), 0);
        return handle;
    }

    // Initialised at construction, before SetUp or any test body changes the limits.
    TextureLimits saved_ = GetTextureLimits();
};

// powerOfTwoDevice and conditional become the device limits. powerOfTwo is the flag passed to the
// split itself, and sizes is the expected list in order.
struct SplitCase {
    int length, maxSize, powerOfTwoDevice, conditional, powerOfTwo;
    std::vector<int> sizes;
};

TEST_F(TextureTilesTest, LengthsSplitIntoTextureSizes) {
    // Traced cases: 3000 under a 2048 maximum takes 2048 and rounds the 952 left up to 1024. 600
    // under 256 takes 256 twice, then the 88 left becomes 64, 16 and 8. For a drawable 700, the 60
    // left after 512 and 128 comes out as one 64. A length of 0 gives no sizes.
    const SplitCase cases[] = {
        {300, 2048, 1, 0, 1, {512}},
        {1500, 2048, 1, 0, 1, {2048}},
        {3000, 2048, 1, 0, 1, {2048, 1024}},
        {700, 2048, 1, 0, 0, {512, 128, 64}},  // drawable, powers of two demanded
        {300, 2048, 0, 0, 0, {300}},           // drawable, any size accepted
        {300, 2048, 1, 1, 0, {300}},           // accepted under conditions
        {5, 2048, 1, 0, 1, {8}},
        {256, 256, 1, 0, 1, {256}},
        {300, 256, 1, 0, 1, {256, 32, 16}},  // 8 + 8 merged into 16
        {600, 256, 1, 0, 1, {256, 256, 64, 16, 8}},
        {0, 2048, 1, 0, 1, {}},
    };
    for (const SplitCase& c : cases) {
        UseLimits(c.maxSize, c.powerOfTwoDevice, c.conditional);
        // Zeroed, so entries past the returned count hold no leftovers; only the first count
        // entries are compared.
        int sizes[kMaxTilesPerAxis] = {};
        const int count = SplitIntoTextureSizes(c.length, sizes, c.powerOfTwo);
        EXPECT_EQ(std::vector<int>(sizes, sizes + count), c.sizes)
            << c.length << " pixels, maximum " << c.maxSize;
    }
}

TEST_F(TextureTilesTest, FormatIndexOfADesc) {
    struct Case {
        GraphFormatDesc desc;
        int index;
    };
    auto desc = [](int alpha, int drawable, int software, int special, int alphaTest, int bits) {
        GraphFormatDesc d{};
        d.alphaChannel = BYTE(alpha);
        d.drawable = BYTE(drawable);
        d.software = BYTE(software);
        d.specialFormat = BYTE(special);
        d.alphaTest = BYTE(alphaTest);
        d.colourBits = BYTE(bits);
        return d;
    };
    // Among plain descs, 32 bits sits one index above 16 bits and an alpha channel adds two (0 to
    // 1, 0 to 2). The software drawable descs run from 18 to 21 over alpha and bit depth.
    const Case cases[] = {
        {desc(0, 0, 0, 0, 0, 16), 0},  {desc(0, 0, 0, 0, 0, 32), 1},  {desc(1, 0, 0, 0, 0, 16), 2},
        {desc(1, 0, 0, 0, 0, 32), 3},  {desc(0, 0, 0, 0, 1, 16), 4},  {desc(0, 0, 0, 0, 1, 32), 5},
        {desc(0, 0, 0, 1, 0, 32), 6},  {desc(1, 0, 0, 5, 0, 32), 10}, {desc(0, 1, 0, 0, 0, 16), 11},
        {desc(0, 1, 0, 0, 0, 32), 12}, {desc(0, 1, 0, 0, 1, 16), 13}, {desc(0, 0, 0, 6, 0, 32), 14},
        {desc(0, 0, 0, 7, 0, 32), 15}, {desc(0, 1, 1, 0, 0, 16), 18}, {desc(1, 1, 1, 0, 0, 16), 19},
        {desc(0, 1, 1, 0, 0, 32), 20}, {desc(1, 1, 1, 0, 0, 32), 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPixelFormatIndex(&c.desc), c.index) << c.index;
}

TEST_F(TextureTilesTest, PixelFormatsOfTextureFlagsAndDeviceFormats) {
    struct Case {
        const PixelFormat* format;
        int bits;
        uint32_t red, alpha;
    };
    // Each case checks only bit depth, red mask and alpha mask; formats without alpha expect an
    // alpha mask of 0.
    const Case cases[] = {
        {PickTexturePixelFormat(0, 0, 0, 0), 16, 0xF800, 0},             // R5G6B5
        {PickTexturePixelFormat(0, 0, 1, 0), 32, 0xFF0000, 0},           // X8R8G8B8
        {PickTexturePixelFormat(1, 0, 0, 0), 16, 0x0F00, 0xF000},        // A4R4G4B4
        {PickTexturePixelFormat(0, 1, 0, 0), 16, 0x7C00, 0x8000},        // A1R5G5B5
        {PickTexturePixelFormat(1, 0, 1, 0), 32, 0xFF0000, 0xFF000000},  // A8R8G8B8
        {PickTexturePixelFormat(0, 1, 0, 1), 32, 0xFF0000, 0xFF000000},  // drawable with alpha test
        {PixelFormatForDeviceFormat(D3DFMT_R3G3B2), 8, 0xE0, 0},
        {PixelFormatForDeviceFormat(D3DFMT_A8R3G3B2), 16, 0xE0, 0xFF00},
        {PixelFormatForDeviceFormat(D3DFMT_A2B10G10R10), 32, 0x3FF, 0xC0000000},
        {PixelFormatForDeviceFormat(D3DFMT_X8B8G8R8), 32, 0xFF, 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.format, nullptr);
        EXPECT_EQ(c.format->bitsPerPixel, c.bits);
        EXPECT_EQ(c.format->redMask, c.red);
        EXPECT_EQ(c.format->alphaMask, c.alpha);
    }
    // The padding byte of an X8 format shows up in unusedMask.
    EXPECT_EQ(PixelFormatForDeviceFormat(D3DFMT_X8R8G8B8)->unusedMask, 0xFF000000u);
    // Block-compressed, float and depth formats have no pixel layout to convert into.
    EXPECT_EQ(PixelFormatForDeviceFormat(D3DFMT_DXT1), nullptr);
    EXPECT_EQ(PixelFormatForDeviceFormat(D3DFMT_A16B16G16R16F), nullptr);
    EXPECT_EQ(PixelFormatForDeviceFormat(D3DFMT_D24S8), nullptr);
}

// A 16 x 16 image is already a power of two, so its one tile fills the texture. Corners run
// top-left, top-right, bottom-left, bottom-right, with x and y in pixels and u and v from 0 to 1.
TEST_F(TextureTilesTest, OneTileCornersAndDiagonalFlags) {
    UseLimits(2048, 1, 0);
    const GraphRecord* g = GraphHandleToRecord(TiledGraph(16, 16, 0));
    ASSERT_EQ(g->tileCount, 1);
    const GraphDrawTile& t = g->drawTiles[0];
    const float expected[4][4] = {{0, 0, 0, 0}, {16, 0, 1, 0}, {0, 16, 0, 1}, {16, 16, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(t.corners[k].x, expected[k][0]);
        EXPECT_EQ(t.corners[k].y, expected[k][1]);
        EXPECT_EQ(t.corners[k].u, expected[k][2]);
        EXPECT_EQ(t.corners[k].v, expected[k][3]);
    }
    // The flag is set on every corner except the bottom-right.
    EXPECT_EQ(t.onUpperDiagonal[0], 1);
    EXPECT_EQ(t.onUpperDiagonal[1], 1);
    EXPECT_EQ(t.onUpperDiagonal[2], 1);
    EXPECT_EQ(t.onUpperDiagonal[3], 0);
}

// 300 x 200 rounds up to one 512 x 256 texture. Only the first 300 columns are used, so the
// right-hand u is 300/512, about 0.586.
TEST_F(TextureTilesTest, NonPowerOfTwoGraphIsOneLargerTile) {
    UseLimits(2048, 1, 0);
    const GraphRecord* g = GraphHandleToRecord(TiledGraph(300, 200, 0));
    ASSERT_EQ(g->original->tileCount, 1);
    EXPECT_EQ(g->original->tiles[0].textureWidth, 512);
    EXPECT_EQ(g->original->tiles[0].textureHeight, 256);
    EXPECT_EQ(g->original->tiles[0].usedWidth, 300);
    EXPECT_EQ(g->drawTiles[0].corners[kCornerBottomRight].u, 300.0f / 512);
}

TEST_F(TextureTilesTest, SubGraphAcrossASeamGetsTwoPiecesThatMeet) {
    UseLimits(512, 1, 0);
    const int whole = TiledGraph(700, 100, 0);  // columns of 512, 128 and 64
    ASSERT_EQ(GraphHandleToRecord(whole)->original->tileCount, 3);
    // The sub-graph spans x 500 to 600. Its 12 columns from 500 to 511 come from the first
    // 512-wide tile, and the other 88 come from the start of the second tile, drawn from
    // destination x 12.
    const int sub = MakeSubGraph(500, 0, 100, 100, whole);
    const GraphRecord* g = GraphHandleToRecord(sub);
    ASSERT_EQ(g->tileCount, 2);
    const GraphDrawTile& a = g->drawTiles[0];
    const GraphDrawTile& b = g->drawTiles[1];
    EXPECT_EQ(a.destX, 0);
    EXPECT_EQ(a.sourceX, 500);
    EXPECT_EQ(a.width, 12);
    EXPECT_EQ(b.destX, 12);
    EXPECT_EQ(b.sourceX, 0);
    EXPECT_EQ(b.width, 88);
    // No gap and no overlap: the first piece ends where the second begins, and each piece's
    // texture coordinates stay inside its own tile.
    EXPECT_EQ(a.corners[kCornerTopRight].x, b.corners[kCornerTopLeft].x);
    // The first piece stops exactly at its tile's right edge, 512 of 512, hence u of 1.
    EXPECT_EQ(a.corners[kCornerTopRight].u, 1.0f);
    EXPECT_EQ(b.corners[kCornerTopLeft].u, 0.0f);
}

TEST_F(TextureTilesTest, SquareOnlyDevicesCutTilesIntoSquares) {
    UseLimits(512, 1, 0, 1);
    // One planned tile of 512 x 128 becomes four squares of 128, the extra ones appended.
    const GraphRecord* g = GraphHandleToRecord(TiledGraph(300, 100, 0));
    const GraphOriginalImage* o = g->original;
    ASSERT_EQ(o->tileCount, 4);
    for (int i = 0; i < o->tileCount; ++i) {
        EXPECT_EQ(o->tiles[i].x, 128 * i) << i;
        EXPECT_EQ(o->tiles[i].textureWidth, 128) << i;
        EXPECT_EQ(o->tiles[i].textureHeight, 128) << i;
    }
    // The third draw tile covers 256 to 299, which is 300 - 256 = 44 columns.
    ASSERT_EQ(g->tileCount, 3);  // the fourth square lies past the image
    EXPECT_EQ(g->drawTiles[2].destX, 256);
    EXPECT_EQ(g->drawTiles[2].width, 44);
}

TEST_F(TextureTilesTest, ImagesNeedingTooManyTilesAreRefused) {
    // With the maximum at 8, a 1000-pixel side would need 125 tiles. The plan refuses with -1 and
    // leaves tiles null.
    UseLimits(8, 1, 0);
    const int handle = AllocGraphHandle();
    auto* o = static_cast<GraphOriginalImage*>(
        MemAllocZero(sizeof(GraphOriginalImage), __FILE__, __LINE__));
    o->width = 1000;
    o->height = 1000;
    o->desc.textureBacked = 1;
    EXPECT_EQ(PlanTextureTiles(o), -1);
    EXPECT_EQ(o->tiles, nullptr);
    // The original was never attached to a record, so it is freed by hand before the handle is
    // destroyed.
    MemFree(o);
    DestroyGraph(handle);
}

}  // namespace
