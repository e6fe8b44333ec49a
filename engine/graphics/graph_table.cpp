/*
 * Keeps a fixed table of graph records addressed by handles that pack the slot, the kind bits and
 * a check number. AllocGraphHandle fills the slot at the high-water mark or scans for a free one,
 * and DestroyGraph frees a slot and lowers the mark past any trailing free slots. The check number
 * makes a stale handle to a reused slot fail in GraphHandleToRecord. MakeSubGraph and BindSubGraph
 * let a graph share another's pixel store through its reference count and share its restore
 * source. The makers allocate a handle and then build its pixel store.
 */
#include "engine/graphics/graph_table.h"
#include "engine/graphics/screen_mode.h"

#include "engine/movies/movie.h"

#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_restore.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/images/base_image.h"

namespace {

// Check numbers wrap at 2048, so they fit bits 16 to 26 (kCheckBits).
constexpr int kCheckNumbers = 2048;
constexpr int kKindBits = 0x78000000;
constexpr int kGraphKindBits = kGraphHandleKind << 27;
constexpr int kCheckBits = 0x07FF0000;

struct GraphTable {
    GraphRecord* slots[kGraphSlots];
    int liveCount;
    int highWaterMark;  // every slot at or above it is free
    int nextCheckNumber;
};
GraphTable gGraphTable = {};

int HandleFor(int slot, int checkNumber) {
    // Bit 0x800 of the shifted value lands on bit 27, inside kKindBits: slot 5 with check number 3
    // gives 0x08030005.
    return slot | ((checkNumber | 0x800) << 16);
}

bool HasGraphKind(int handle) {
    return handle >= 0 && (handle & kKindBits) == kGraphKindBits;
}

int SlotOf(int handle) {
    return handle & 0xFFFF;
}

}  // namespace

void ResetGraphTable() {
    gGraphTable.liveCount = 0;
    gGraphTable.highWaterMark = 0;
}

int AllocGraphHandle() {
    GraphTable& t = gGraphTable;
    // A full table ends in EngineFatalExit.
    if (t.liveCount >= kGraphSlots)
        EngineFatalExit("グラフィックの数が許容量を越えました終了します");
    // Past the mark, the scan from 0 reaches a free slot because liveCount is below kGraphSlots.
    int slot = t.highWaterMark;
    if (slot >= kGraphSlots) {
        slot = 0;
        while (t.slots[slot] != nullptr)
            ++slot;
    }
    auto* record = static_cast<GraphRecord*>(MemAllocZero(sizeof(GraphRecord), __FILE__, __LINE__));
    if (record == nullptr) EngineFatalExit("メモリの確保に失敗しました");
    t.slots[slot] = record;
    record->checkNumber = t.nextCheckNumber;
    // Consecutive allocations get different check numbers, so a handle kept after its slot was
    // reused no longer matches.
    t.nextCheckNumber = (t.nextCheckNumber + 1) % kCheckNumbers;
    record->handle = HandleFor(slot, record->checkNumber);
    // -1 marks no movie; every other field starts at zero.
    record->movieHandle = -1;
    ++t.liveCount;
    if (slot == t.highWaterMark) ++t.highWaterMark;
    return record->handle;
}

bool IsOccupiedGraphHandle(int handle) {
    return HasGraphKind(handle) && SlotOf(handle) < kGraphSlots &&
           gGraphTable.slots[SlotOf(handle)] != nullptr;
}

GraphRecord* GraphHandleToRecord(int handle) {
    if (!IsOccupiedGraphHandle(handle)) return nullptr;
    GraphRecord* record = gGraphTable.slots[SlotOf(handle)];
    // A handle whose check bits differ from the record in its slot is refused even though the slot
    // is occupied.
    if ((record->checkNumber << 16) != (handle & kCheckBits)) return nullptr;
    return record;
}

int IsGraphHandleValid(int handle) {
    return GraphHandleToRecord(handle) != nullptr ? 1 : 0;
}

int DestroyGraph(int handle, int) {
    GraphRecord* record = GraphHandleToRecord(handle);
    if (record == nullptr) return -1;
    // The movie is closed first, then the pixels are released, then the restore source is dropped
    // by passing nothing and no source graph.
    CloseMovieHandle(record->movieHandle);  // -1 (no movie) is refused there
    ReleaseGraphPixels(record);
    SetGraphRestoreFile(handle, nullptr, 0, -1);

    GraphTable& t = gGraphTable;
    const int slot = SlotOf(handle);
    --t.liveCount;
    // Only freeing the top slot lowers the mark: with slots 0 and 3 live and the mark at 4,
    // destroying 3 moves the mark down to 1.
    if (slot == t.highWaterMark - 1) {
        int mark = slot;
        while (mark > 0 && t.slots[mark - 1] == nullptr)
            --mark;
        t.highWaterMark = t.liveCount == 0 ? 0 : mark;
    }
    // The caller's lost flag is set before the record memory is freed.
    if (record->lostFlag != nullptr) *record->lostFlag = 1;
    MemFree(record);
    t.slots[slot] = nullptr;
    return 0;
}

