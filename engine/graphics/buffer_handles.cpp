/*
 * Keeps vertex buffers, index buffers and shaders behind integer handles, each kind in its own
 * fixed-size HandleTable. A handle packs the table kind, a rotating check number and the slot, so
 * a handle to a deleted slot stops resolving once a newer record takes that slot. Buffer records
 * hold a zeroed system-memory copy of their elements, and each write goes to that copy and, when
 * one exists, to the Direct3D buffer. ReleaseBufferAndShaderObjects drops only the Direct3D
 * objects, and RecreateBufferAndShaderObjects remakes them and refills the buffers from the
 * copies, so the pair can bracket a device reset while every handle stays valid.
 */
#include "engine/graphics/buffer_handles.h"

#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/shaders.h"

namespace {

// Check numbers run from 1 to kCheckNumbers - 1 (2047), the largest value that fits the 11 bits
// SlotOf compares.
constexpr int kCheckNumbers = 2048;
constexpr DWORD kSpriteVertexFvf = 0x2D2;
constexpr DWORD kModelVertexFvf = 0x142;

// One table of handle records: slots, the live count, the high-water mark (one past the
// highest slot in use) and the check number the next handle takes.
template <class Record, int Slots, int Kind>
struct HandleTable {
    Record* records[Slots] = {};
    int count = 0;
    int highWater = 0;
    int nextCheck = 1;

