// The drawing state: draw area sorting and clamping, targets and their areas, blend mode,
// tint and the draw colour, screen colours, blend graphs.
#include <gtest/gtest.h>

#include "engine/graphics/draw_calls.h"
#include "engine/graphics/transform.h"
#include "graphics_fixture.h"

namespace {

class DrawSettingsTest : public SoftwareGraphicsFixture {};

// Each case passes two corners and expects the area sorted and clamped. In case 1 the corners (40,
// 30) and (10, 20) are swapped into 10, 20, 40, 30. In case 2 the negative and huge values clamp
// to the screen. Case 3 has no width, so it is empty. In case 4 both rows lie below the bottom, so
// top and bottom each clamp to 48 and the area has no height.
TEST_F(DrawSettingsTest, DrawAreaIsSortedAndKeptInsideTheTarget) {
    struct Case {
        int x1, y1, x2, y2;
        // The rectangle expected in DrawSettings.drawArea after sorting and clamping.
        RECT stored;
        // The expected drawAreaEmpty: 1 when the clamped area has zero width or height.
        int empty;
    };
    const Case cases[] = {
        {40, 30, 10, 20, {10, 20, 40, 30}, 0},
        {-5, -5, 10000, 10000, {0, 0, kScreenWidth, kScreenHeight}, 0},
        {10, 10, 10, 30, {10, 10, 10, 30}, 1},
        {10, 50, 20, 60, {10, 48, 20, 48}, 1},
    };
    for (const Case& c : cases) {
        // The call returns 0 even when the area it stores ends up empty.
        ASSERT_EQ(SetDrawClipArea(c.x1, c.y1, c.x2, c.y2), 0);
        const RECT& a = DrawSettings.drawArea;
        EXPECT_EQ(a.left, c.stored.left);
        EXPECT_EQ(a.top, c.stored.top);
        EXPECT_EQ(a.right, c.stored.right);
        EXPECT_EQ(a.bottom, c.stored.bottom);
        // drawAreaF holds the same area as floats; only index 2, the right edge, is compared.
        EXPECT_EQ(DrawSettings.drawAreaF[2], float(c.stored.right));
        EXPECT_EQ(DrawSettings.drawAreaEmpty, c.empty);
    }
    // GetRequestedDrawArea gives the corners as last passed, before clamping: after case 4 its y1
    // is 50 while drawArea.top is 48.
    int requested[4];
    GetRequestedDrawArea(requested);
    EXPECT_EQ(requested[1], 50);  // as passed
}

// With an empty draw area, a blit, a stretch, a filled box and a quad each return 0 but write
// nothing, so the black screen stays all 0.
TEST_F(DrawSettingsTest, EmptyAreaDrawsNothingAndSucceeds) {
    const int graph = MakePatternGraph(4, 4, [](int, int) { return 0xFFFFFF; });
    FillScreen(0);
    // x1 equal to x2 leaves no width, which sets drawAreaEmpty.
    SetDrawClipArea(10, 10, 10, 50);
    EXPECT_EQ(BlitGraph(10, 10, graph, 0), 0);
    EXPECT_EQ(BlitGraphStretched(0, 0, 20, 20, graph, 0), 0);
    EXPECT_EQ(DrawBoxFilled(0, 0, 20, 20, 0xFFFF), 0);
    EXPECT_EQ(BlitGraphQuadF(0, 0, 9, 0, 9, 9, 0, 9, graph, 0), 0);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            ASSERT_EQ(Pixel(x, y), 0u);
}

// A target the size of the screen keeps the draw area, while one of another size resets it to the
// whole target, 0, 0, 16, 8. Refused handles return -1 and leave the current target as it was.
TEST_F(DrawSettingsTest, SelectingATargetOfAnotherSizeResetsTheArea) {
    const int same = MakeBlankGraph(kScreenWidth, kScreenHeight);
    const int small = MakeBlankGraph(16, 8);
    SetDrawClipArea(5, 6, 30, 40);
    ASSERT_EQ(SelectDrawTarget(same), 0);
    EXPECT_EQ(DrawSettings.drawArea.right, 30);  // kept
    // DrawTargetMemImg is the software image that drawing writes into, here the selected graph's
    // own softImage.
    EXPECT_EQ(DrawTargetMemImg, &GraphHandleToRecord(same)->softImage);
    ASSERT_EQ(SelectDrawTarget(small), 0);
    EXPECT_EQ(DrawSettings.drawArea.left, 0);
    EXPECT_EQ(DrawSettings.drawArea.right, 16);
    EXPECT_EQ(DrawSettings.drawArea.bottom, 8);
    EXPECT_EQ(SelectDrawTarget(-3), -1);
    // Flipping bit 16 keeps the handle's index but changes its check number, so the lookup refuses
    // it.
    EXPECT_EQ(SelectDrawTarget(small ^ 0x00010000), -1);  // stale check number
    // Both refused selections left the small graph as the target.
    EXPECT_EQ(GetDrawTarget(), small);
    ASSERT_EQ(SelectDrawTarget(kBackScreen), 0);
    EXPECT_EQ(DrawTargetMemImg, &screen_);
}

// A point (x, y, z) through the combined matrix and the perspective divide: where it lands on
// the target.
void Project(const Matrix4& m, float x, float y, float z, float* sx, float* sy) {
    // The point is a row vector (x, y, z, 1) times the matrix, so m[12], m[13] and m[15] carry the
    // translation and w terms.
    const float px = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
    const float py = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
    const float w = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
    *sx = px / w;
    *sy = py / w;
}

// A world matrix applied before selecting is dropped, and view, projection and screen matrices are
// built for the 40 x 30 target.
TEST_F(DrawSettingsTest, EveryTargetGetsTheDefaultCamera) {
    const int target = MakeBlankGraph(40, 30);
    // An identity matrix with a translation of (5, 6, 7) in its last row.
    const Matrix4 moved = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}};
    ApplyWorldMatrix(&moved);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    const TransformSnapshot t = GetTransformSnapshot();
    EXPECT_EQ(t.world.m[12], 0.0f);  // identity again
    // Eye at (20, 15, -d) with d = 15 / tan(30 degrees) = 25.98076, looking along +z.
    EXPECT_NEAR(t.view.m[12], -20.0f, 1e-4f);
    EXPECT_NEAR(t.view.m[13], -15.0f, 1e-4f);
    // The view translation is minus the eye: (-20, -15, +d).
    EXPECT_NEAR(t.view.m[14], 25.98076f, 1e-3f);
    // Near d x 0.1 = 2.598076, far d + 20000: z scale f / (f - n), z offset -n f / (f - n).
    EXPECT_NEAR(t.projection.m[10], 1.00012975f, 1e-6f);
    EXPECT_NEAR(t.projection.m[14], -2.5984134f, 1e-4f);
    // Camera centre on the target's middle: screen x scale 20, y scale -15, offset (20, 15).
    EXPECT_EQ(t.screen.m[0], 20.0f);
    EXPECT_EQ(t.screen.m[5], -15.0f);
    EXPECT_EQ(t.screen.m[12], 20.0f);
    EXPECT_EQ(t.screen.m[13], 15.0f);
    // So the plane z = 0 covers the target pixel for pixel, its y axis pointing up.
    struct Case {
        float x, y, sx, sy;
    };
    // The centre stays put and x + 10 moves right by 10. y + 10 moves up, giving sy 15 - 10 = 5,
    // and the origin lands at the bottom-left corner, (0, 30).
    const Case cases[] = {{20, 15, 20, 15}, {30, 15, 30, 15}, {20, 25, 20, 5}, {0, 0, 0, 30}};
    for (const Case& c : cases) {
        float sx, sy;
        Project(t.combined, c.x, c.y, 0.0f, &sx, &sy);
        EXPECT_NEAR(sx, c.sx, 1e-3f) << c.x << ", " << c.y;
        EXPECT_NEAR(sy, c.sy, 1e-3f) << c.x << ", " << c.y;
    }
}

