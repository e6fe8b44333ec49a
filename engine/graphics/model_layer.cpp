/*
 * Keeps two pointer tables, one of model bases and one of model instances, and turns handles into
 * their entries. A base handle carries its kind in bits 27 to 30 and its index in the low 17 bits.
 * An instance handle adds an 11-bit check number in bits 16 to 26 above a 16-bit slot. Every
 * public step goes through BaseOf or InstanceOf, so a freed entry, which leaves a null pointer in
 * its table, answers -1 from then on. Shut-down and the device hooks walk the tables with
 * ForEachBase and ForEachInstance, which skip null entries and hand each live one to a per-entry
 * step as a rebuilt handle.
 */
#include "engine/graphics/model_layer.h"

#include "engine/core/memory.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/images/base_image.h"

namespace {

// What the layer keeps of a loaded model: its device buffers.
struct ModelBase {
    // Counts the holders of the base; ReleaseModelBase frees the base only when the count drops to
    // 0 or below.
    int referenceCount;
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
};

// A drawable copy of a base: its per-frame vertex buffer and the blocks of its animation.
struct ModelInstance {
    // Compared with bits 16 to 26 of an instance handle; a handle with a different number names no
    // instance.
    int checkNumber;
    int base;  // base handle
    IDirect3DVertexBuffer9* frameVertexBuffer;
    // Owned heap blocks, each freed and set to null by its own release step.
    void* attachment;
    void* frameCache;
    void* matrixBuffer;
};

// A growable array of owned pointers.
template <typename T>
struct PointerTable {
    // Owned array of count pointers, where a null entry marks a freed slot; FreeTable frees only
    // this array, so the entries must be released first.
    T** entries;
    int count;
    int capacity;
};

// The layer's tables and flag, zero at start, and the graphs of its built-in textures, which
// stay -1: nothing in the engine makes them.
struct ModelLayerState {
    unsigned char initialised;
    PointerTable<ModelBase> bases;
    PointerTable<ModelInstance> instances;
    PointerTable<void> lists[2];
    int builtInGraphs[3];  // two small images and the grey ramp
};
ModelLayerState gModels = {};

// 17 index bits, so a base index can reach 131071, one bit more than the 16-bit instance slot.
constexpr int kBaseIndexMask = 0x1FFFF;

ModelBase* BaseOf(int handle) {
    if (handle < 0 || ((handle >> 27) & 0xF) != kModelBaseHandleKind) return nullptr;
    const int index = handle & kBaseIndexMask;
    // With no check number, any base handle whose index holds a live entry is accepted; a freed
    // index gives null.
    return index < gModels.bases.count ? gModels.bases.entries[index] : nullptr;
}

ModelInstance* InstanceOf(int handle) {
    if (handle < 0 || ((handle >> 27) & 0xF) != kModelInstanceHandleKind) return nullptr;
    const int slot = handle & 0xFFFF;
    if (slot >= gModels.instances.count) return nullptr;
    ModelInstance* instance = gModels.instances.entries[slot];
    if (instance == nullptr || instance->checkNumber != ((handle >> 16) & 0x7FF)) return nullptr;
    return instance;
}

int BaseHandle(int index) {
    return (kModelBaseHandleKind << 27) | index;
}

// The slot must hold a live instance, because its check number goes into the handle;
// ForEachInstance calls this only for non-null entries.
int InstanceHandle(int slot) {
    const ModelInstance* instance = gModels.instances.entries[slot];
    return (kModelInstanceHandleKind << 27) | (instance->checkNumber << 16) | slot;
}

template <typename T>
void FreeTable(PointerTable<T>& table) {
    MemFree(table.entries);
    table = PointerTable<T>{};
}

// Sets the field to null after freeing, so it never keeps a freed pointer.
void FreeBlock(void*& block) {
    MemFree(block);
    block = nullptr;
}

// A step on one live entry: 0, or -1 when the handle names none.
template <typename Action>
int OnBase(int handle, Action action) {
    ModelBase* base = BaseOf(handle);
    if (base == nullptr) return -1;
    action(*base);
    return 0;
}

template <typename Action>
int OnInstance(int handle, Action action) {
    ModelInstance* instance = InstanceOf(handle);
    if (instance == nullptr) return -1;
    action(*instance);
    return 0;
}

template <typename Step>
void ForEachBase(Step step) {
    // A step may set its own entry to null, as the release steps do; the loop reads each entry
    // afresh, so entries can be freed while walking.
    for (int i = 0; i < gModels.bases.count; ++i)
        if (gModels.bases.entries[i] != nullptr) step(BaseHandle(i));
}

template <typename Step>
void ForEachInstance(Step step) {
    for (int i = 0; i < gModels.instances.count; ++i)
        if (gModels.instances.entries[i] != nullptr) step(InstanceHandle(i));
}

}  // namespace

