// The 2-D draw calls in software mode: parts, mirrors, boxes, clears, graph fills and copies,
// and what every call does with a bad handle.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include "engine/graphics/draw_calls.h"
#include "graphics_fixture.h"

namespace {

// Software-mode draw tests. Screen pixels are compared as the r5g6b5 values that To565 produces.
class DrawCallsTest : public SoftwareGraphicsFixture {
protected:
    // A 32 x 16 graph whose pixel (x, y) tells its position: red 8x, green 16y.
    int PositionGraph() {
        return MakePatternGraph(32, 16, [](int x, int y) { return PositionColour(x, y); });
    }
    static uint32_t PositionColour(int x, int y) {
        // For the 32 x 16 graph, x = 31 gives red 248 and y = 15 gives green 240, so both fit in a
        // byte. In r5g6b5 these become 31 and 60.
        return uint32_t(x * 8) << 16 | uint32_t(y * 16) << 8;
    }

    // Every screen pixel against a rule; the first difference fails the test.
    void ExpectScreen(const std::function<uint32_t(int, int)>& expected) {
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                ASSERT_EQ(Pixel(x, y), expected(x, y)) << "at " << x << "," << y;
    }
    // Returns a copy, so a test can check later that a call left the draw area unchanged.
    RECT Area() const { return DrawSettings.drawArea; }

