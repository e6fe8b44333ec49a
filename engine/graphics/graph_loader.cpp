/*
 * Decodes image files or in-memory image data, with an optional alpha image, into BaseImages and
 * turns them into graphs. It also records where each graph's pixels came from, so that
 * ReloadAllGraphs can upload them again. The loaders decode, mirror when reverse is 1, and pass
 * the images to CreateGraphFromDecodedImage. That maker may first turn the key colour into alpha,
 * then makes the graph and transfers the pixels while KeyColourScope holds the key colour. A
 * divided load makes one whole graph, cuts the cells from it with MakeSubGraph, then destroys the
 * whole graph; BindSubGraph has given each cell its own reference to the pixel store. The setters
 * at the end change DrawSettings.newGraph, which shapes only graphs made afterwards.
 */
#include "engine/graphics/graph_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/files/data_file.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_restore.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/movie_frames.h"
#include "engine/images/base_image.h"
#include "engine/images/image_load.h"
#include "engine/images/operations.h"

namespace {

// The colour image, and the alpha image when the side file or memory held one.
struct DecodedImages {
    BaseImage colour{};
    BaseImage alpha{};
    // Set only when the decoder returned exactly 0; AlphaOrNull and Mirror both depend on it.
    bool hasAlpha = false;

    BaseImage* AlphaOrNull() { return hasAlpha ? &alpha : nullptr; }
    void Mirror() {
        MirrorBaseImage(&colour);
        if (hasAlpha) MirrorBaseImage(&alpha);
    }
    // Resets the holder to empty so that HeldDecodes can decode into it again, and so that the
    // destructor finds nothing left to release a second time.
    void Release() {
        if (colour.pixels != nullptr) ReleaseBaseImage(&colour);
        if (alpha.pixels != nullptr) ReleaseBaseImage(&alpha);
        colour = BaseImage{};
        alpha = BaseImage{};
        hasAlpha = false;
    }
    // Releasing in the destructor frees the decode on every return path of the loaders that hold
    // one on the stack.
    ~DecodedImages() { Release(); }
};

bool DecodeFile(const char* fileName, DecodedImages* out) {
    // A result of 0 means an alpha image was loaded as well, any other non-negative result means
    // only the colour image was loaded, and a negative result is failure.
    const int result = LoadBaseImageWithAlpha(fileName, nullptr, 0, 0, nullptr, 0, 0, &out->colour,
                                              &out->alpha, 0);
    out->hasAlpha = result == 0;
    return result >= 0;
}

bool DecodeMemory(const void* image, int size, const void* alphaImage, int alphaSize,
                  DecodedImages* out) {
    // A null buffer or a size of zero or less fails before the decoder is called.
    if (image == nullptr || size <= 0) return false;
    const int alphaSource = alphaImage != nullptr && alphaSize > 0 ? 1 : 2;
    const int result = LoadBaseImageWithAlpha(nullptr, image, size, 1, alphaImage, alphaSize,
                                              alphaSource, &out->colour, &out->alpha, 0);
    out->hasAlpha = result == 0;
    return result >= 0;
}

// Key colour to alpha over the whole image: key pixels get alpha 0 and take the colour of a
// neighbour that is not the key colour, so filtering at the edge does not bleed the key in.
bool KeyColourToAlpha(BaseImage* image, BaseImage* out) {
    // The output is an ARGB8 image of the same size; when it cannot be made, false is returned and
    // the caller keeps the unconverted image.
    if (CreateArgb8BaseImage(image->width, image->height, out) != 0) return false;
    const DWORD key = DrawSettings.transparentKeyColour;
    // The key is held as 0x00RRGGBB, so 0x00FF00FF gives kr 255, kg 0, kb 255.
    const int kr = (key >> 16) & 0xFF, kg = (key >> 8) & 0xFF, kb = key & 0xFF;
    // A source without alpha bits gets alpha 255 on every non-key pixel.
    const bool hasAlpha = image->format.alphaWidth != 0;
    auto isKey = [&](int x, int y) {
        int r, g, b, a;
        FetchBaseImagePixel(image, x, y, &r, &g, &b, &a);
        return r == kr && g == kg && b == kb;
    };
    // First pass: copies each pixel and gives alpha 0 to every pixel whose RGB equals the key
    // exactly.
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            int r, g, b, a;
            FetchBaseImagePixel(image, x, y, &r, &g, &b, &a);
            const bool keyed = r == kr && g == kg && b == kb;
            PutBaseImagePixel(out, x, y, r, g, b, keyed ? 0 : hasAlpha ? a : 255);
        }
    }
    // Second pass: each non-key pixel writes its colour, with alpha 0, into each of its four edge
    // neighbours that are key pixels. The scan runs row by row, so the last non-key neighbour
    // visited wins: for a key pixel at (5,5) with all four neighbours non-key, the colour of (5,6)
    // below it ends up stored.
    const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // isKey reads the source, not the output, so a copied colour is never spread any
            // further than one pixel.
            if (isKey(x, y)) continue;
            int r, g, b, a;
            FetchBaseImagePixel(image, x, y, &r, &g, &b, &a);
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dx[k], ny = y + dy[k];
                if (nx < 0 || ny < 0 || nx >= image->width || ny >= image->height) continue;
                if (isKey(nx, ny)) PutBaseImagePixel(out, nx, ny, r, g, b, 0);
            }
        }
    }
    return true;
}

