// The records behind graph handles: the graph record itself, the shared pixel store of one or
// more graphs (texture tiles in Direct3D mode, one MEMIMG in software mode) and the per-graph
// list of texture pieces that the vertex builders read. Only the graphics core and the
// software glue look inside them.
#pragma once

#include "engine/softrender/memimg.h"
#include "platform/win32/win32_types.h"

struct IDirect3DTexture9;
struct IDirect3DSurface9;
struct GraphRestoreSource;

// How a pixel store is made: 13 bytes in this order.
struct GraphFormatDesc {
    BYTE textureBacked;  // 1 in Direct3D mode
    BYTE alphaChannel;
    BYTE drawable;       // render target
    BYTE software;       // 1 in software mode
    BYTE sysMemCopy;     // keep a system-memory twin of each texture
    BYTE specialFormat;  // 0 none, 1-5 DXT1-DXT5, 6 and 7 float formats of 64 and 128 bits
    BYTE mipLevels;
    BYTE alphaTest;   // transparent key colour through the alpha test
    BYTE colourBits;  // 16 or 32
    BYTE oneChannel;  // 0 for every graph the engine makes
    BYTE paletted;    // software mode: the MEMIMG is paletted
    BYTE multiSampleCount;
    BYTE multiSampleQuality;
};
static_assert(sizeof(GraphFormatDesc) == 13);

// One power-of-two texture of an original image.
struct GraphTextureTile {
    IDirect3DTexture9* texture;
    IDirect3DTexture9* sysMemTexture;  // only when the desc keeps a copy
    IDirect3DSurface9* surface;        // level 0 of texture
    IDirect3DSurface9* multiSampleSurface;
    IDirect3DSurface9* depthSurface;
    int x, y;                   // position in the original image
    int usedWidth, usedHeight;  // pixels of the image the tile holds
    int textureWidth, textureHeight;
};

// Most texture tiles of one original image; an image that needs more is refused.
inline constexpr int kMaxTextureTiles = 240;

// The reference-counted pixel store behind one or more graphs.
struct GraphOriginalImage {
    int referenceCount;
    int textureFormatIndex;
    GraphFormatDesc desc;
    DWORD keyColour;  // 0x00RRGGBB at creation
    int width, height;
    MEMIMG softImage;  // software mode
    int mipLevels;     // Direct3D mode
    int tileCount;
    GraphTextureTile* tiles;  // tileCount entries, owned
};

// One corner of a draw tile: graph-relative position and texture coordinates.
struct GraphTileCorner {
    float x, y, u, v;
};

// The part of one texture tile that a graph covers.
struct GraphDrawTile {
    int destX, destY;      // offset of the piece inside the graph
    int sourceX, sourceY;  // offset inside the texture
    int width, height;
    GraphTileCorner corners[4];  // top-left, top-right, bottom-left, bottom-right
    // 1 when the corner lies on or above the graph's diagonal from bottom-left to top-right.
    BYTE onUpperDiagonal[4];
    GraphTextureTile* tile;
};

enum GraphCorner {
    kCornerTopLeft = 0,
    kCornerTopRight = 1,
    kCornerBottomLeft = 2,
    kCornerBottomRight = 3
};

struct GraphRecord {
    int checkNumber;
    int handle;
    int* lostFlag;  // DestroyGraph writes 1 through it
    int movieHandle;
    GraphRestoreSource* restoreSource;
    int restoreX, restoreY;  // where the graph's pixels start in the restore image
    GraphOriginalImage* original;
    int originalX, originalY;  // where the graph's rectangle starts in the original image
    int width;
    int height;
    // Software mode: the graph's view of its original image.
    MEMIMG softImage;
    // Direct3D mode: one entry per texture tile that overlaps the graph's rectangle.
    int tileCount;
    GraphDrawTile* drawTiles;
};