    // A cleared graph of the size with a filled box of the raw colour drawn into it; the back
    // screen selected again.
    static int CanvasWithBox(int width, int height, const RECT& box, uint32_t raw) {
        const int canvas = MakeBlankGraph(width, height);
        // If the canvas cannot be selected, -1 is returned and the back screen is not selected
        // again.
        if (SelectDrawTarget(canvas) != 0) return -1;
        ClearDrawTarget(nullptr);
        DrawBoxFilled(box.left, box.top, box.right, box.bottom, raw);
        // The back screen is selected again so that the caller's next draws land on the screen
        // rather than the canvas.
        SelectDrawTarget(kBackScreen);
        return canvas;
    }
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(DrawCallsTest, PartShowsItsRectangleAndPutsTheAreaBack) {
    const int graph = PositionGraph();
    // A clip area that differs from the default, so restoring it can be seen.
    SetDrawClipArea(2, 2, 60, 40);
    const RECT before = Area();
    FillScreen(0);
    ASSERT_EQ(BlitGraphPart(10, 5, 16, 0, 16, 16, graph, 1, 0), 0);
    ExpectScreen([](int x, int y) {
        // The source rectangle (16, 0) to (32, 16) is drawn at (10, 5). Screen (10, 5) shows graph
        // (16, 0), which is red 128.
        const bool inside = x >= 10 && x < 26 && y >= 5 && y < 21;
        return inside ? To565(PositionColour(x - 10 + 16, y - 5)) : 0u;
    });
    EXPECT_TRUE(SameRect(Area(), before));
    // Flipping one bit of a live handle makes it invalid. Both the plain and the turned call
    // refuse it and leave the area unchanged.
    EXPECT_EQ(BlitGraphPart(10, 5, 16, 0, 16, 16, graph ^ 0x00010000, 1, 0), -1);
    EXPECT_EQ(BlitGraphPart(10, 5, 16, 0, 16, 16, graph ^ 0x00010000, 1, 1), -1);
    EXPECT_TRUE(SameRect(Area(), before));
}

TEST_F(DrawCallsTest, MirroredPartShowsTheSameRectangleTurned) {
    const int graph = PositionGraph();
    FillScreen(0);
    ASSERT_EQ(BlitGraphPart(10, 5, 16, 0, 16, 16, graph, 1, 1), 0);
    ExpectScreen([](int x, int y) {
        const bool inside = x >= 10 && x < 26 && y >= 5 && y < 21;
        // Columns run in reverse: screen x 10 shows graph column 31 and x 25 shows column 16, so
        // this is still the 16..31 part.
        return inside ? To565(PositionColour(31 - (x - 10), y - 5)) : 0u;
    });
}

TEST_F(DrawCallsTest, MirroredIsTheStretchedDrawWithSwappedSides) {
    const int graph = PositionGraph();
    FillScreen(0);
    ASSERT_EQ(BlitGraphMirrored(10, 20, graph, 0), 0);
    std::vector<uint32_t> mirrored;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            mirrored.push_back(Pixel(x, y));
    FillScreen(0);
    // The graph is 32 x 16, so the mirrored draw at (10, 20) matches a stretch from x 42 to 10 and
    // y 20 to 36, with left and right swapped.
    ASSERT_EQ(BlitGraphStretched(42, 20, 10, 36, graph, 0), 0);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            ASSERT_EQ(Pixel(x, y), mirrored[y * kScreenWidth + x]);
    EXPECT_EQ(Pixel(10, 20), To565(PositionColour(31, 0)));
}

TEST_F(DrawCallsTest, OutlineColoursEachBorderPixelOnceAndFillTheWholeBox) {
    // Adding a small colour at full strength shows a pixel drawn twice as twice the colour.
    SetBlendMode(2, 255);
    // 0x080408 narrows to 1 in each of red, green and blue, giving 0x0821. A pixel drawn twice
    // would read 0x1042 and fail.
    const uint32_t one = To565(0x080408);
    FillScreen(0);
    ASSERT_EQ(DrawRectangle(10, 20, 30, 40, one, 0), 0);
    ExpectScreen([one](int x, int y) {
        // The corners are drawn once: rows 20 and 39 span x 10..29, and columns 10 and 29 span y
        // 20..39, so the rectangle's bounds are end-exclusive.
        const bool border = (y == 20 && x >= 10 && x < 30) || (y == 39 && x >= 10 && x < 30) ||
                            ((x == 10 || x == 29) && y >= 20 && y < 40);
        return border ? one : 0u;
    });
    FillScreen(0);
    ASSERT_EQ(DrawRectangle(10, 20, 30, 40, one, 1), 0);
    ExpectScreen([one](int x, int y) { return x >= 10 && x < 30 && y >= 20 && y < 40 ? one : 0u; });
}

TEST_F(DrawCallsTest, ClearTakesARectangleOrTheWholeTarget) {
    struct Case {
        const char* name;
        RECT rect;
        bool whole;
    };
    // A negative left or top clears the whole target rather than a part of it.
    const Case cases[] = {{"rectangle", {4, 6, 10, 9}, false},
                          {"negative left", {-1, 6, 10, 9}, true},
                          {"negative top", {4, -1, 10, 9}, true}};
    SetDrawClipArea(0, 0, 2, 2);  // the clear ignores the draw area
    for (const Case& c : cases) {
        FillScreen(0xFFFF);
        ASSERT_EQ(ClearDrawTarget(&c.rect), 0);
        ExpectScreen([&](int x, int y) {
            const bool cleared = c.whole || (x >= c.rect.left && x < c.rect.right &&
                                             y >= c.rect.top && y < c.rect.bottom);
            return cleared ? 0u : 0xFFFFu;
        });
    }
}

TEST_F(DrawCallsTest, FillGraphCoversTheWholeGraphWithTint) {
    const int graph = MakeBlankGraph(40, 30);
    SetDrawClipArea(0, 0, 4, 4);  // belongs to the screen, not to the graph
    SetDrawTint(255, 128, 255);
    // Red 300 comes out as the full 5-bit red 31 and blue -5 as 0, as the expected pixel shows.
    ASSERT_EQ(FillGraphWithColour(graph, 300, 255, -5, 255), 0);
    const MEMIMG* image = &GraphHandleToRecord(graph)->softImage;
    // Each channel c of a set tint t becomes c * t >> 8: red 31 * 255 >> 8 = 30, green
    // 63 * 128 >> 8 = 31, blue 0.
    EXPECT_EQ(PixelOf(image, 0, 0), (30u << 11) | (31u << 5));
    EXPECT_EQ(PixelOf(image, 39, 29), (30u << 11) | (31u << 5));
    // Filling the graph leaves the screen's draw area at 4.
    EXPECT_EQ(DrawSettings.drawArea.right, 4);
}

TEST_F(DrawCallsTest, CopyNeedsAGraphOfTheRectanglesSize) {
    FillScreen(0);
    SetDrawTint(255, 255, 255);
    DrawBoxFilled(5, 5, 9, 9, 0x001F);
    const int exact = MakeBlankGraph(6, 6);
    const int wider = MakeBlankGraph(7, 6);
    // The rectangle (4, 4) to (10, 10) is 6 x 6, so the 7 x 6 graph is refused.
    EXPECT_EQ(CopyScreenToGraph(4, 4, 10, 10, wider, 0), -1);
    ASSERT_EQ(CopyScreenToGraph(4, 4, 10, 10, exact, 0), 0);
    const MEMIMG* image = &GraphHandleToRecord(exact)->softImage;
    EXPECT_EQ(PixelOf(image, 0, 0), 0u);
    // The box at (5, 5)..(9, 9) lands at (1, 1)..(4, 4) of the copy, because the copy starts at
    // screen (4, 4).
    EXPECT_EQ(PixelOf(image, 1, 1), 0x001Fu);
    EXPECT_EQ(PixelOf(image, 4, 4), 0x001Fu);
    EXPECT_EQ(PixelOf(image, 5, 5), 0u);
    struct Case {
        int x1, y1, x2, y2, dx, dy;
    };
    // These cases cover a negative left, zero width, and rectangles larger than the 6 x 6 graph.
    // The last two place a 4 x 4 rectangle at x 3, where its right edge 7 goes past the graph, and
    // at x -1.
    const Case refused[] = {{-1, 0, 5, 5, 0, 0}, {5, 0, 5, 5, 0, 0}, {0, 0, 65, 5, 0, 0},
                            {0, 0, 4, 49, 0, 0}, {0, 0, 4, 4, 3, 0}, {0, 0, 4, 4, -1, 0}};
    for (const Case& c : refused)
        EXPECT_EQ(CopyTargetRectToGraph(kBackScreen, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy, exact, 0),
                  -1)
            << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " to " << c.dx;
}

TEST_F(DrawCallsTest, DrawingIntoAGraphThenShowingIt) {
    const int canvas = CanvasWithBox(8, 8, {2, 2, 4, 4}, 0x07E0);
    ASSERT_NE(canvas, -1);
    FillScreen(0xFFFF);
    // Transparency is off, so the canvas's cleared black pixels replace the white screen.
    ASSERT_EQ(BlitGraph(20, 10, canvas, 0), 0);
    EXPECT_EQ(Pixel(20, 10), 0u);
    EXPECT_EQ(Pixel(22, 12), 0x07E0u);
    // Column 28 is just past the 8-wide canvas, so it keeps the white fill.
    EXPECT_EQ(Pixel(28, 10), 0xFFFFu);
}

// A lock reads the target it names (-1: the one selected), its rectangle checked against
// that target's size.
TEST_F(DrawCallsTest, LockReadsTheTargetItNamesWithinItsSize) {
    const int canvas = CanvasWithBox(40, 20, {30, 10, 40, 20}, 0x07E0);
    ASSERT_NE(canvas, -1);
    const int plain = MakePatternGraph(16, 16, [](int, int) { return 0xFFFF00u; });
    ASSERT_NE(plain, -1);
    // The blue screen reads back as 0x0000F8, which tells it apart from the canvas's green box.
    FillScreen(0x001F);
    // Full 5- and 6-bit channels read back as 0xF8 and 0xFC.
    const LockCase cases[] = {
        {"the graph", canvas, kBackScreen, {30, 10, 40, 20}, 0, 0x00FC00},
        {"the selected graph", -1, canvas, {30, 10, 40, 20}, 0, 0x00FC00},
        {"the screen", kBackScreen, canvas, {30, 10, 40, 20}, 0, 0x0000F8},
        {"the selected screen", -1, kBackScreen, {30, 10, 40, 20}, 0, 0x0000F8},
        {"wider than the graph", canvas, kBackScreen, {30, 10, 41, 20}, -1, 0},
        {"lower than the graph", -1, canvas, {30, 10, 40, 21}, -1, 0},
        {"that much of the screen", kBackScreen, canvas, {30, 10, 41, 21}, 0, 0x0000F8},
        {"a plain graph", plain, kBackScreen, {2, 3, 16, 16}, 0, 0xF8FC00},
    };
    ExpectLocks(cases);
}

TEST_F(DrawCallsTest, EveryCallRefusesABadHandle) {
    // The handle is destroyed right away, so it is invalid for every call below.
    const int dead = MakeBlankGraph(4, 4);
    DestroyGraph(dead);
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"BlitGraph", [&] { return BlitGraph(0, 0, dead, 0); }},
        {"BlitGraphStretched", [&] { return BlitGraphStretched(0, 0, 9, 9, dead, 0); }},
        {"BlitGraphStretchedF", [&] { return BlitGraphStretchedF(0, 0, 9, 9, dead, 0); }},
        {"BlitGraphMirrored", [&] { return BlitGraphMirrored(0, 0, dead, 0); }},
        {"BlitGraphPart", [&] { return BlitGraphPart(0, 0, 0, 0, 2, 2, dead, 0, 0); }},
        {"BlitGraphQuadF", [&] { return BlitGraphQuadF(0, 0, 9, 0, 9, 9, 0, 9, dead, 0); }},
        {"FillGraphWithColour", [&] { return FillGraphWithColour(dead, 1, 2, 3, 4); }},
        {"CopyScreenToGraph", [&] { return CopyScreenToGraph(0, 0, 4, 4, dead, 0); }},
        {"SelectDrawTarget", [&] { return SelectDrawTarget(dead); }},
        {"SelectBlendGraph", [&] { return SelectBlendGraph(dead, 0, 0); }},
    };
    FillScreen(0x1234);
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), -1) << name;
    // This call returns 0 rather than -1, and the screen check below shows that nothing was drawn.
    EXPECT_EQ(BlitGraphPartStretchedF(0, 0, 9, 9, 0, 0, 2, 2, dead, 0), 0);
    ExpectScreen([](int, int) { return 0x1234u; });
    // The destroyed graph is no longer counted.
    EXPECT_EQ(GraphCount(), 0);
}

}  // namespace