int DestroyAllGraphs(int passOn) {
    if (!IsGraphicsStarted()) return 0;
    for (int slot = 0; slot < gGraphTable.highWaterMark; ++slot) {
        GraphRecord* record = gGraphTable.slots[slot];
        if (record != nullptr) DestroyGraph(record->handle, passOn);
    }
    return 0;
}

int SetGraphLostFlag(int handle, int* flag) {
    GraphRecord* record = GraphHandleToRecord(handle);
    if (record == nullptr) return -1;
    record->lostFlag = flag;
    // Registering a flag resets it to 0, so a later 1 means that this graph was destroyed.
    if (flag != nullptr) *flag = 0;
    return 0;
}

int GetGraphDimensions(int handle, int* width, int* height) {
    int w = 0, h = 0;
    // The back and front screens have no record and report the screen size.
    if (handle == kBackScreen || handle == kFrontScreen) {
        GetScreenSizeOrDefault(&w, &h);
    } else {
        const GraphRecord* record = GraphHandleToRecord(handle);
        if (record == nullptr) return -1;
        w = record->width;
        h = record->height;
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return 0;
}

int MakeSubGraph(int x, int y, int width, int height, int source) {
    const GraphRecord* record = GraphHandleToRecord(source);
    // The origin must lie inside the source; the size is then clipped to it.
    if (record == nullptr || x < 0 || y < 0 || x >= record->width || y >= record->height) return -1;
    // Cut to the source in 64 bits, so that huge sizes cannot wrap past the edge.
    if (int64_t{x} + width > record->width) width = record->width - x;
    if (int64_t{y} + height > record->height) height = record->height - y;
    const int handle = AllocGraphHandle();
    // If binding fails, the handle just allocated is destroyed again.
    if (BindSubGraph(source, handle, x, y, width, height) != 0) {
        DestroyGraph(handle);
        return -1;
    }
    return handle;
}

int BindSubGraph(int source, int handle, int x, int y, int width, int height) {
    GraphRecord* from = GraphHandleToRecord(source);
    GraphRecord* to = GraphHandleToRecord(handle);
    if (from == nullptr || to == nullptr || from->original == nullptr) return -1;
    // The sub-graph takes its own reference, so the source graph can be destroyed afterwards.
    to->original = from->original;
    ++to->original->referenceCount;
    SetGraphRestoreFile(handle, nullptr, 0, source);
    // Offsets add to the source's own offsets, so a cut at x 8 from a graph that itself starts at
    // x 16 starts at 24 in the original image.
    to->restoreX = from->restoreX + x;
    to->restoreY = from->restoreY + y;
    to->originalX = from->originalX + x;
    to->originalY = from->originalY + y;
    to->width = width;
    to->height = height;
    // The draw tiles are built from the original offsets set just above.
    BuildGraphDrawTiles(handle);
    return 0;
}

int MakeBlankGraph(int width, int height, int) {
    WaitWhileInactive();
    const int handle = AllocGraphHandle();
    if (MakeGraphOriginalImage(1, handle, width, height, DrawSettings.newGraph.alphaChannel, 0,
                               0) != 0)
        return -1;
    return handle;
}

int MakeGraphForBaseImage(const BaseImage* image, const BaseImage* alphaImage, int) {
    if (!IsGraphicsStarted() || image == nullptr) return -1;
    WaitWhileInactive();
    if (alphaImage != nullptr &&
        (alphaImage->width != image->width || alphaImage->height != image->height))
        return -1;
    const int handle = AllocGraphHandle();
    // A mip count of 0 is treated as one level.
    const int mips = image->mipCount == 0 ? 1 : image->mipCount;
    const int alpha = image->format.alphaWidth != 0 || alphaImage != nullptr;
    // A paletted store is chosen only for 1-byte pixels without any alpha bits and without an
    // alpha image.
    const int paletted =
        image->format.bytesPerPixel == 1 && image->format.alphaWidth == 0 && alphaImage == nullptr;
    if (MakeGraphOriginalImage(mips, handle, image->width, image->height, alpha, paletted,
                               static_cast<int>(image->format.compression)) != 0)
        return -1;
    return handle;
}

int GraphCount() {
    return gGraphTable.liveCount;
}

int GraphHighWaterMark() {
    return gGraphTable.highWaterMark;
}

GraphRecord* GraphRecordInSlot(int slot) {
    // Out-of-range slots give null, just as free slots do.
    if (slot < 0 || slot >= kGraphSlots) return nullptr;
    return gGraphTable.slots[slot];
}
