// Graphs from decoded images and image files: cutting sheets into cells, restore sources
// shared by the cells, images held in memory, refused sizes and missing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/graph_restore.h"
#include "graphics_fixture.h"
#include "test_images.h"

namespace {

// Enters a folder with logging, so tests can search LogText for the loaders' messages.
class GraphLoaderTest : public SoftwareGraphicsFixture {
protected:
    void SetUp() override {
        SoftwareGraphicsFixture::SetUp();
        EnterFolderWithLog();
    }
    // Red holds x, green holds y and blue is always 0x40, so a cell's top-left pixel shows where
    // it was cut: (16, 16) gives 0x101040.
    static uint32_t CellColour(int x, int y) { return uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40; }
};

struct DivCase {
    const char* name;
    int imageWidth, imageHeight;
    // total is how many cells are wanted. across and down give the grid, cellWidth and cellHeight
    // the cell size, and reverse the mirrored reading order.
    int total, across, down, cellWidth, cellHeight, reverse;
    // The expected return of the cut, 0 or -1.
    int result;
    std::vector<std::pair<int, int>> cells;  // top-left of each written cell in the image
    std::vector<int> widths;                 // width of each cell (all cellWidth when empty)
};

class DivideTest : public GraphLoaderTest, public ::testing::WithParamInterface<DivCase> {};

TEST_P(DivideTest, CellsComeInReadingOrder) {
    const DivCase& c = GetParam();
    BaseImage image = MakeXrgbImage(c.imageWidth, c.imageHeight, CellColour);
    int handles[10];
    // The sentinel 12345 shows which entries the call overwrote.
    std::fill(std::begin(handles), std::end(handles), 12345);
    ASSERT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, c.total, c.across, c.down, c.cellWidth,
                                           c.cellHeight, handles, 0, c.reverse),
              c.result);
    ReleaseBaseImage(&image);
    for (size_t i = 0; i < c.cells.size(); ++i) {
        const GraphRecord* cell = GraphHandleToRecord(handles[i]);
        if (c.result == -1) {
            EXPECT_EQ(cell, nullptr) << i;  // every cell made was destroyed again
            continue;
        }
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->originalX, c.cells[i].first) << i;
        EXPECT_EQ(cell->originalY, c.cells[i].second) << i;
        // In "narrow last cell" the image is 20 wide, so the second cell, starting at x = 16, is
        // only 4 wide.
        EXPECT_EQ(cell->width, c.widths.empty() ? c.cellWidth : c.widths[i]) << i;
        // The cell's first pixel is CellColour at its position in the image, converted to RGB565.
        EXPECT_EQ(PixelOf(&cell->softImage, 0, 0),
                  To565(CellColour(c.cells[i].first, c.cells[i].second)));
    }
    // On failure the entry just past the listed cells is skipped as well; every later entry must
    // still hold 12345.
    for (size_t i = c.cells.size() + (c.result == -1 ? 1 : 0); i < 10; ++i)
        EXPECT_EQ(handles[i], 12345) << i;
    // After a successful cut the graph count equals the number of cells; after a failed cut it is
    // 0.
    EXPECT_EQ(GraphCount(), c.result == 0 ? int(c.cells.size()) : 0);  // the whole graph is gone
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Grids, DivideTest, ::testing::Values(
    DivCase{"eight", 64, 32, 8, 4, 2, 16, 16, 0, 0,
            {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {0, 16}, {16, 16}, {32, 16}, {48, 16}}, {}},
    DivCase{"three of four", 64, 32, 3, 2, 2, 16, 16, 0, 0, {{0, 0}, {16, 0}, {0, 16}}, {}},
    DivCase{"six asked, four there", 64, 32, 6, 2, 2, 16, 16, 0, 0,
            {{0, 0}, {16, 0}, {0, 16}, {16, 16}}, {}},
    DivCase{"third row below", 32, 32, 6, 2, 3, 16, 16, 0, -1, {{0, 0}, {16, 0}, {0, 16}, {16, 16}}, {}},
    DivCase{"narrow last cell", 20, 16, 2, 2, 1, 16, 16, 0, 0, {{0, 0}, {16, 0}}, {16, 4}},
    DivCase{"reversed", 64, 16, 4, 4, 1, 16, 16, 1, 0, {{48, 0}, {32, 0}, {16, 0}, {0, 0}}, {}},
    DivCase{"zero cells across", 64, 16, 4, 0, 1, 16, 16, 0, -1, {}, {}},
    DivCase{"negative cell width", 64, 16, 4, 4, 1, -16, 16, 0, -1, {}, {}},
    DivCase{"zero total", 64, 16, 0, 4, 1, 16, 16, 0, -1, {}, {}}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test parameter names may hold only letters, digits and underscores, so "six asked, four
        // there" becomes six_asked__four_there.
        for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });
