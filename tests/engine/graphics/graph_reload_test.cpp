// Reloading every graph from its restore source: the pixels of graphs from files, from file
// images in memory and from kept images come back (mirrored ones too), each source is decoded
// once for all the graphs cut from it, and a source that is gone leaves its graph alone.
#include <gtest/gtest.h>

#include <strings.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/file_access.h"
#include "engine/graphics/graph_restore.h"
#include "graphics_fixture.h"
#include "test_images.h"

namespace {

uint32_t Colour(int x, int y) {
    return uint32_t(40 + 7 * x) << 16 | uint32_t(30 + 9 * y) << 8 | uint32_t(200 - 5 * x);
}

// Counts the opens of paths that end with a name, case ignored, through the installed file
// operations, which it puts back when it ends.
class OpenCounter {
public:
    explicit OpenCounter(const char* name) {
        sSaved = gFileAccessFunctions;
        sName = name;
        sCount = 0;
        gFileAccessFunctions.Open = &CountingOpen;
    }
    ~OpenCounter() { gFileAccessFunctions = sSaved; }
    int Count() const { return sCount; }

private:
    static DataFileHandle CountingOpen(const char* path, int cache, int reserved, int async) {
        const size_t n = std::strlen(path), m = std::strlen(sName);
        if (n >= m && strcasecmp(path + n - m, sName) == 0) ++sCount;
        return sSaved.Open(path, cache, reserved, async);
    }
    static inline FileAccessFunctions sSaved{};
    static inline const char* sName = nullptr;
    static inline int sCount = 0;
};

class GraphReloadTest : public SoftwareGraphicsFixture {
protected:
    void SetUp() override {
        SoftwareGraphicsFixture::SetUp();
        EnterFolderWithLog();
        WriteBytes("sheet.bmp", MakeBmp24(32, 32, Colour));
    }

    // Overwrites the graph's pixels as a lost device would.
    static void Spoil(int handle) {
        GraphRecord* g = GraphHandleToRecord(handle);
        ASSERT_NE(g, nullptr);
        FillMemImgRaw(&g->original->softImage, nullptr, 0x1234);
    }
    // The graph's pixel (x, y) as it stands in its view.
    static uint32_t GraphPixel(int handle, int x, int y) {
        return PixelOf(&GraphHandleToRecord(handle)->softImage, x, y);
    }
    // Opens of sheet.bmp (any case) that one reload makes.
    static int OpensOfOneReload() {
        OpenCounter counter("sheet.bmp");
        EXPECT_EQ(ReloadAllGraphs(), 0);
        return counter.Count();
    }
};

TEST_F(GraphReloadTest, EveryKindOfSourceGivesItsPixelsBack) {
    const int file = LoadImageFileToGraph("sheet.bmp", 0);
    int cells[4];
    ASSERT_EQ(LoadAndSplitImageFile("sheet.bmp", 4, 2, 2, 16, 16, cells, 0, 1), 0);  // mirrored
    const ByteVector bytes = MakeBmp24(8, 4, Colour);
    const int memory =
        CreateGraphFromImageInMemory(bytes.data(), int(bytes.size()), nullptr, 0, 0, 0);
    BaseImage kept = MakeXrgbImage(6, 5, Colour);
    const int blank = MakeBlankGraph(6, 5);
    ASSERT_EQ(RecreateGraphFromBaseImage(&kept, blank), 0);
    ReleaseBaseImage(&kept);
    const std::vector<int> graphs = {file, cells[0], cells[3], memory, blank};
    for (int handle : graphs)
        Spoil(handle);

    ASSERT_EQ(ReloadAllGraphs(), 0);
    // (graph, x, y, the image pixel it shows). The cells are cut from the mirrored image from
    // its right: cell 0 (column 0) covers mirrored x 16-31, that is image x 15 down to 0.
    struct Probe {
        int handle, x, y;
        uint32_t expected;
    };
    const Probe probes[] = {
        {file, 0, 0, Colour(0, 0)},       {file, 31, 31, Colour(31, 31)},
        {cells[0], 0, 0, Colour(15, 0)},  {cells[0], 15, 15, Colour(0, 15)},
        {cells[3], 0, 0, Colour(31, 16)}, {memory, 7, 3, Colour(7, 3)},
        {blank, 5, 4, Colour(5, 4)},      {blank, 0, 0, Colour(0, 0)},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(GraphPixel(p.handle, p.x, p.y), To565(p.expected))
            << p.handle << " at " << p.x << "," << p.y;
}

TEST_F(GraphReloadTest, CellsOfOneFileAreDecodedOnceAndOtherNamesAgain) {
    // What one decode opens (the image and its side file), measured with one graph.
    const int one = LoadImageFileToGraph("sheet.bmp", 0);
    const int opensPerDecode = OpensOfOneReload();
    ASSERT_GT(opensPerDecode, 0);
    DestroyGraph(one);

    int cells[64];
    ASSERT_EQ(LoadDividedImageFile("sheet.bmp", 64, 8, 8, 4, 4, cells, 0), 0);
    EXPECT_EQ(OpensOfOneReload(), opensPerDecode);

    // The same file under a name that differs in case only is a source of its own.
    const int other = LoadImageFileToGraph("SHEET.bmp", 0);
    ASSERT_NE(other, -1);
    EXPECT_EQ(OpensOfOneReload(), 2 * opensPerDecode);
}

TEST_F(GraphReloadTest, MissingFileIsLoggedAndOtherGraphsStillReload) {
    WriteBytes("gone.bmp", MakeBmp24(4, 4, Colour));
    const int gone = LoadImageFileToGraph("gone.bmp", 0);
    const int kept = LoadImageFileToGraph("sheet.bmp", 0);
    std::remove("gone.bmp");
    Spoil(gone);
    Spoil(kept);

    ASSERT_EQ(ReloadAllGraphs(), 0);
    EXPECT_EQ(GraphPixel(gone, 1, 1), 0x1234u);  // left as it was
    EXPECT_EQ(GraphPixel(kept, 1, 1), To565(Colour(1, 1)));
    const std::string log = LogText();
    EXPECT_NE(log.find("gone.bmp"), std::string::npos) << log;
    EXPECT_NE(log.find("グラフィックの復帰が完了しました"), std::string::npos);
}

}  // namespace
