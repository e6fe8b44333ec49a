// Movie graphs on the Direct3D device: the Theora decoder hands its frames over in the first
// YUV surface format the device offers (YV12, then YUY2, then UYVY), the graph's texture
// takes them through StretchRect, and without any YUV format the RGB frame is uploaded
// instead; either way the texture shows the frame the library decodes on its own, also
// after the device has been lost and reset.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/files/file_access.h"
#include "engine/graphics/device_restore.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_loader.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/movie_frames.h"
#include "engine/graphics/screen_mode.h"
#include "engine/movies/movie.h"
#include "engine/movies/theora_decoder.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/files.h"
#include "tests/engine/graphics/graphics_fixture.h"
#include "theora_files.h"

namespace {

class MovieDeviceTest : public DeviceGraphicsFixture {
protected:
    void SetUp() override {
        DeviceGraphicsFixture::SetUp();
        gSystemState.settings.logNoTimePrefix = 1;
        StartLogFile();
        BuildYuvToRgbTables();
        InstallFileFunctions(nullptr);
        SetTextureLimits({2048, 1, 0, 0});
    }
    void TearDown() override {
        DestroyAllGraphs();
        EXPECT_EQ(MovieCount(), 0) << "every movie closes with its graph, and its YUV surface";
        DeviceGraphicsFixture::TearDown();
    }

    int LoadMovieGraph(const TheoraFileSpec& spec = TheoraFileSpec{}) {
        const std::vector<std::uint8_t> bytes = EncodeTheora(spec);
        reference_ = DecodeReference(bytes);
        const std::string host = folder_ + "/movie.ogv";
        std::ofstream(host, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::string path;
        HostPathToWindows(host.c_str(), &path);
        return LoadImageOrMovieToGraph(path.c_str(), 1, 0, 0);
    }

    // Whether level 0 of the graph's first texture holds reference frame k (read back
    // through a render-target copy: the texture itself does not lock).
    ::testing::AssertionResult TextureShowsFrame(int graph, int k) {
        const GraphOriginalImage* o = GraphHandleToRecord(graph)->original;
        IDirect3DSurface9* level = nullptr;
        o->tiles[0].texture->GetSurfaceLevel(0, &level);
        D3DSURFACE_DESC desc{};
        level->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                             D3DPOOL_SYSTEMMEM, &copy, nullptr);
        const HRESULT read = device_->GetRenderTargetData(level, copy);
        level->Release();
        D3DLOCKED_RECT locked{};
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        const ReferenceFrame& f = reference_[k];
        if (read != D3D_OK) result = ::testing::AssertionFailure() << "no read-back";
        for (int y = 0; y < f.height && result; ++y)
            for (int x = 0; x < f.width && result; ++x) {
                std::uint32_t texel;
                std::memcpy(&texel,
                            static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                std::uint32_t want;
                std::memcpy(&want, &f.pixels[(y * f.width + x) * 4], 4);
                if ((texel & 0xFFFFFF) != (want & 0xFFFFFF))
                    result = ::testing::AssertionFailure()
                             << "frame " << k << " differs at " << x << "," << y;
            }
        copy->UnlockRect();
        copy->Release();
        return result;
    }

    std::vector<ReferenceFrame> reference_;
};

struct SurfaceCase {
    const char* name;
    std::vector<D3DFORMAT> refused;  // formats the device does not offer
    D3DFORMAT surface;               // the decoder's surface format, D3DFMT_UNKNOWN for none
};

class MovieSurface : public MovieDeviceTest, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(MovieSurface, FramesReachTheTextureThroughTheFirstFormatOffered) {
    const SurfaceCase& c = GetParam();
    D3D9StandIn().refusedFormats = c.refused;
    const int graph = LoadMovieGraph();
    ASSERT_NE(graph, -1) << LogText();
    const GraphRecord* g = GraphHandleToRecord(graph);
    MovieHandleRecord* movie = LookupMovieRecord(g->movieHandle);
    ASSERT_NE(movie, nullptr);
    IDirect3DSurface9* surface = GetTheoraYuvSurface(movie->decoder);
    if (c.surface == D3DFMT_UNKNOWN) {
        EXPECT_EQ(surface, nullptr);
    } else {
        ASSERT_NE(surface, nullptr);
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.surface);
        EXPECT_EQ(desc.Width, 32u);
        EXPECT_EQ(desc.Height, 32u) << "the coded frame size";
    }
    EXPECT_TRUE(TextureShowsFrame(graph, 0)) << "the first frame, at once";
    for (int frame : {5, 11, 2}) {
        SeekTheoraFrame(movie->decoder, frame);
        EXPECT_EQ(UpdateGraphFromMovieFrame(movie, graph), 1) << frame;
        EXPECT_TRUE(TextureShowsFrame(graph, frame));
    }
    EXPECT_EQ(UpdateGraphFromMovieFrame(movie, graph), 0) << "no new frame";
    EXPECT_TRUE(TextureShowsFrame(graph, 2)) << "the graph keeps its picture";
}

// A device lost and reset under a movie graph: the movie's surface goes with the graphs'
// textures, so the reset finds no default-pool object left; the surface comes back on the
// device, and the graph shows the current frame again and the frames after it.
TEST_P(MovieSurface, FramesGoOnAfterTheDeviceIsLostAndReset) {
    const SurfaceCase& c = GetParam();
    D3D9StandIn().refusedFormats = c.refused;
    const int graph = LoadMovieGraph();
    ASSERT_NE(graph, -1) << LogText();
    MovieHandleRecord* movie = LookupMovieRecord(GraphHandleToRecord(graph)->movieHandle);
    ASSERT_NE(movie, nullptr);
    SeekTheoraFrame(movie->decoder, 4);
    ASSERT_EQ(UpdateGraphFromMovieFrame(movie, graph), 1);

    LoseD3D9Devices();
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    ASSERT_EQ(ReleaseDeviceResources(), 0);
    EXPECT_EQ(GetTheoraYuvSurface(movie->decoder), nullptr);
    ASSERT_EQ(device_->Reset(&parameters_), D3D_OK) << "a default-pool object was left behind";
    ASSERT_EQ(RecreateDeviceResources(), 0);
    IDirect3DSurface9* surface = GetTheoraYuvSurface(movie->decoder);
    EXPECT_EQ(surface != nullptr, c.surface != D3DFMT_UNKNOWN);
    if (surface) {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.surface) << "the same format again";
    }