// clang-format on

TEST_F(GraphLoaderTest, FailedCutLogsItsReason) {
    BaseImage image = MakeXrgbImage(32, 32, CellColour);
    int handles[6];
    // Three rows of 16 do not fit into 32 rows, so the cut fails as in "third row below", and its
    // message is logged with a \r\n line end.
    EXPECT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 6, 2, 3, 16, 16, handles, 0, 0), -1);
    ReleaseBaseImage(&image);
    EXPECT_NE(
        LogText().find("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\r\n"),
        std::string::npos);
}

// All eight cells point at one restore source with a reference count of 8. Cell 5, row 1 and
// column 1, restores from (16, 16). Destroying seven cells brings the count down to 1, and the
// last one frees the source.
TEST_F(GraphLoaderTest, SheetCellsShareOneRestoreSource) {
    WriteBytes("sheet.bmp", MakeBmp24(64, 32, CellColour));
    int handles[8];
    ASSERT_EQ(LoadDividedImageFile("sheet.bmp", 8, 4, 2, 16, 16, handles, 0), 0);
    GraphRestoreSource* source = GraphHandleToRecord(handles[0])->restoreSource;
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->referenceCount, 8);
    EXPECT_NE(std::string(source->fileName).find("sheet.bmp"), std::string::npos);
    EXPECT_EQ(GraphHandleToRecord(handles[5])->restoreSource, source);
    EXPECT_EQ(GraphHandleToRecord(handles[5])->restoreX, 16);
    EXPECT_EQ(GraphHandleToRecord(handles[5])->restoreY, 16);
    // The block count is taken while all eight cells and their source still exist.
    const int blocks = AllocatedBlocks();
    for (int i = 1; i < 8; ++i)
        DestroyGraph(handles[i]);
    EXPECT_EQ(source->referenceCount, 1);
    DestroyGraph(handles[0]);
    EXPECT_LT(AllocatedBlocks(), blocks - 7);  // records, views and the source are gone
}

// The restore source keeps its own copy of the file bytes: zeroing the caller's buffer afterwards
// leaves fileImage equal to the original. The pure green pixel reads 0x07E0.
TEST_F(GraphLoaderTest, MemoryImageKeepsItsOwnCopy) {
    std::vector<uint8_t> bytes = MakeBmp24(4, 4, [](int, int) { return 0x00FF00u; });
    const int graph =
        CreateGraphFromImageInMemory(bytes.data(), int(bytes.size()), nullptr, 0, 0, 0);
    ASSERT_NE(graph, -1);
    const GraphRestoreSource* source = GraphHandleToRecord(graph)->restoreSource;
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->fileImageSize, int(bytes.size()));
    const std::vector<uint8_t> original = bytes;
    std::fill(bytes.begin(), bytes.end(), 0);
    EXPECT_EQ(std::memcmp(source->fileImage, original.data(), original.size()), 0);
    EXPECT_EQ(PixelOf(&GraphHandleToRecord(graph)->softImage, 3, 3), 0x07E0u);
}

TEST_F(GraphLoaderTest, MirroredLoadRemembersTheMirror) {
    WriteBytes("row.bmp", MakeBmp24(4, 1, [](int x, int) { return x == 0 ? 0xFF0000u : 0u; }));
    // The third argument 1 asks for a mirrored load, so the red pixel at x = 0 ends up at x = 3 as
    // 0xF800, and the source records reverse = 1.
    const int graph = LoadImageOrMovieToGraph("row.bmp", 0, 1, 0);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(GraphHandleToRecord(graph)->restoreSource->reverse, 1);
    EXPECT_EQ(PixelOf(&GraphHandleToRecord(graph)->softImage, 3, 0), 0xF800u);
}