// For the length of one maker call: the key colour taken from the top-left pixel when that
// setting is on; put back when the scope ends.
class KeyColourScope {
public:
    explicit KeyColourScope(const BaseImage* image) : saved_(DrawSettings.transparentKeyColour) {
        // Alpha bits are masked off, so the top-left pixel's RGB becomes the key colour for the
        // maker and for the transfer.
        if (DrawSettings.newGraph.keyFromTopLeft == 1)
            DrawSettings.transparentKeyColour = GetBaseImagePixelArgb(image, 0, 0) & 0x00FFFFFF;
    }
    // Restoring in the destructor also puts the saved key back when the scope is left early.
    ~KeyColourScope() { DrawSettings.transparentKeyColour = saved_; }

private:
    DWORD saved_;
};

void RecalcUnusedMasks(BaseImage* image, BaseImage* alphaImage) {
    RecalcPixelFormatUnusedMask(&image->format);
    if (alphaImage != nullptr) RecalcPixelFormatUnusedMask(&alphaImage->format);
}

// Used to undo the cells already made when a later cell fails.
void DestroyGraphs(const int* handles, int count) {
    for (int i = 0; i < count; ++i)
        DestroyGraph(handles[i]);
}

// The decodes that the graph reload holds from one graph to the next: the cells of a divided
// image share one source (or sources of the same name), and are decoded once.
struct HeldDecodes {
    DecodedImages file;
    const char* fileName = nullptr;  // null while no file decode is held
    // The decode is mirrored in place, so a held decode is reused only for the same reverse value.
    int fileReverse = 0;
    DecodedImages memory;
    const void* memoryImage = nullptr;  // null while no memory decode is held
    // Compared by address together with memoryImage.
    const void* memoryAlpha = nullptr;
    int memoryReverse = 0;
};

// The held decode of the graph's source, decoded now when the held one is of another source;
// null (logged) when the source cannot be decoded.
DecodedImages* DecodeOf(const GraphRestoreSource& s, HeldDecodes& held) {
    // File sources match by the content of the name; memory sources match by the addresses of the
    // stored bytes, so they match only graphs that share one restore source.
    if (s.fileName != nullptr) {
        if (held.fileName != nullptr && std::strcmp(held.fileName, s.fileName) == 0 &&
            held.fileReverse == s.reverse)
            return &held.file;
        // The held decode is dropped first, and fileName is cleared, so that a failed decode
        // leaves nothing held that could match later.
        held.file.Release();
        held.fileName = nullptr;
        if (!DecodeFile(s.fileName, &held.file)) {
            LogWriteFormat("ファイル:%s がロードできませんでした", s.fileName);
            return nullptr;
        }
        // Mirroring comes before the mask recalculation, as in the loaders that made the graph.
        if (s.reverse == 1) held.file.Mirror();
        RecalcUnusedMasks(&held.file.colour, held.file.AlphaOrNull());
        // The pointer refers into the restore source's own storage and is compared by strcmp on
        // the next call.
        held.fileName = s.fileName;
        held.fileReverse = s.reverse;
        return &held.file;
    }
    if (held.memoryImage == s.fileImage && held.memoryAlpha == s.alphaFileImage &&
        held.memoryReverse == s.reverse)
        return &held.memory;
    held.memory.Release();
    held.memoryImage = nullptr;
    if (!DecodeMemory(s.fileImage, s.fileImageSize, s.alphaFileImage, s.alphaFileImageSize,
                      &held.memory)) {
        LogWriteFormat("メモリからの画像データのローができませんでした");
        return nullptr;
    }
    if (s.reverse == 1) held.memory.Mirror();
    RecalcUnusedMasks(&held.memory.colour, held.memory.AlphaOrNull());
    held.memoryImage = s.fileImage;
    held.memoryAlpha = s.alphaFileImage;
    held.memoryReverse = s.reverse;
    return &held.memory;
}