TEST_F(DrawSettingsTest, ResetKeepsOneDefaultLight) {
    EXPECT_EQ(GetLightCount(), 1);
    ASSERT_EQ(ResetDrawSettings(), 0);
    EXPECT_EQ(GetLightCount(), 1);  // replaced, not added
    DeleteAllLights();
    EXPECT_EQ(GetLightCount(), 1);  // the default light stays
}

// The blend parameter clamps to 0..255, for example 300 becomes 255 and -4 becomes 0. The draw
// colour is ARGB with that parameter as alpha for modes 1 and 2, but 0xFF for mode 0. Tint
// channels clamp too, so in the last case 300 becomes FF, 128 becomes 80 and -1 becomes 00.
TEST_F(DrawSettingsTest, BlendModeAndTintAreClampedAndMakeTheDrawColour) {
    struct Case {
        int mode, parameter, red, green, blue;
        int storedParameter;
        DWORD colour;
    };
    const Case cases[] = {
        {1, 300, 255, 255, 255, 255, 0xFFFFFFFF}, {1, -4, 255, 255, 255, 0, 0x00FFFFFF},
        {1, 125, 255, 255, 255, 125, 0x7DFFFFFF}, {0, 125, 128, 128, 128, 125, 0xFF808080},
        {2, 10, 300, 128, -1, 10, 0x0AFF8000},
    };
    for (const Case& c : cases) {
        SetBlendMode(c.mode, c.parameter);
        SetDrawTint(c.red, c.green, c.blue);
        EXPECT_EQ(DrawSettings.blendParameter, c.storedParameter);
        EXPECT_EQ(GetDrawColorArgb(), c.colour) << c.mode << " " << c.parameter;
    }
    SetDrawTintRgb(0xAB102030);  // the top byte is ignored
    EXPECT_EQ(DrawTintRgb(), 0x102030u);
    // The fourth element of drawTint stays 0, so the dropped top byte is not kept there either.
    EXPECT_EQ(DrawSettings.drawTint[3], 0);
}

