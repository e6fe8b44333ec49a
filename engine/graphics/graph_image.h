// Graph pixel stores: planning and making an original image (power-of-two texture tiles in
// Direct3D mode, one MEMIMG in software mode), the per-graph draw tiles, and uploading image
// pixels into a graph.
#pragma once

#include "engine/graphics/graph_record.h"

struct BaseImage;
struct PixelFormat;

// What the device allows for textures; the device set-up fills it.
struct TextureLimits {
    int maxSize;                   // smaller of the maximum width and height
    int powerOfTwo;                // sizes must be powers of two
    int nonPowerOfTwoConditional;  // other sizes are accepted under conditions
    int squareOnly;
};
const TextureLimits& GetTextureLimits();
void SetTextureLimits(const TextureLimits& limits);

// Most tiles along one axis of an original image.
inline constexpr int kMaxTilesPerAxis = 64;

// mips: level count or -1 (one level). 0, or -1 with the graph destroyed.
int MakeGraphOriginalImage(int mips, int handle, int width, int height, int alpha, int paletted,
                           int specialFormat);
// The number of tiles along one axis (at most kMaxTilesPerAxis), their sizes in `sizes` when
// it is not null; 0 when the length needs more tiles than that.
int SplitIntoTextureSizes(int length, int* sizes, int powerOfTwo);
// Lays out the texture tiles of a texture-backed store by its size and desc (no device
// objects yet): 0, or -1 when it would need more tiles than a store may have.
int PlanTextureTiles(GraphOriginalImage* original);
int BuildGraphDrawTiles(int handle);
int GetPixelFormatIndex(const GraphFormatDesc* desc);
// The PixelFormat of a Direct3D format code; null for a code without one (block-compressed,
// float and depth formats among them).
const PixelFormat* PixelFormatForDeviceFormat(unsigned int format);
// The PixelFormat of the texture format that a desc with these flags is given (16-bit unless
// wide); null for a format without one.
const PixelFormat* PickTexturePixelFormat(int alphaChannel, int alphaTest, int wide, int drawable);

// Drops the graph's view and its reference on the original image, releasing the image with
// its last user; the record's original pointer becomes null.
void ReleaseGraphPixels(GraphRecord* record);

// Uploads a rectangle of an image (with an optional alpha image) into a graph.
// sourceRect: left, top, right, bottom in the image, or null for the whole image.
// coordinateMode: 1 positions in the original image, 0 in the graph.
int TransferImageToGraphTextures(int handle, const BaseImage* image, const BaseImage* alphaImage,
                                 const RECT* sourceRect, int destX, int destY, int keyToAlpha,
                                 int coordinateMode);
// Records (x, y) as the graph's position in its restore image, then uploads the graph's whole
// rectangle from (x, y) of the image.
int TransferImageToGraph(const BaseImage* image, const BaseImage* alphaImage, int x, int y,
                         int handle);
int TransferImageRectToGraph(const BaseImage* image, const BaseImage* alphaImage,
                             const RECT* sourceRect, int destX, int destY, int handle);

// Direct3D side (graph_textures.cpp): device objects of the tiles.
// Makes the device objects a texture-backed store lacks (all of them after a device loss),
// cleared; 0, or -1 without a device or on failure.
int CreateOriginalTextures(GraphOriginalImage* original);
// Releases and clears every tile's surfaces and textures; the tiles' layout stays. 0.
int ReleaseOriginalImageTextures(GraphOriginalImage* original);
// Turns a texture-backed store into a software one of the same size, alpha and depth (its
// pixels are lost: the graph-restore pass refills them). Its graphs rebuild their views
// with BuildGraphDrawTiles. 0, or -1 when the software image cannot be made.
int MoveOriginalToSoftware(GraphOriginalImage* original);
int UploadImageToTextures(GraphRecord* record, const BaseImage* image, const BaseImage* alphaImage,
                          const RECT& source, int destX, int destY, int keyToAlpha,
                          int coordinateMode);