    // The record's handle, or -1 when the table is full.
    int Add(Record* record) {
        // Reuses the lowest empty slot below the mark, or takes the slot at highWater when none is
        // empty. For example, with slots 0 and 2 in use and a mark of 3, the new record gets slot
        // 1.
        int slot = 0;
        while (slot < highWater && records[slot])
            ++slot;
        if (slot >= Slots) return -1;
        record->checkNumber = nextCheck;
        // Cycles 1, 2, ..., 2047 and then back to 1, because 2047 % 2047 + 1 = 1. The counter is
        // shared by the whole table, so a slot reused soon after a deletion gets a different
        // number from its old handle.
        nextCheck = nextCheck % (kCheckNumbers - 1) + 1;
        records[slot] = record;
        ++count;
        if (slot >= highWater) highWater = slot + 1;
        // Example: kind 1, check number 5 and slot 3 give (1 << 27) | (5 << 16) | 3 = 0x08050003.
        return (Kind << 27) | (record->checkNumber << 16) | slot;
    }
    int SlotOf(int handle) const {
        if (handle < 0 || ((handle >> 27) & 0xF) != Kind) return -1;
        const int slot = handle & 0xFFFF;
        if (slot >= Slots || !records[slot]) return -1;
        // The check number must match the live record's, so an old handle fails once its slot
        // holds a newer record.
        return records[slot]->checkNumber == ((handle >> 16) & 0x7FF) ? slot : -1;
    }
    Record* Find(int handle) const {
        const int slot = SlotOf(handle);
        return slot < 0 ? nullptr : records[slot];
    }
    // Empties the slot; the mark drops past empty slots when it was the highest.
    void Remove(int slot) {
        records[slot] = nullptr;
        --count;
        // Example: slots 0 and 3 in use with a mark of 4; removing slot 3 drops the mark to 1,
        // because slots 2 and 1 are empty.
        while (highWater > 0 && !records[highWater - 1])
            --highWater;
    }
};

// The three handle tables. Kept outside the device record: handles outlive a device loss.
struct BufferHandleState {
    HandleTable<BufferRecord, kBufferHandleSlots, kVertexBufferHandleKind> vertex;
    HandleTable<BufferRecord, kBufferHandleSlots, kIndexBufferHandleKind> index;
    HandleTable<ShaderRecord, kShaderHandleSlots, kShaderHandleKind> shaders;
};
BufferHandleState gHandles;

IDirect3DDevice9* Device() {
    return GraphicsDevice.device;
}

// Buffers are made only on a device made with mixed vertex processing.
bool MakesBuffers() {
    return Device() && GraphicsDevice.shaderModel2Device;
}

void ReleaseShaderObject(ShaderRecord* record) {
    ReleaseObject(record->vertexShader);
    ReleaseObject(record->pixelShader);
}

// A record with everything it holds.
void FreeRecord(BufferRecord* record) {
    ReleaseObject(record->vertexBuffer);
    ReleaseObject(record->indexBuffer);
    MemFree(record->data);
    MemFree(record);
}
void FreeRecord(ShaderRecord* record) {
    ReleaseShaderObject(record);
    MemFree(record);
}

// Releases any previous object first. Without a device it returns 0 and leaves the record without
// an object, which RecreateBufferAndShaderObjects can make later.
int MakeShaderObject(ShaderRecord* record) {
    ReleaseShaderObject(record);
    if (!Device()) return 0;
    const HRESULT made = record->vertex
                             ? Device()->CreateVertexShader(record->code, &record->vertexShader)
                             : Device()->CreatePixelShader(record->code, &record->pixelShader);
    return made < 0 ? -1 : 0;
}

template <class Table>
int NewBufferHandle(Table& table, int type, int elementSize, int elementCount,
                    int (*recreate)(BufferRecord*)) {
    // Only types 0 and 1 are accepted. The byte total is taken in 64 bits and capped at 64 MiB, so
    // the int product in BytesOf stays in range.
    if ((type != 0 && type != 1) || elementSize <= 0 || elementCount <= 0 ||
        static_cast<long long>(elementSize) * elementCount > (64LL << 20)) {
        return -1;
    }
    auto* record =
        static_cast<BufferRecord*>(MemAllocZero(sizeof(BufferRecord), __FILE__, __LINE__));
    if (!record) return -1;
    record->type = type;
    record->elementSize = elementSize;
    record->elementCount = elementCount;
    record->data = static_cast<unsigned char*>(
        MemAllocZero(static_cast<std::size_t>(elementSize) * elementCount, __FILE__, __LINE__));
    // Skips Add when the copy could not be allocated, so the failure path below frees the record
    // without touching the table.
    const int handle = record->data ? table.Add(record) : -1;
    // recreate returns 0 when the device does not make buffers, so a handle can exist with only
    // its system-memory copy.
    if (handle < 0 || recreate(record) != 0) {
        // Undoes the Add, so a failed creation leaves the count and the mark as they were.
        if (handle >= 0) table.Remove(table.SlotOf(handle));
        FreeRecord(record);
        return -1;
    }
    return handle;
}

template <class Table>
int DeleteHandle(Table& table, int handle) {
    const int slot = table.SlotOf(handle);
    if (slot < 0) return -1;
    FreeRecord(table.records[slot]);
    table.Remove(slot);
    return 0;
}

template <class Table>
int DeleteAllHandles(Table& table) {
    if (!ScreenMode.initialised) return 0;
    // Walks down from the top, so each Remove can lower the mark past the slot just emptied
    // without skipping any records still to be visited.
    for (int slot = table.highWater - 1; slot >= 0; --slot) {
        if (!table.records[slot]) continue;
        FreeRecord(table.records[slot]);
        table.Remove(slot);
    }
    return 0;
}

// Copies the elements into the system-memory copy and, through a lock, into the Direct3D
// buffer when there is one.
template <class Buffer>
int SetBufferData(BufferRecord* record, Buffer* buffer, int first, const void* data, int count,
                  const char* lockFailure) {
    // The sum is taken in 64 bits, so first + count cannot overflow before it is compared with the
    // element count. A null data pointer is allowed only when count is 0.
    if (!record || first < 0 || count < 0 || (count > 0 && !data) ||
        static_cast<long long>(first) + count > record->elementCount) {
        return -1;
    }
    // Example: elementSize 24, first 2 and count 3 give an offset of 48 and 72 bytes.
    const std::size_t offset = std::size_t(first) * record->elementSize;
    const std::size_t bytes = std::size_t(count) * record->elementSize;
    if (bytes == 0) return 0;
    if (buffer) {
        void* locked = nullptr;
        // A failed lock logs and returns before the system-memory copy is written, so the two
        // copies stay equal.
        if (buffer->Lock(static_cast<UINT>(offset), static_cast<UINT>(bytes), &locked, 0) < 0) {
            LogWrite(lockFailure);
            return -1;
        }
        std::memcpy(locked, data, bytes);
        buffer->Unlock();
    }
    // The copy is written even when there is no Direct3D buffer, because the recreate functions
    // refill buffers from it.
    std::memcpy(record->data + offset, data, bytes);
    return 0;
}

UINT BytesOf(const BufferRecord* record) {
    return static_cast<UINT>(record->elementCount * record->elementSize);
}

// Writes the whole system-memory copy into a freshly made buffer: 0, or -1 (and the log
// line) when none was made.
template <class Buffer>
int FillRemade(Buffer* buffer, const BufferRecord* record, const char* failure) {
    if (!buffer) {
        LogWrite(failure);
        return -1;
    }
    void* locked = nullptr;
    // Locking with offset 0 and size 0 maps the whole buffer.
    if (buffer->Lock(0, 0, &locked, 0) < 0) return 0;
    std::memcpy(locked, record->data, BytesOf(record));
    buffer->Unlock();
    return 0;
}

}  // namespace