// 16-bit screen colours are RGB565, keeping the top 5, 6 and 5 bits: (0, 255, 255) gives green
// 0x07E0 plus blue 0x1F = 0x07FF.
TEST_F(DrawSettingsTest, ScreenColoursOfBothDepths) {
    EXPECT_EQ(MakeScreenColour(255, 255, 255), 0xFFFFu);
    EXPECT_EQ(MakeScreenColour(0, 255, 255), 0x07FFu);
    EXPECT_EQ(MakeScreenColour(0x1FF, 0x100, 0), 0xF800u);  // low 8 bits only
    DWORD r, g, b;
    SplitScreenColour(0x07FF, &r, &g, &b);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(g, 255u);
    EXPECT_EQ(b, 255u);
    // Each channel is widened by 255 over its maximum and floored: 16 x 255 / 31 = 131.6 gives
    // 131, and 32 x 255 / 63 = 129.5 gives 129.
    SplitScreenColour(0x8410, &r, &g, &b);  // 16 of 31, 32 of 63, 16 of 31
    EXPECT_EQ(r, 131u);
    EXPECT_EQ(g, 129u);
    EXPECT_EQ(b, 131u);
    // At 32 bits each channel keeps 8 bits in the low 24; the top byte is masked off and not
    // checked.
    ScreenMode.colourBits = 32;
    EXPECT_EQ(MakeScreenColour(0x12, 0x34, 0x56) & 0xFFFFFF, 0x123456u);
}

TEST_F(DrawSettingsTest, KeyColourAndHardwareRequest) {
    // Only the low 8 bits of each argument count: 0x100 gives 0 and 0x1FF gives 0xFF, so the key
    // is 0x00FFFF.
    SetTransparentKeyColour(0x100, 255, 0x1FF);
    EXPECT_EQ(DrawSettings.transparentKeyColour, 0x00FFFFu);
    EXPECT_EQ(SetUseHardwareDrawing(0), -1);  // the engine runs
    // With run.initialised cleared, the request is accepted and reads back as set.
    gSystemState.run.initialised = 0;
    EXPECT_EQ(SetUseHardwareDrawing(0), 0);
    EXPECT_EQ(IsHardwareDrawingRequested(), 0);
    EXPECT_EQ(SetUseHardwareDrawing(1), 0);
    EXPECT_EQ(IsHardwareDrawingRequested(), 1);
}

// A stale handle is refused and leaves no blend graph. The border parameter clamps from 300 to 255
// and the range from -2 to 0. The 64 x 16 graph is wider than the 32 x 32 blend graph, so drawing
// it fails until the blend graph is cleared with -1.
TEST_F(DrawSettingsTest, BlendGraphMustCoverTheGraph) {
    const int blend = MakeBlankGraph(32, 32);
    const int wide = MakeBlankGraph(64, 16);
    const int small = MakeBlankGraph(16, 16);
    EXPECT_EQ(SelectBlendGraph(wide ^ 0x00010000, 0, 0), -1);
    EXPECT_EQ(DrawSettings.blendGraph, -1);
    ASSERT_EQ(SelectBlendGraph(blend, 300, -2), 0);
    EXPECT_EQ(DrawSettings.blendGraphBorderParameter, 255);
    EXPECT_EQ(DrawSettings.blendGraphBorderRange, 0);
    // The blend pixels come from the softImage of the record's original.
    EXPECT_EQ(BlendGraphMemImg, &GraphHandleToRecord(blend)->original->softImage);
    EXPECT_EQ(BlitGraph(0, 0, wide, 0), -1);
    EXPECT_EQ(FitsBlendGraph(GraphHandleToRecord(small)), 0);
    ASSERT_EQ(SelectBlendGraph(-1, 0, 0), 0);
    EXPECT_EQ(BlendGraphMemImg, nullptr);
    EXPECT_EQ(BlitGraph(0, 0, wide, 0), 0);
}

}  // namespace