// Uploads the graph's part of its restore source again; a source that cannot be decoded
// leaves the graph as it is.
void ReloadGraph(GraphRecord& g, HeldDecodes& held) {
    // restoreX and restoreY place this graph inside the source image, so each cell cut from a
    // divided image uploads only its own part of the shared decode.
    const GraphRestoreSource& s = *g.restoreSource;
    if (s.fileName != nullptr || s.fileImage != nullptr) {
        DecodedImages* images = DecodeOf(s, held);
        if (images != nullptr)
            TransferImageToGraph(&images->colour, images->AlphaOrNull(), g.restoreX, g.restoreY,
                                 g.handle);
        // A failed decode has already been logged in DecodeOf; the graph keeps its current pixels.
        return;
    }
    // A source that holds neither file data nor an image uploads nothing.
    if (s.image == nullptr) return;
    // Header copies: the unused mask is recomputed as when the graph was made.
    BaseImage colour = *s.image, alpha{};
    if (s.alphaImage != nullptr) alpha = *s.alphaImage;
    RecalcUnusedMasks(&colour, s.alphaImage != nullptr ? &alpha : nullptr);
    TransferImageToGraph(&colour, s.alphaImage != nullptr ? &alpha : nullptr, g.restoreX,
                         g.restoreY, g.handle);
}

}  // namespace

int ReloadAllGraphs() {
    LogWrite("グラフィックを復帰します\n");
    HeldDecodes held;
    // Slots at or above the high-water mark are all free; GraphRecordInSlot returns null for a
    // free slot below it.
    for (int slot = 0; slot < GraphHighWaterMark(); ++slot) {
        GraphRecord* g = GraphRecordInSlot(slot);
        if (g != nullptr && g->restoreSource != nullptr) ReloadGraph(*g, held);
    }
    // Frees the last held decodes before the closing log line; the destructors then find them
    // empty.
    held.file.Release();
    held.memory.Release();
    LogWrite("グラフィックの復帰が完了しました\n");
    return 0;
}

int CreateGraphFromDecodedImage(BaseImage* image, BaseImage* alphaImage, int flag) {
    if (image == nullptr) return -1;
    // Conversion happens only when key-to-alpha is set, is not suspended, and KeyColourToAlpha
    // succeeds; otherwise the caller's image is used as it is.
    BaseImage converted{};
    const bool convert = DrawSettings.newGraph.keyToAlphaSetting != 0 &&
                         DrawSettings.newGraph.keyToAlphaSuspended == 0 &&
                         KeyColourToAlpha(image, &converted);
    BaseImage* colour = convert ? &converted : image;
    // The mask is recomputed on the image actually handed to the maker, which is the converted one
    // when there is one.
    RecalcUnusedMasks(colour, alphaImage);
    int handle;
    {
        // The scope spans both the maker and the transfer, so both see the same key colour and the
        // old key is back before returning.
        KeyColourScope key(colour);
        handle = MakeGraphForBaseImage(colour, alphaImage, flag);
        if (handle != -1) TransferImageToGraph(colour, alphaImage, 0, 0, handle);
    }
    // Only the converted image is released here; the caller still owns image and alphaImage.
    if (convert) ReleaseBaseImage(&converted);
    return handle;
}

int RecreateGraphFromDecodedImage(BaseImage* image, BaseImage* alphaImage, int handle, int) {
    if (image == nullptr) return -1;
    RecalcUnusedMasks(image, alphaImage);
    int width = 0, height = 0;
    // The image must match the graph exactly: a 64x32 graph refuses a 64x33 image, and it refuses
    // an alpha image of any other size.
    if (GetGraphDimensions(handle, &width, &height) != 0 || handle < 0) return -1;
    if (image->width != width || image->height != height) return -1;
    if (alphaImage != nullptr && (alphaImage->width != width || alphaImage->height != height))
        return -1;
    // Unlike the maker, no key-to-alpha conversion is applied; only the key colour scope is used.
    KeyColourScope key(image);
    TransferImageToGraph(image, alphaImage, 0, 0, handle);
    return 0;
}