int CreateVertexBufferHandle(int type, int elementSize, int elementCount) {
    return NewBufferHandle(gHandles.vertex, type, elementSize, elementCount, &RecreateVertexBuffer);
}

int CreateIndexBufferHandle(int type, int elementSize, int elementCount) {
    return NewBufferHandle(gHandles.index, type, elementSize, elementCount, &RecreateIndexBuffer);
}

// Only the code pointer is stored. MakeShaderObject reads it again on every recreation, so that
// code must stay valid for as long as the handle lives.
int CreateShaderHandle(int vertex, const DWORD* code, int codeSize) {
    if (!IsShaderCodeWhole(code, codeSize)) return -1;
    auto* record =
        static_cast<ShaderRecord*>(MemAllocZero(sizeof(ShaderRecord), __FILE__, __LINE__));
    if (!record) return -1;
    record->vertex = vertex ? 1 : 0;
    record->code = code;
    const int handle = gHandles.shaders.Add(record);
    if (handle < 0 || MakeShaderObject(record) != 0) {
        if (handle >= 0) gHandles.shaders.Remove(gHandles.shaders.SlotOf(handle));
        FreeRecord(record);
        return -1;
    }
    return handle;
}

int DeleteVertexBuffer(int handle) {
    return DeleteHandle(gHandles.vertex, handle);
}

int DeleteIndexBuffer(int handle) {
    return DeleteHandle(gHandles.index, handle);
}

int DeleteShaderHandle(int handle) {
    return DeleteHandle(gHandles.shaders, handle);
}

int DeleteAllVertexBuffers() {
    return DeleteAllHandles(gHandles.vertex);
}

int DeleteAllIndexBuffers() {
    return DeleteAllHandles(gHandles.index);
}

int DeleteAllShaderHandles() {
    return DeleteAllHandles(gHandles.shaders);
}

// An unknown or old handle gives a null record, which SetBufferData rejects with -1.
int SetVertexBufferData(int first, const void* data, int count, int handle) {
    BufferRecord* record = gHandles.vertex.Find(handle);
    return SetBufferData(record, record ? record->vertexBuffer : nullptr, first, data, count,
                         "頂点バッファのロックに失敗しました\n");
}

int SetIndexBufferData(int first, const void* data, int count, int handle) {
    BufferRecord* record = gHandles.index.Find(handle);
    return SetBufferData(record, record ? record->indexBuffer : nullptr, first, data, count,
                         "インデックスバッファのロックに失敗しました\n");
}

IDirect3DVertexBuffer9* CreateRawVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (!Device() || Device()->CreateVertexBuffer(length, usage, fvf, pool, &buffer, nullptr) < 0) {
        return nullptr;
    }
    return buffer;
}

