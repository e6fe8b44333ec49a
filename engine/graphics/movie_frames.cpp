/*
 * Keeps a graph's image in step with a movie. MakeMovieGraph opens the movie and makes a graph of
 * the frame's size, half the width when the frame carries an alpha half. It then registers
 * UpdateGraphFromMovieFrame as the movie's frame callback and copies the first frame in. The
 * callback picks a path by the graph's kind. A texture-backed graph gets Theora frames either as
 * RGB through the tile transfer or as a YUV surface stretched onto its first tile. A software
 * graph has them copied or imported into its MEMIMG. Each path returns 1 when it put a frame into
 * the graph and 0 when it did not.
 */
#include "engine/graphics/movie_frames.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/movies/movie.h"
#include "engine/movies/theora_decoder.h"
#include "platform/d3d9/d3d9.h"

namespace {

constexpr int kMovieInfoBlockBytes = 380;

// The frame as colour (and alpha when split): copies of the frame's record, the colour half
// as wide, the alpha image starting half a row further.
struct FrameHalves {
    BaseImage colour;
    BaseImage alpha;
    bool split;
};

// Only the record is copied, so both halves still point into the frame's pixels and keep its
// pitch; a 640-wide frame of 4 bytes per pixel gives a 320-wide colour half and an alpha half
// starting 1280 bytes into each row.
FrameHalves SplitFrame(const MovieHandleRecord* movie) {
    FrameHalves h{*movie->currentFrame, BaseImage{}, movie->alphaSetting != 0};
    if (h.split) {
        h.colour.width /= 2;
        h.alpha = h.colour;
        h.alpha.pixels += h.colour.width * h.colour.format.bytesPerPixel;
    }
    return h;
}

// Direct3D: the YUV surface of a Theora movie straight onto level 0 of the first tile.
int StretchYuvSurface(MovieHandleRecord* movie, GraphRecord* graph) {
    IDirect3DDevice9* device = GetDrawDevice();
    GraphOriginalImage* o = graph->original;
    if (!device || o->tileCount < 1 || !o->tiles[0].texture) return 0;
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel adds a reference to the level, which is released below once the stretch is
    // done.
    if (FAILED(o->tiles[0].texture->GetSurfaceLevel(0, &level)) || !level) return 0;
    const RECT rect = {0, 0, o->width, o->height};
    device->StretchRect(GetTheoraYuvSurface(movie->decoder), &rect, level, &rect, D3DTEXF_NONE);
    level->Release();
    return 1;
}

// Copies the movie's current frame image into the texture tiles.
int CopyToTextures(MovieHandleRecord* movie, GraphRecord* graph, int handle) {
    if (!movie->currentFrame || !movie->currentFrame->pixels) return 0;
    FrameHalves h = SplitFrame(movie);
    // The copy is clipped to the smaller of the graph and the colour half in each direction.
    const RECT source = {0, 0, std::min(graph->width, h.colour.width),
                         std::min(graph->height, h.colour.height)};
    return TransferImageToGraphTextures(handle, &h.colour, h.split ? &h.alpha : nullptr, &source, 0,
                                        0, 0, 0) == 0
               ? 1
               : 0;
}

// A Theora frame as the texture graph wants it: RGB, or into the decoder's YUV surface.
int UpdateTextureGraph(MovieHandleRecord* movie, GraphRecord* graph, int handle) {
    if (movie->theora) {
        // RGB is needed when the frame has an alpha half or the decoder has no YUV surface;
        // otherwise the frame goes to the YUV surface and CopyToTextures is skipped.
        const bool rgb = movie->alphaSetting != 0 || !GetTheoraYuvSurface(movie->decoder);
        if (!FetchTheoraFrame(movie->decoder, rgb ? 1 : 0, rgb ? 0 : 1)) return 0;
        if (!rgb) return StretchYuvSurface(movie, graph);
    }
    // Movies that are not Theora reach here with whatever currentFrame holds.
    return CopyToTextures(movie, graph, handle);
}

// Copies the movie's current frame image into the graph's software image.
int CopyToSoftImage(MovieHandleRecord* movie, GraphRecord* graph) {
    const BaseImage* frame = movie->currentFrame;
    MEMIMG& image = graph->softImage;
    if (!frame || !frame->pixels || !IsMemImgValid(&image)) return 0;
    const int bytes = image.base->bytesPerPixel;
    // Fast path when there is no alpha half and the frame's pixel size matches the image, for
    // example a 32-bit frame into a 4-byte image: rows are copied clipped to the smaller width and
    // height. A 32-bit frame into a 2-byte image goes through the import instead.
    if (movie->alphaSetting == 0 && frame->format.bitsPerPixel == bytes * 8) {
        const int rows = std::min(frame->height, image.height);
        const int rowBytes = std::min(frame->width, image.width) * bytes;
        for (int row = 0; row < rows; ++row)
            std::memcpy(image.pixels + static_cast<std::ptrdiff_t>(row) * image.base->pitch,
                        frame->pixels + static_cast<std::ptrdiff_t>(row) * frame->pitch, rowBytes);
        return 1;
    }
    FrameHalves h = SplitFrame(movie);
    const int width = std::min(graph->width, h.colour.width);
    const int height = std::min(graph->height, h.colour.height);
    ImportBaseImageIntoMemImg(&h.colour, h.split ? &h.alpha : nullptr, &image, 0, 0, width, height,
                              0, 0, 0);
    return 1;
}

int UpdateSoftwareGraph(MovieHandleRecord* movie, GraphRecord* graph) {
    // Software graphs always ask the Theora decoder for RGB.
    if (movie->theora && !FetchTheoraFrame(movie->decoder, 1, 0)) return 0;
    return CopyToSoftImage(movie, graph);
}

}  // namespace