// A missing file and bytes that do not decode each return -1 and log their own message naming the
// file. A divided load of a missing file leaves the handles untouched and makes no graph.
TEST_F(GraphLoaderTest, MissingAndUndecodableFiles) {
    EXPECT_EQ(LoadImageFileToGraph("none.png", 0), -1);
    EXPECT_NE(LogText().find("グラフィックファイル none.png がありません"), std::string::npos);
    WriteBytes("text.png", ByteVector{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(LoadImageFileToGraph("text.png", 0), -1);
    const std::string log = LogText();
    EXPECT_NE(log.find("右記のグラフィックファイルのロードに失敗しました：text.png \r\n"),
              std::string::npos);
    EXPECT_EQ(log.find("\r\n\r\n"), std::string::npos) << "the log ends each line once";
    int handles[2] = {7, 7};
    EXPECT_EQ(LoadDividedImageFile("none.png", 2, 2, 1, 8, 8, handles, 0), -1);
    EXPECT_EQ(handles[0], 7);
    EXPECT_EQ(GraphCount(), 0);
}

// Before graphics start there may be no window at all, so none can become active: both file
// loaders refuse at once instead of waiting for one.
TEST_F(GraphLoaderTest, FileLoadersRefuseBeforeGraphicsStartWithoutWaitingForAWindow) {
    WriteBytes("sheet.bmp", MakeBmp24(32, 16, CellColour));
    // Graphics are marked as not started and the window as inactive, the state described above.
    SetGraphicsModeFlags(0, 0);
    gSystemState.run.window.active = 0;
    int handles[2] = {7, 7};
    EXPECT_EQ(LoadDividedImageFile("sheet.bmp", 2, 2, 1, 16, 16, handles, 0), -1);
    EXPECT_EQ(handles[0], 7);
    EXPECT_EQ(LoadImageFileToGraph("sheet.bmp", 0), -1);
    EXPECT_EQ(GraphCount(), 0);
}

// Recreating from a 9 x 8 image into the 8 x 8 graph is refused and the red pixel stays 0xF800.
// The same size replaces it with blue, 0x001F, and leaves the restore source holding an image. The
// bad handle -2 is refused.
TEST_F(GraphLoaderTest, RecreateNeedsTheSameSize) {
    const int graph = MakePatternGraph(8, 8, [](int, int) { return 0xFF0000u; });
    BaseImage wider = MakeXrgbImage(9, 8, [](int, int) { return 0x0000FFu; });
    BaseImage same = MakeXrgbImage(8, 8, [](int, int) { return 0x0000FFu; });
    EXPECT_EQ(RecreateGraphFromDecodedImage(&wider, nullptr, graph, 0), -1);
    EXPECT_EQ(PixelOf(&GraphHandleToRecord(graph)->softImage, 0, 0), 0xF800u);
    EXPECT_EQ(RecreateGraphFromBaseImage(&same, graph), 0);
    EXPECT_EQ(PixelOf(&GraphHandleToRecord(graph)->softImage, 0, 0), 0x001Fu);
    EXPECT_NE(GraphHandleToRecord(graph)->restoreSource->image, nullptr);
    EXPECT_EQ(RecreateGraphFromBaseImage(&same, -2), -1);
    ReleaseBaseImage(&wider);
    ReleaseBaseImage(&same);
}

TEST_F(GraphLoaderTest, KeyColourConversionSwitch) {
    // The stored flag is the inverse of the argument: 0 suspends key-to-alpha conversion, and any
    // nonzero value, such as 5, clears the suspension.
    SetKeyColourToAlphaEnabled(0);
    EXPECT_EQ(DrawSettings.newGraph.keyToAlphaSuspended, 1);
    SetKeyColourToAlphaEnabled(5);
    EXPECT_EQ(DrawSettings.newGraph.keyToAlphaSuspended, 0);
}

}  // namespace
