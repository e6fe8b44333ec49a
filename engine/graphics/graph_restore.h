// Where a graph's pixels came from, so that they can be uploaded again after the device lost
// its textures: a file name, a copy of an image file held in memory, or a copy of a decoded
// image, shared (reference counted) by every graph cut from the same image.
#pragma once

struct BaseImage;

struct GraphRestoreSource {
    char* fileName;  // full path, stored behind the head
    BaseImage* image;
    BaseImage* alphaImage;
    void* fileImage;
    int fileImageSize;
    void* alphaFileImage;
    int alphaFileImageSize;
    int reverse;  // mirrored left-right after decoding
    int referenceCount;
};

// Drops the graph's current source, then records a new one (copying what it is given) or
// shares the source graph's. Nothing given and no source graph: the graph has none.
// 0, or -1 for a bad handle or no memory.
int SetGraphRestoreSource(int handle, const char* fileName, const void* fileImage,
                          int fileImageSize, const void* alphaFileImage, int alphaFileImageSize,
                          const BaseImage* image, const BaseImage* alphaImage, int reverse,
                          int sourceHandle);
int SetGraphRestoreFile(int handle, const char* fileName, int reverse, int sourceHandle);
