// Graphs from image files and images in memory: decoding (with the "_a" alpha side file),
// turning the decoded images into a graph or a grid of cell graphs that share its pixels,
// recording where the pixels came from, and the settings that shape graphs made later.
#pragma once

struct BaseImage;

// The game's two entries; the flag has no effect (the game passes 0).
int LoadImageFileToGraph(const char* fileName, int flag);
int LoadDividedImageFile(const char* fileName, int totalCount, int countAcross, int countDown,
                         int cellWidth, int cellHeight, int* handles, int flag);

// The loaders behind them, and the loaders of images in memory.
int LoadImageOrMovieToGraph(const char* fileName, int flag, int reverse, int movieMode);
int LoadAndSplitImageFile(const char* fileName, int totalCount, int countAcross, int countDown,
                          int cellWidth, int cellHeight, int* handles, int flag, int reverse);
int CreateGraphFromImageInMemory(const void* image, int size, const void* alphaImage, int alphaSize,
                                 int flag, int reverse);
int RecreateGraphFromImageInMemory(const void* image, int size, int handle, const void* alphaImage,
                                   int alphaSize, int flag, int reverse);
int RecreateGraphFromBaseImage(const BaseImage* image, int handle);

// After a device loss: uploads every graph's pixels again from its restore source, decoding
// each source once for all the graphs cut from it. 0.
int ReloadAllGraphs();

// Makers over decoded images; the caller releases the images.
int CreateGraphFromDecodedImage(BaseImage* image, BaseImage* alphaImage, int flag);
int RecreateGraphFromDecodedImage(BaseImage* image, BaseImage* alphaImage, int handle, int flag);
int CreateDivGraphFromGraphImage(BaseImage* image, BaseImage* alphaImage, int totalCount,
                                 int countAcross, int countDown, int cellWidth, int cellHeight,
                                 int* handles, int flag, int reverse);

// New-graph settings; each setter returns 0.
int SetNewGraphBitDepth(int bits);
int GetNewGraphBitDepth();
int SetNewGraphDrawableFlag(int flag);
int GetNewGraphDrawableFlag();
int SetNewGraphKeyColourFlag(int flag);
int GetNewGraphKeyColourFlag();
int SetNewGraphAlphaFlag(int flag);
int GetNewGraphAlphaFlag();
int SetNewGraphSysMemCopyFlag(int flag);
int GetNewGraphFlagB();
int SetKeyColourToAlphaEnabled(int flag);
int HasGraphRestoreCallback();
