/*
 * Keeps up to kSoftImageSlots records in a fixed slot table and hands out handles that pack the
 * kind in bits 27 and up, the low 11 bits of the record's check number in bits 16-26 and the slot
 * in bits 0-15. A handle is accepted only when its slot holds a record whose check number matches
 * in those 11 bits. `count` and `highWater` track occupancy, so the delete-all walk scans only up
 * to the highest used slot.
 */
#include "engine/images/soft_image.h"

#include "engine/core/memory.h"

namespace {

struct SoftImageTable {
    SoftImageRecord* slots[kSoftImageSlots];
    int count;
    int highWater;  // one past the highest slot in use
};

SoftImageTable softImages;

// For example, slot 5 with check 0x803 gives (11 << 27) | (0x003 << 16) | 5 = 0x58030005.
int MakeHandle(int slot, uint32_t check) {
    return (kSoftImageHandleKind << 27) | static_cast<int>((check & 0x7FF) << 16) | slot;
}

}  // namespace

int AddSoftImageRecord(SoftImageRecord* record) {
    // The scan is first-free, so the lowest freed slot is reused first.
    for (int slot = 0; slot < kSoftImageSlots; ++slot) {
        if (softImages.slots[slot]) continue;
        softImages.slots[slot] = record;
        ++softImages.count;
        if (slot >= softImages.highWater) softImages.highWater = slot + 1;
        return MakeHandle(slot, record->checkNumber);
    }
    return -1;
}

int DeleteSoftImageHandle(int handle) {
    if (handle < 0 || ((handle >> 27) & 0xF) != kSoftImageHandleKind) return -1;
    int slot = handle & 0xFFFF;
    if (slot >= kSoftImageSlots) return -1;
    SoftImageRecord* record = softImages.slots[slot];
    if (!record || (record->checkNumber & 0x7FF) != static_cast<uint32_t>((handle >> 16) & 0x7FF))
        return -1;
    ReleaseBaseImage(&record->image);
    --softImages.count;
    // highWater drops only when the top slot is freed. It then walks down past empty slots: with
    // slots 0 and 3 used, deleting 3 leaves highWater at 1.
    if (slot == softImages.highWater - 1) {
        int top = slot;
        while (top > 0 && !softImages.slots[top - 1])
            --top;
        softImages.highWater = softImages.count == 0 ? 0 : top;
    }
    MemFree(record);
    softImages.slots[slot] = nullptr;
    return 0;
}

int DeleteAllSoftImageHandles() {
    // The walk goes downward, so each deletion frees the current top and highWater shrinks as it
    // goes.
    for (int slot = softImages.highWater - 1; slot >= 0; --slot) {
        SoftImageRecord* record = softImages.slots[slot];
        if (record) DeleteSoftImageHandle(MakeHandle(slot, record->checkNumber));
    }
    return 0;
}

int TerminateSoftImageHandles() {
    return DeleteAllSoftImageHandles();
}
