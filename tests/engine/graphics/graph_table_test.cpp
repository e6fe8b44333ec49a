// Graph handles: layout, validation, check numbers, slot reuse and the high-water mark, the
// lost flag, sub-graphs sharing a pixel store, and dimensions.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/memory.h"
#include "engine/graphics/draw_calls.h"
#include "graphics_fixture.h"

namespace {

class GraphTableTest : public SoftwareGraphicsFixture {};

// The low 16 bits of a handle are its table slot, so the first graph's handle gives 0 and the next
// gives 1.
int Slot(int handle) {
    return handle & 0xFFFF;
}
// Bits 16 to 26 hold the check number, 11 bits wide, so it runs 0 to 2047 and wraps modulo 2048.
int Check(int handle) {
    return (handle >> 16) & 0x7FF;
}

TEST_F(GraphTableTest, HandleCarriesKindCheckNumberAndSlot) {
    const int a = AllocGraphHandle();
    const int b = AllocGraphHandle();
    // Bits 27 to 30 carry the kind; a graph's kind is 1, which reads as 0x08000000 under the mask.
    EXPECT_EQ(a & 0x78000000, 0x08000000);
    EXPECT_EQ(Slot(a), 0);
    EXPECT_EQ(Slot(b), 1);
    EXPECT_EQ(Check(b), (Check(a) + 1) % 2048);
    EXPECT_EQ(GraphHandleToRecord(a)->handle, a);
    EXPECT_EQ(GraphHandleToRecord(a)->movieHandle, -1);
    EXPECT_EQ(GraphCount(), 2);
}

TEST_F(GraphTableTest, ValidationRefusesEverythingButALiveHandle) {
    const int live = AllocGraphHandle();
    const int dead = AllocGraphHandle();
    ASSERT_EQ(DestroyGraph(dead), 0);
    struct Case {
        const char* name;
        int handle;
        int valid;
    };
    // Each bad case changes one field of the live handle: kind 2 in place of 1, slot bit 15 set
    // (slot 32768 or more), the lowest check bit flipped, or the kind bit cleared to leave kind 0.
    const Case cases[] = {
        {"live", live, 1},
        {"failure code", -1, 0},
        {"back screen", kBackScreen, 0},
        {"destroyed", dead, 0},
        {"other kind", (live & ~0x78000000) | (2 << 27), 0},
        {"slot past the table", live | 0x8000, 0},
        {"other check number", live ^ 0x00010000, 0},
        {"no kind bit", live & ~0x08000000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsGraphHandleValid(c.handle), c.valid) << c.name;
        EXPECT_EQ(GraphHandleToRecord(c.handle) != nullptr, c.valid == 1) << c.name;
        // A refused handle must also make destroy, the lost flag and blitting return -1.
        if (!c.valid) {
            EXPECT_EQ(DestroyGraph(c.handle), -1) << c.name;
            EXPECT_EQ(SetGraphLostFlag(c.handle, nullptr), -1) << c.name;
            EXPECT_EQ(BlitGraph(0, 0, c.handle, 1), -1) << c.name;
        }
    }
}

TEST_F(GraphTableTest, CheckNumbersWrapAndAStaleHandleInAReusedSlotIsRefused) {
    const int first = AllocGraphHandle();
    ASSERT_EQ(DestroyGraph(first), 0);
    const int second = AllocGraphHandle();  // slot 0 again, next check number
    ASSERT_EQ(Slot(second), 0);
    ASSERT_EQ(DestroyGraph(second), 0);
    int last = 0;
    // With `first` at check c and `second` at c + 1, these 2046 rounds take c + 2 through c +
    // 2047, all in slot 0 since each is destroyed at once; the next allocation wraps back to c.
    for (int i = 0; i < 2046; ++i) {
        last = AllocGraphHandle();
        ASSERT_EQ(DestroyGraph(last), 0);
    }
    const int wrapped = AllocGraphHandle();  // 2048 graphs after `first`
    EXPECT_EQ(Slot(wrapped), 0);
    EXPECT_EQ(Check(wrapped), Check(first));
    EXPECT_EQ(Check(last), (Check(first) + 2047) % 2048);
    // Slot 0 now holds check c, so the stale `second` at c + 1 no longer matches.
    EXPECT_EQ(IsGraphHandleValid(second), 0);
    EXPECT_EQ(IsGraphHandleValid(wrapped), 1);
}

// The mark is one past the highest slot in use: freeing slot 2 with slot 1 already empty drops it
// from 3 straight to 1.
TEST_F(GraphTableTest, HighWaterMarkFallsPastEmptySlotsAndToZero) {
    const int a = AllocGraphHandle(), b = AllocGraphHandle(), c = AllocGraphHandle();
    ASSERT_EQ(GraphHighWaterMark(), 3);
    DestroyGraph(b);
    EXPECT_EQ(GraphHighWaterMark(), 3);  // not the highest slot
    DestroyGraph(c);
    EXPECT_EQ(GraphHighWaterMark(), 1);  // past the empty slot 1
    DestroyGraph(a);
    EXPECT_EQ(GraphHighWaterMark(), 0);
    EXPECT_EQ(Slot(AllocGraphHandle()), 0);
}

// With every slot full, the mark stays at kGraphSlots after frees below the top, and allocation
// takes the lowest free slot, 100 before 300, whatever order they were freed in.
TEST_F(GraphTableTest, FullMarkTakesTheLowestFreeSlot) {
    std::vector<int> handles;
    for (int i = 0; i < kGraphSlots; ++i)
        handles.push_back(AllocGraphHandle());
    ASSERT_EQ(GraphHighWaterMark(), kGraphSlots);
    DestroyGraph(handles[300]);
    DestroyGraph(handles[100]);
    EXPECT_EQ(GraphHighWaterMark(), kGraphSlots);
    EXPECT_EQ(Slot(AllocGraphHandle()), 100);
    EXPECT_EQ(Slot(AllocGraphHandle()), 300);
}

// The flag is written through the pointer: 0 at once, replacing the 7, then 1 when the graph is
// destroyed, so the int must outlive the graph.
TEST_F(GraphTableTest, LostFlagIsClearedAtOnceAndSetByDestroy) {
    const int handle = AllocGraphHandle();
    int lost = 7;
    ASSERT_EQ(SetGraphLostFlag(handle, &lost), 0);
    EXPECT_EQ(lost, 0);
    DestroyGraph(handle);
    EXPECT_EQ(lost, 1);
}

TEST_F(GraphTableTest, DimensionsOfGraphsAndScreens) {
    const int handle = MakeBlankGraph(20, 10);
    struct Case {
        int handle, result, width, height;
    };
    const Case cases[] = {{handle, 0, 20, 10},
                          {kBackScreen, 0, kScreenWidth, kScreenHeight},
                          {kFrontScreen, 0, kScreenWidth, kScreenHeight},
                          {-3, -1, -1, -1},
                          {-5, -1, -1, -1}};
    for (const Case& c : cases) {
        // Presetting -1 shows that a refused handle leaves both outputs untouched.
        int w = -1, h = -1;
        EXPECT_EQ(GetGraphDimensions(c.handle, &w, &h), c.result) << c.handle;
        EXPECT_EQ(w, c.width) << c.handle;
        EXPECT_EQ(h, c.height) << c.handle;
    }
}

TEST_F(GraphTableTest, SubGraphRectangles) {
    const int source = MakeBlankGraph(32, 16);
    struct Case {
        int x, y, width, height;
        bool made;
        int madeWidth, madeHeight;
    };
    // A width past the edge is cut to what is left (from x 8, 32 - 8 = 24; from y 4, 16 - 4 = 12);
    // an origin on or past the edge, or negative, is refused; a negative size is kept as given;
    // and 31 + 0x7FFFFFFF, too large for an int, still gives the one column left.
    const Case cases[] = {
        {0, 0, 16, 16, true, 16, 16},        {8, 4, 100, 100, true, 24, 12},
        {32, 0, 4, 4, false, 0, 0},          {0, 16, 4, 4, false, 0, 0},
        {-1, 0, 4, 4, false, 0, 0},          {4, 4, -3, -2, true, -3, -2},
        {31, 15, 0x7FFFFFFF, 1, true, 1, 1},
    };
    for (const Case& c : cases) {
        const int sub = MakeSubGraph(c.x, c.y, c.width, c.height, source);
        EXPECT_EQ(sub != -1, c.made) << c.x << "," << c.y;
        if (sub == -1) continue;
        int w = 0, h = 0;
        GetGraphDimensions(sub, &w, &h);
        EXPECT_EQ(w, c.madeWidth);
        EXPECT_EQ(h, c.madeHeight);
        EXPECT_EQ(GraphHandleToRecord(sub)->originalX, c.x);
        DestroyGraph(sub);
    }
    EXPECT_EQ(MakeSubGraph(0, 0, 4, 4, -1), -1);
}

// The left half is red and the right half blue; the sub-graph from x 4 shares the pixel store, so
// the count is 2 and the blue survives destroying `whole`.
TEST_F(GraphTableTest, SharedPixelsLiveUntilTheLastSharerGoes) {
    const int blocks = AllocatedBlocks();
    const int whole =
        MakePatternGraph(8, 8, [](int x, int y) { return x < 4 ? 0xFF0000 : 0x0000FF; });
    const int right = MakeSubGraph(4, 0, 4, 8, whole);
    ASSERT_NE(right, -1);
    EXPECT_EQ(GraphHandleToRecord(right)->original, GraphHandleToRecord(whole)->original);
    EXPECT_EQ(GraphHandleToRecord(whole)->original->referenceCount, 2);
    DestroyGraph(whole);
    FillScreen(0);
    ASSERT_EQ(BlitGraph(0, 0, right, 0), 0);
    EXPECT_EQ(Pixel(0, 0), To565(0x0000FF));  // the sub-graph still shows its pixels
    // The sub-graph is 4 wide, so x 4 keeps the screen's fill of 0.
    EXPECT_EQ(Pixel(4, 0), 0u);
    DestroyGraph(right);
    EXPECT_EQ(AllocatedBlocks(), blocks);
}

}  // namespace
