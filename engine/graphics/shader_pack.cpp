#include "engine/graphics/shader_pack.h"

#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/files/archive.h"
#include "engine/files/kva_format.h"

namespace {

constexpr const char* kMemberName = "KvShaderPack.bin";
static_assert((kVertexShaderSlots + kPixelShaderSlots) * 2 == kShaderPackCodeStart);

// The decoded pack: its archive (attached to the decoded image), the decoded member and
// each slot's code inside it. Kept apart from the shader objects made from it, which die
// with every device while the pack lives until the graphics core ends.
struct ShaderPackState {
    ArchiveRecord archive;
    std::uint8_t* image = nullptr;   // the decoded outer block
    std::uint8_t* member = nullptr;  // the decoded member
    // Where each slot's code starts in the member, vertex slots first, 0 for an empty slot
    // (code never starts at 0: the size table comes first); its size is the table's. Empty
    // while no pack is loaded; its room is kept for the next load.
    std::vector<std::uint32_t> offsets;
};
ShaderPackState gPack;

std::uint8_t* AllocBlock(long long size) {
    return static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(size), __FILE__, __LINE__));
}

// An LZ block decoded whole into a new buffer, or null (malformed, or no memory).
std::uint8_t* DecodeBlock(const void* block, std::size_t available, long long* size) {
    *size = ArchiveLzDecodedSize(block, available);
    if (*size <= 0) return nullptr;
    std::uint8_t* out = AllocBlock(*size);
    if (!out) return nullptr;
    if (DecodeArchiveLz(block, available, out, static_cast<std::size_t>(*size)) != *size) {
        MemFree(out);
        return nullptr;
    }
    return out;
}

// The member's bytes decoded (or copied, when stored) into a new buffer, or null. The stored
// bytes must lie inside the image.
std::uint8_t* ReadMember(long long imageSize, long long* size) {
    const long long entry = FindArchiveEntry(&gPack.archive, kMemberName);
    ArchiveEntryView view;
    long long offset = 0;
    int decodedSize = 0;
    if (entry < 0 || !ArchiveEntryAt(&gPack.archive, static_cast<std::uint32_t>(entry), &view) ||
        FindArchiveFileLocation(&gPack.archive, kMemberName, &offset, &decodedSize) != 0) {
        return nullptr;
    }
    const bool compressed = view.compressedSize != kKvaStored;
    const long long stored = compressed ? view.compressedSize : view.size;
    if (offset < 0 || offset > imageSize || stored > imageSize - offset) return nullptr;
    const std::uint8_t* bytes = gPack.image + offset;
    if (!compressed) {
        *size = stored;
        std::uint8_t* out = AllocBlock(stored > 0 ? stored : 1);
        if (out) std::memcpy(out, bytes, static_cast<std::size_t>(stored));
        return out;
    }
    std::uint8_t* out = DecodeBlock(bytes, static_cast<std::size_t>(stored), size);
    if (out && *size != view.size) {
        MemFree(out);
        return nullptr;
    }
    return out;
}

// Every slot's code from the size table: a running position starts after the table and
// moves on by each non-zero size. False when the member is shorter than its table or than
// the code the table announces.
bool WalkSizeTable(long long memberSize) {
    if (memberSize < static_cast<long long>(kShaderPackCodeStart)) return false;
    // Every entry is written below: no fill first.
    gPack.offsets.resize(kVertexShaderSlots + kPixelShaderSlots);
    long long position = kShaderPackCodeStart;
    for (int index = 0; index < kVertexShaderSlots + kPixelShaderSlots; ++index) {
        const int size = KvaRead16(gPack.member + std::size_t(index) * 2);
        if (size > memberSize - position) return false;
        // A member is smaller than 2 GiB (the allocator's limit), so positions fit.
        gPack.offsets[index] = size == 0 ? 0 : static_cast<std::uint32_t>(position);
        position += size;
    }
    return true;
}

}  // namespace

int LoadShaderPackBlock(const void* block, std::size_t size) {
    if (IsShaderPackLoaded()) return 1;
    ResetArchiveRecord(&gPack.archive);
    long long imageSize = 0, memberSize = 0;
    gPack.image = block ? DecodeBlock(block, size, &imageSize) : nullptr;
    bool sound =
        gPack.image && AttachArchiveImage(&gPack.archive, gPack.image,
                                          static_cast<std::size_t>(imageSize), nullptr) == 0;
    if (sound) gPack.member = ReadMember(imageSize, &memberSize);
    sound = sound && gPack.member && WalkSizeTable(memberSize);
    if (!sound) {
        DiscardShaderPack();
        return 0;
    }
    return 1;
}

int LoadBuiltinShaderPack() {
    return LoadShaderPackBlock(kBuiltinShaderPackBlock, kBuiltinShaderPackBlockSize);
}

int IsShaderPackLoaded() {
    return gPack.offsets.empty() ? 0 : 1;
}

void DiscardShaderPack() {
    ReleaseArchive(&gPack.archive);
    MemFree(gPack.member);
    MemFree(gPack.image);
    gPack.member = nullptr;
    gPack.image = nullptr;
    gPack.offsets.clear();
}

const std::uint8_t* ShaderPackCode(int vertex, int slot, int* size) {
    const int slots = vertex ? kVertexShaderSlots : kPixelShaderSlots;
    const std::size_t index = std::size_t(slot) + (vertex ? 0 : kVertexShaderSlots);
    const std::uint32_t offset =
        slot >= 0 && slot < slots && index < gPack.offsets.size() ? gPack.offsets[index] : 0;
    if (size) *size = offset == 0 ? 0 : KvaRead16(gPack.member + index * 2);
    return offset == 0 ? nullptr : gPack.member + offset;
}