int CreateDivGraphFromGraphImage(BaseImage* image, BaseImage* alphaImage, int totalCount,
                                 int countAcross, int countDown, int cellWidth, int cellHeight,
                                 int* handles, int flag, int reverse) {
    // Any missing output array or non-positive count or size fails before a graph is made.
    if (handles == nullptr || totalCount <= 0 || countAcross <= 0 || countDown <= 0 ||
        cellWidth <= 0 || cellHeight <= 0)
        return -1;
    // When this fails and returns -1, the first MakeSubGraph call refuses the handle, and the
    // cleanup path below runs.
    const int whole = CreateGraphFromDecodedImage(image, alphaImage, flag);
    int made = 0;
    // Cells fill handles row by row and stop at totalCount: a count of 5 in a 3 by 2 grid gives
    // three cells in row 0 and two in row 1.
    for (int row = 0; row < countDown && made < totalCount; ++row) {
        const int64_t y = int64_t{row} * cellHeight;
        for (int column = 0; column < countAcross && made < totalCount; ++column) {
            // With reverse 1 the image is already mirrored, so columns are counted from the right
            // and cell 0 is still the unmirrored left column: 4 across at width 16 puts column 0
            // at x 48.
            const int64_t x = reverse == 1 ? int64_t{cellWidth} * (countAcross - 1 - column)
                                           : int64_t{cellWidth} * column;
            // Offsets are computed in 64 bits, and one past INT32_MAX counts as a failed cell
            // instead of wrapping.
            const int cell = x > INT32_MAX || y > INT32_MAX
                                 ? -1
                                 : MakeSubGraph(static_cast<int>(x), static_cast<int>(y), cellWidth,
                                                cellHeight, whole);
            // On failure the failed slot also holds -1.
            handles[made] = cell;
            if (cell == -1) {
                LogWrite("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
                DestroyGraphs(handles, made);
                DestroyGraph(whole);
                return -1;
            }
            ++made;
        }
    }
    // The whole graph is no longer needed because each cell keeps its own reference to the pixel
    // store.
    DestroyGraph(whole);
    return 0;
}

int LoadImageOrMovieToGraph(const char* fileName, int flag, int reverse, int movieMode) {
    if (!IsGraphicsStarted() || fileName == nullptr) return -1;
    // Waits until the window is active before any graph is made.
    WaitWhileInactive();
    DecodedImages images;
    // Image decoding is tried first; the movie path is used only when the decode fails and the
    // file can be opened.
    if (DecodeFile(fileName, &images)) {
        if (reverse == 1) images.Mirror();
        const int handle = CreateGraphFromDecodedImage(&images.colour, images.AlphaOrNull(), flag);
        // The restore source is recorded only for a made graph, and reverse is stored so that the
        // reload mirrors the decode again.
        if (handle != -1) SetGraphRestoreFile(handle, fileName, reverse, -1);
        return handle;
    }
    const DataFileHandle file = OpenDataFile(fileName, 0);
    if (file == 0) {
        LogWriteFormat("グラフィックファイル %s がありません", fileName);
        return -1;
    }
    // The file is opened only to check that it exists; MakeMovieGraph opens it again by name.
    CloseDataFile(file);
    return MakeMovieGraph(fileName, movieMode);
}

int LoadAndSplitImageFile(const char* fileName, int totalCount, int countAcross, int countDown,
                          int cellWidth, int cellHeight, int* handles, int flag, int reverse) {
    // Before the start there may be no window that could ever become active to wait for.
    if (!IsGraphicsStarted() || fileName == nullptr) return -1;
    WaitWhileInactive();
    DecodedImages images;
    if (!DecodeFile(fileName, &images)) {
        LogWriteFormat("右記のグラフィックファイルのロードに失敗しました：%s ", fileName);
        return -1;
    }
    if (reverse == 1) images.Mirror();
    const int result =
        CreateDivGraphFromGraphImage(&images.colour, images.AlphaOrNull(), totalCount, countAcross,
                                     countDown, cellWidth, cellHeight, handles, flag, reverse);
    if (result == 0) {
        // The number of cells made is the smaller of totalCount and the grid, computed in 64 bits:
        // a count of 10 in a 3 by 2 grid gives 6.
        const int made =
            static_cast<int>(std::min<int64_t>(totalCount, int64_t{countAcross} * countDown));
        // Only the first cell stores the file; the others share its source, and ReloadAllGraphs
        // decodes it once for all of them.
        SetGraphRestoreFile(handles[0], fileName, reverse, -1);
        for (int i = 1; i < made; ++i)
            SetGraphRestoreFile(handles[i], nullptr, 0, handles[0]);
    }
    return result;
}

int CreateGraphFromImageInMemory(const void* image, int size, const void* alphaImage, int alphaSize,
                                 int flag, int reverse) {
    DecodedImages images;
    if (!DecodeMemory(image, size, alphaImage, alphaSize, &images)) return -1;
    if (reverse == 1) images.Mirror();
    const int handle = CreateGraphFromDecodedImage(&images.colour, images.AlphaOrNull(), flag);
    // The restore source copies the image bytes, so the caller's buffers are not needed after this
    // returns.
    if (handle != -1)
        SetGraphRestoreSource(handle, nullptr, image, size, alphaImage, alphaSize, nullptr, nullptr,
                              reverse, -1);
    return handle;
}

int RecreateGraphFromImageInMemory(const void* image, int size, int handle, const void* alphaImage,
                                   int alphaSize, int flag, int reverse) {
    DecodedImages images;
    if (!DecodeMemory(image, size, alphaImage, alphaSize, &images)) return -1;
    if (reverse == 1) images.Mirror();
    const int result =
        RecreateGraphFromDecodedImage(&images.colour, images.AlphaOrNull(), handle, flag);
    if (result == 0)
        SetGraphRestoreSource(handle, nullptr, image, size, alphaImage, alphaSize, nullptr, nullptr,
                              reverse, -1);
    return result;
}

int RecreateGraphFromBaseImage(const BaseImage* image, int handle) {
    if (image == nullptr) return -1;
    // The restore source below copies the caller's image, not this header copy.
    BaseImage copy = *image;  // the maker recomputes the unused mask on its own record
    const int result = RecreateGraphFromDecodedImage(&copy, nullptr, handle, 1);
    if (result == 0)
        SetGraphRestoreSource(handle, nullptr, nullptr, 0, nullptr, 0, image, nullptr, 0, -1);
    return result;
}

int LoadImageFileToGraph(const char* fileName, int flag) {
    // Passes !flag, no mirroring and movie mode 0.
    return LoadImageOrMovieToGraph(fileName, !flag, 0, 0);
}

int LoadDividedImageFile(const char* fileName, int totalCount, int countAcross, int countDown,
                         int cellWidth, int cellHeight, int* handles, int flag) {
    return LoadAndSplitImageFile(fileName, totalCount, countAcross, countDown, cellWidth,
                                 cellHeight, handles, !flag, 0);
}

int SetNewGraphBitDepth(int bits) {
    // Like every setter here, this only stores the value in DrawSettings.newGraph; graphs already
    // made are not changed.
    DrawSettings.newGraph.bitDepth = bits;
    return 0;
}
int GetNewGraphBitDepth() {
    return DrawSettings.newGraph.bitDepth;
}
int SetNewGraphDrawableFlag(int flag) {
    DrawSettings.newGraph.drawable = flag;
    return 0;
}
int GetNewGraphDrawableFlag() {
    return DrawSettings.newGraph.drawable;
}
int SetNewGraphKeyColourFlag(int flag) {
    DrawSettings.newGraph.keyColour = flag;
    return 0;
}
int GetNewGraphKeyColourFlag() {
    return DrawSettings.newGraph.keyColour;
}
int SetNewGraphAlphaFlag(int flag) {
    DrawSettings.newGraph.alphaChannel = flag;
    return 0;
}
int GetNewGraphAlphaFlag() {
    return DrawSettings.newGraph.alphaChannel;
}
int SetNewGraphSysMemCopyFlag(int flag) {
    DrawSettings.newGraph.sysMemCopy = flag;
    return 0;
}
int GetNewGraphFlagB() {
    return DrawSettings.newGraph.movieRoad;
}
int SetKeyColourToAlphaEnabled(int flag) {
    // Inverted: a non-zero flag clears the suspension, and 0 sets it.
    DrawSettings.newGraph.keyToAlphaSuspended = flag != 0 ? 0 : 1;
    return 0;
}
int HasGraphRestoreCallback() {
    return DrawSettings.graphRestoreCallback != nullptr ? 1 : 0;
}