int InitModelSystem() {
    // A second call, or any call in software mode, leaves the state as it is and still returns 0.
    if (gModels.initialised || !IsHardwareMode()) return 0;
    gModels = ModelLayerState{};
    // -1 marks each built-in graph as never made, and ReloadModelTextures checks for that before
    // using one.
    for (int& graph : gModels.builtInGraphs)
        graph = -1;
    gModels.initialised = 1;
    return 0;
}

int TerminateModelSystem() {
    if (!gModels.initialised) return 0;
    ForEachInstance(ReleaseModelInstance);
    ForEachBase([](int handle) {
        // Each ReleaseModelBase call drops one reference, so a base with referenceCount 3 takes
        // three calls; the third frees it and sets its entry to null, which ends the loop.
        while (BaseOf(handle) != nullptr)
            ReleaseModelBase(handle);
    });
    // Only the arrays are freed here; their entries were freed above.
    FreeTable(gModels.instances);
    FreeTable(gModels.bases);
    for (PointerTable<void>& list : gModels.lists)
        FreeTable(list);
    gModels.initialised = 0;
    return 0;
}

int IsModelSystemInitialised() {
    return gModels.initialised;
}

int ReleaseAllModelDeviceBuffers() {
    // Only the device buffers go; the table entries and their handles stay live for the rebuild
    // after a reset.
    ForEachBase(ReleaseModelBaseBuffers);
    ForEachInstance(ReleaseInstanceVertexBuffers);
    return 0;
}

int RebuildAllModelVertexBuffers() {
    ForEachBase(BuildModelVertexBuffers);
    return 0;
}

int ReloadModelTextures() {
    // Quietly nothing for a graph that was never made.
    if (IsGraphHandleValid(gModels.builtInGraphs[2])) MakeGreyRampGraph(gModels.builtInGraphs[2]);
    ForEachBase(BuildMaterialTextures);
    ForEachInstance(BuildMaterialTextures);
    return 0;
}

int MakeGreyRampGraph(int graph) {
    if (!IsGraphHandleValid(graph)) return -1;
    BaseImage ramp{};
    if (CreateXrgb8BaseImage(256, 8, &ramp) != 0) return -1;
    // Each pixel (x, y) gets red, green and blue equal to x and alpha 255, so column 128 is mid
    // grey.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            PutBaseImagePixel(&ramp, x, y, x, x, x, 255);
    const int result = TransferImageRectToGraph(&ramp, nullptr, nullptr, 0, 0, graph);
    // The image is released whatever the transfer returned, and that result is what the function
    // returns.
    ReleaseBaseImage(&ramp);
    return result;
}

int ReleaseModelBase(int handle) {
    ModelBase* base = BaseOf(handle);
    if (base == nullptr) return -1;
    // With referenceCount 2 the call leaves 1 and returns 0 without touching the buffers.
    if (--base->referenceCount > 0) return 0;
    ReleaseModelBaseBuffers(handle);
    MemFree(base);
    // Setting the entry to null makes later calls with this handle return -1.
    gModels.bases.entries[handle & kBaseIndexMask] = nullptr;
    return 0;
}

int ReleaseModelInstance(int handle) {
    ModelInstance* instance = InstanceOf(handle);
    if (instance == nullptr) return -1;
    // These steps look the instance up by its handle, so all of them must run before the record is
    // freed and its entry set to null.
    ReleaseInstanceVertexBuffers(handle);
    ReleaseInstanceAttachment(handle);
    FreeInstanceFrameCache(handle);
    FreeInstanceMatrixBuffer(handle);
    MemFree(instance);
    gModels.instances.entries[handle & 0xFFFF] = nullptr;
    return 0;
}

int ReleaseModelBaseBuffers(int handle) {
    return OnBase(handle, [](ModelBase& base) {
        ReleaseObject(base.vertexBuffer);
        ReleaseObject(base.indexBuffer);
    });
}

int ReleaseInstanceVertexBuffers(int handle) {
    return OnInstance(handle, [](ModelInstance& i) { ReleaseObject(i.frameVertexBuffer); });
}

int ReleaseInstanceAttachment(int handle) {
    return OnInstance(handle, [](ModelInstance& i) { FreeBlock(i.attachment); });
}

int FreeInstanceFrameCache(int handle) {
    return OnInstance(handle, [](ModelInstance& i) { FreeBlock(i.frameCache); });
}

int FreeInstanceMatrixBuffer(int handle) {
    return OnInstance(handle, [](ModelInstance& i) { FreeBlock(i.matrixBuffer); });
}

// No model data is kept to build buffers or textures from: a live entry has nothing to make.
int CreateInstanceVertexBuffers(int handle) {
    return OnInstance(handle, [](ModelInstance&) {});
}

int BuildModelVertexBuffers(int handle) {
    return OnBase(handle, [](ModelBase&) {});
}

int BuildMaterialTextures(int handle) {
    // Takes a handle of either kind, because ReloadModelTextures runs it over both tables.
    return BaseOf(handle) != nullptr || InstanceOf(handle) != nullptr ? 0 : -1;
}