    EXPECT_EQ(UpdateGraphFromMovieFrame(movie, graph), 1) << "the current frame again";
    EXPECT_TRUE(TextureShowsFrame(graph, 4));
    for (int frame : {7, 1}) {
        SeekTheoraFrame(movie->decoder, frame);
        EXPECT_EQ(UpdateGraphFromMovieFrame(movie, graph), 1) << frame;
        EXPECT_TRUE(TextureShowsFrame(graph, frame));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MovieSurface, ::testing::Values(
    SurfaceCase{"Yv12", {}, D3DFMT_YV12},
    SurfaceCase{"Yuy2", {D3DFMT_YV12}, D3DFMT_YUY2},
    SurfaceCase{"Uyvy", {D3DFMT_YV12, D3DFMT_YUY2}, D3DFMT_UYVY},
    SurfaceCase{"NoYuvFormat", {D3DFMT_YV12, D3DFMT_YUY2, D3DFMT_UYVY}, D3DFMT_UNKNOWN}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct LayoutCase {
    const char* name;
    th_pixel_fmt layout;
};

class MovieLayout : public MovieDeviceTest, public ::testing::WithParamInterface<LayoutCase> {};

// The YUV surfaces take 4:2:0 pictures only: a movie of another chroma layout gets none, even
// on a device that offers them, and its frames reach the texture as RGB in their colours.
TEST_P(MovieLayout, OtherChromaLayoutsReachTheTextureThroughRgb) {
    TheoraFileSpec spec;
    spec.layout = GetParam().layout;
    const int graph = LoadMovieGraph(spec);
    ASSERT_NE(graph, -1) << LogText();
    MovieHandleRecord* movie = LookupMovieRecord(GraphHandleToRecord(graph)->movieHandle);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(GetTheoraYuvSurface(movie->decoder), nullptr);
    EXPECT_TRUE(TextureShowsFrame(graph, 0)) << "the first frame, at once";
    for (int frame : {5, 11}) {
        SeekTheoraFrame(movie->decoder, frame);
        EXPECT_EQ(UpdateGraphFromMovieFrame(movie, graph), 1) << frame;
        EXPECT_TRUE(TextureShowsFrame(graph, frame));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MovieLayout, ::testing::Values(
    LayoutCase{"FourFourFour", TH_PF_444},
    LayoutCase{"FourTwoTwo", TH_PF_422}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
