// The soft-image handle table (handle kind 11). The engine only deletes soft images.
#pragma once

#include <cstdint>

#include "engine/images/base_image.h"

struct SoftImageRecord {
    BaseImage image;
    uint32_t checkNumber;
};

constexpr int kSoftImageHandleKind = 11;
constexpr int kSoftImageSlots = 8192;

int DeleteSoftImageHandle(int handle);
int DeleteAllSoftImageHandles();
int TerminateSoftImageHandles();

// Places a record (from MemAlloc, now owned by the table) in the first free slot and returns
// its handle, or -1 when the table is full.
int AddSoftImageRecord(SoftImageRecord* record);
