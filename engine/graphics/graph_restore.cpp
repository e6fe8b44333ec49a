/*
 * Builds GraphRestoreSource records and attaches them to graphs. Each source is one zeroed
 * allocation with its payload placed directly behind the head: a path, copied image-file bytes, or
 * copied BaseImage records with their pixels, so a single MemFree releases all of it. Sources are
 * reference counted. SetGraphRestoreSource first drops the graph's current source, then either
 * shares the source graph's or makes a new one with a count of 1.
 */
#include "engine/graphics/graph_restore.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/files/os_file.h"
#include "engine/graphics/graph_table.h"
#include "engine/images/base_image.h"

namespace {

constexpr std::size_t kPathSize = 260;

// The record's pointer is cleared before the count drops, and the memory is freed when the count
// falls to zero or below.
void DropSource(GraphRecord* record) {
    GraphRestoreSource* s = record->restoreSource;
    record->restoreSource = nullptr;
    if (s != nullptr && --s->referenceCount <= 0) MemFree(s);
}

// Zeroed memory leaves every member the maker does not set null or 0.
GraphRestoreSource* AllocSource(std::size_t extra, const char* failure) {
    auto* s = static_cast<GraphRestoreSource*>(
        MemAllocZero(sizeof(GraphRestoreSource) + extra, __FILE__, __LINE__));
    if (s == nullptr) LogWrite(failure);
    return s;
}

// Bytes behind the head for a copy of the image (record then pixels), 16-byte aligned.
std::size_t ImageCopySize(const BaseImage* image) {
    if (image == nullptr) return 0;
    // The header and pixel bytes are rounded up to a multiple of 16: 100 bytes become 112, so the
    // alpha copy placed after them starts 16-byte aligned from the payload.
    return (sizeof(BaseImage) + GetBaseImageByteSize(image) + 15) / 16 * 16;
}

BaseImage* CopyImageTo(unsigned char* at, const BaseImage* image) {
    if (image == nullptr) return nullptr;
    auto* copy = reinterpret_cast<BaseImage*>(at);
    *copy = *image;
    // The pixels of the copy sit directly after its own record.
    copy->pixels = at + sizeof(BaseImage);
    if (image->pixels != nullptr)
        std::memcpy(copy->pixels, image->pixels, GetBaseImageByteSize(image));
    return copy;
}

GraphRestoreSource* MakeFileSource(const char* fileName) {
    char path[kPathSize];
    // A path too long for the full form is kept as given.
    const char* kept = MakeFullPath(fileName, path, sizeof(path), nullptr) == 0 ? path : fileName;
    // The length includes the terminating null.
    const std::size_t length = std::strlen(kept) + 1;
    GraphRestoreSource* s = AllocSource(
        length, "転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
    if (s == nullptr) return nullptr;
    s->fileName = reinterpret_cast<char*>(s + 1);
    std::memcpy(s->fileName, kept, length);
    return s;
}

GraphRestoreSource* MakeFileImageSource(const void* image, int size, const void* alpha,
                                        int alphaSize) {
    // Negative sizes are refused before any allocation.
    if (size < 0 || alphaSize < 0) return nullptr;
    // Without an alpha buffer, alphaSize is ignored and no bytes are reserved for it.
    if (alpha == nullptr) alphaSize = 0;
    GraphRestoreSource* s =
        AllocSource(std::size_t(size) + std::size_t(alphaSize),
                    "転送する画像データを保存するメモリ領域の確保に失敗しました\n");
    if (s == nullptr) return nullptr;
    auto* bytes = reinterpret_cast<unsigned char*>(s + 1);
    s->fileImage = bytes;
    s->fileImageSize = size;
    std::memcpy(bytes, image, std::size_t(size));
    if (alpha != nullptr) {
        s->alphaFileImage = bytes + size;
        s->alphaFileImageSize = alphaSize;
        std::memcpy(bytes + size, alpha, std::size_t(alphaSize));
    }
    return s;
}

GraphRestoreSource* MakeBaseImageSource(const BaseImage* image, const BaseImage* alpha) {
    const std::size_t first = ImageCopySize(image);
    GraphRestoreSource* s =
        AllocSource(first + ImageCopySize(alpha),
                    "転送する基本イメージを保存するメモリ領域の確保に失敗しました\n");
    if (s == nullptr) return nullptr;
    auto* bytes = reinterpret_cast<unsigned char*>(s + 1);
    s->image = CopyImageTo(bytes, image);
    // The alpha copy follows the colour copy; a null alpha image gives a null pointer and reserves
    // no bytes.
    s->alphaImage = CopyImageTo(bytes + first, alpha);
    return s;
}

}  // namespace

int SetGraphRestoreSource(int handle, const char* fileName, const void* fileImage,
                          int fileImageSize, const void* alphaFileImage, int alphaFileImageSize,
                          const BaseImage* image, const BaseImage* alphaImage, int reverse,
                          int sourceHandle) {
    GraphRecord* record = GraphHandleToRecord(handle);
    if (record == nullptr) return -1;
    GraphRecord* source =
        IsOccupiedGraphHandle(sourceHandle) ? GraphHandleToRecord(sourceHandle) : nullptr;
    // Take the shared source first: the graph may share with itself.
    GraphRestoreSource* shared = source != nullptr ? source->restoreSource : nullptr;
    // The count is raised before DropSource, so a graph that shares with itself does not free the
    // source it is about to keep.
    if (shared != nullptr) ++shared->referenceCount;
    DropSource(record);
    // An occupied source handle always decides the result, even when that graph has no source: the
    // graph then ends with none, and the data passed in is ignored.
    if (IsOccupiedGraphHandle(sourceHandle)) {
        record->restoreSource = shared;
        return 0;
    }
    GraphRestoreSource* made = nullptr;
    // Only the first source given is used, in the order file name, file bytes, decoded image.
    if (fileName != nullptr) {
        made = MakeFileSource(fileName);
    } else if (fileImage != nullptr) {
        made = MakeFileImageSource(fileImage, fileImageSize, alphaFileImage, alphaFileImageSize);
    } else if (image != nullptr) {
        made = MakeBaseImageSource(image, alphaImage);
    } else {
        // Nothing given leaves the graph with no source, which is how DestroyGraph drops one.
        return 0;
    }
    if (made == nullptr) return -1;
    made->reverse = reverse;
    made->referenceCount = 1;
    record->restoreSource = made;
    return 0;
}

int SetGraphRestoreFile(int handle, const char* fileName, int reverse, int sourceHandle) {
    return SetGraphRestoreSource(handle, fileName, nullptr, 0, nullptr, 0, nullptr, nullptr,
                                 reverse, sourceHandle);
}