int UpdateGraphFromMovieFrame(MovieHandleRecord* movie, int graphHandle) {
    GraphRecord* graph = GraphHandleToRecord(graphHandle);
    // The callback returns 0 once the graph has been released or when it has no original image.
    if (!movie || !graph || !graph->original) return 0;
    if (graph->original->desc.textureBacked) return UpdateTextureGraph(movie, graph, graphHandle);
    return UpdateSoftwareGraph(movie, graph);
}

void* ClearMovieInfoBlock(void* block) {
    // The caller must pass a block of at least kMovieInfoBlockBytes.
    std::memset(block, 0, kMovieInfoBlockBytes);
    return block;
}

int MakeMovieGraph(const char* fileName, int movieMode) {
    int width = 0, height = 0;
    const int movie = OpenMovie(fileName, &width, &height, movieMode);
    if (movie < 0) {
        LogWriteFormat("右記のグラフィックファイルのロードに失敗しました：%s ", fileName);
        return -1;
    }
    const MovieHandleRecord* record = LookupMovieRecord(movie);
    const int split = record->alphaSetting != 0 ? 1 : 0;
    NewGraphSettings& settings = DrawSettings.newGraph;
    // The fields changed below are put back after the graph is made, except powerOfTwoDemanded,
    // which is left at 0.
    const NewGraphSettings saved = settings;
    settings.bitDepth = GetScreenColourBits();
    settings.keyColour = 0;
    settings.sysMemCopy = 1;
    settings.powerOfTwoDemanded = 1;
    settings.movieRoad = 1;
    // Drawable is set only for a Theora movie without alpha, the one case that can take the YUV
    // stretch onto the first tile.
    if (record->theora && !split) settings.drawable = 1;
    const int handle = AllocGraphHandle();
    const int made =
        MakeGraphOriginalImage(1, handle, split ? width / 2 : width, height, split, 0, 0);
    settings.bitDepth = saved.bitDepth;
    settings.drawable = saved.drawable;
    settings.keyColour = saved.keyColour;
    settings.sysMemCopy = saved.sysMemCopy;
    settings.movieRoad = saved.movieRoad;
    settings.powerOfTwoDemanded = 0;
    if (made != 0) {
        // The graph is gone; so is the movie, which nothing else would ever close.
        CloseMovieHandle(movie);
        LogWriteFormat("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s",
                       fileName);
        return -1;
    }
    GraphRecord* graph = GraphHandleToRecord(handle);
    graph->movieHandle = movie;
    // From here on, each new frame reaches the graph through UpdateGraphFromMovieFrame with this
    // handle.
    SetMovieFrameCallback(movie, UpdateGraphFromMovieFrame, handle);
    // The open already fetched the first frame, so the callback would find nothing new:
    // the graph takes that frame now.
    MovieHandleRecord* opened = LookupMovieRecord(movie);
    // Only Theora movies get this first copy, and it goes through CopyToTextures even for a graph
    // that later takes the YUV stretch.
    if (opened->theora) {
        if (graph->original->desc.textureBacked)
            CopyToTextures(opened, graph, handle);
        else
            CopyToSoftImage(opened, graph);
    }
    return handle;
}