IDirect3DIndexBuffer9* CreateRawIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool) {
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (!Device() ||
        Device()->CreateIndexBuffer(length, usage, format, pool, &buffer, nullptr) < 0) {
        return nullptr;
    }
    return buffer;
}

int RecreateVertexBuffer(BufferRecord* record) {
    // Drops any previous buffer first, so calling this again replaces the buffer instead of
    // holding two.
    ReleaseObject(record->vertexBuffer);
    if (!MakesBuffers()) return 0;
    // Type 0 uses the sprite vertex format and type 1 the model format. Index buffers choose
    // 16-bit indices for type 0 and 32-bit indices for type 1.
    record->vertexBuffer = CreateRawVertexBuffer(
        BytesOf(record), D3DUSAGE_WRITEONLY, record->type == 0 ? kSpriteVertexFvf : kModelVertexFvf,
        D3DPOOL_DEFAULT);
    return FillRemade(record->vertexBuffer, record, "頂点バッファの作成に失敗しました\n");
}

int RecreateIndexBuffer(BufferRecord* record) {
    ReleaseObject(record->indexBuffer);
    if (!MakesBuffers()) return 0;
    record->indexBuffer =
        CreateRawIndexBuffer(BytesOf(record), D3DUSAGE_WRITEONLY,
                             record->type == 0 ? D3DFMT_INDEX16 : D3DFMT_INDEX32, D3DPOOL_DEFAULT);
    return FillRemade(record->indexBuffer, record, "インデックスバッファの作成に失敗しました\n");
}

// Releases the Direct3D objects but keeps the records, their copies and their handles. Only slots
// below each table's mark are scanned.
void ReleaseBufferAndShaderObjects() {
    for (int slot = 0; slot < gHandles.vertex.highWater; ++slot)
        if (BufferRecord* r = gHandles.vertex.records[slot]) ReleaseObject(r->vertexBuffer);
    for (int slot = 0; slot < gHandles.index.highWater; ++slot)
        if (BufferRecord* r = gHandles.index.records[slot]) ReleaseObject(r->indexBuffer);
    for (int slot = 0; slot < gHandles.shaders.highWater; ++slot)
        if (ShaderRecord* r = gHandles.shaders.records[slot]) ReleaseShaderObject(r);
}

// Return values are ignored, so a buffer that fails to be remade stays null after its log line,
// while its handle and copy remain.
void RecreateBufferAndShaderObjects() {
    for (int slot = 0; slot < gHandles.vertex.highWater; ++slot)
        if (BufferRecord* r = gHandles.vertex.records[slot]) RecreateVertexBuffer(r);
    for (int slot = 0; slot < gHandles.index.highWater; ++slot)
        if (BufferRecord* r = gHandles.index.records[slot]) RecreateIndexBuffer(r);
    for (int slot = 0; slot < gHandles.shaders.highWater; ++slot)
        if (ShaderRecord* r = gHandles.shaders.records[slot]) MakeShaderObject(r);
}

BufferRecord* VertexBufferRecord(int handle) {
    return gHandles.vertex.Find(handle);
}
BufferRecord* IndexBufferRecord(int handle) {
    return gHandles.index.Find(handle);
}
ShaderRecord* ShaderHandleRecord(int handle) {
    return gHandles.shaders.Find(handle);
}
// The count covers live records only; the mark can be higher when lower slots are empty, and the
// loops here use the mark as their bound.
int VertexBufferCount() {
    return gHandles.vertex.count;
}
int VertexBufferHighWaterMark() {
    return gHandles.vertex.highWater;
}
int IndexBufferCount() {
    return gHandles.index.count;
}
int IndexBufferHighWaterMark() {
    return gHandles.index.highWater;
}
int ShaderHandleCount() {
    return gHandles.shaders.count;
}
int ShaderHandleHighWaterMark() {
    return gHandles.shaders.highWater;
}
