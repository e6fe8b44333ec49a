// Arbitrary bytes as an archive image in memory: attached (as they are, then keyed from
// plain bytes), every member found by walking the tree opened, read whole and sought, a few
// odd paths looked up; then released, which must give the caller's bytes back unchanged.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/archive.h"

namespace {

constexpr int kMaxDepth = 8;
constexpr int kMaxMembers = 256;

void ReadMember(ArchiveRecord* record, const std::string& path) {
    ArchiveMemberStream stream;
    if (OpenArchiveMember(&stream, record, path.c_str(), 0) != 0) return;
    char buffer[97];
    while (ReadArchiveMember(&stream, buffer, sizeof buffer) > 0) {
    }
    SeekArchiveMember(&stream, -7, 2);
    ReadArchiveMember(&stream, buffer, sizeof buffer);
    SeekArchiveMember(&stream, 1 << 30, 1);
    if (ArchiveMemberEof(&stream) != 0) __builtin_trap();
    CloseArchiveMember(&stream);
}

void Walk(ArchiveRecord* record, std::uint32_t directory, const std::string& prefix, int depth,
          int* members) {
    if (depth > kMaxDepth) return;
    ForEachArchiveEntry(record, directory, [&](const ArchiveEntryView& view) {
        if (++*members > kMaxMembers) return false;
        std::string path = prefix + view.name;
        if (view.isDirectory) {
            Walk(record, view.directory, path + "\\", depth + 1, members);
        } else {
            ReadMember(record, path);
        }
        return true;
    });
}

void Exercise(std::vector<std::uint8_t> image) {
    const std::vector<std::uint8_t> original = image;
    ArchiveRecord record;
    ResetArchiveRecord(&record);
    if (AttachArchiveImage(&record, image.data(), image.size(), nullptr) != 0) {
        if (image != original) __builtin_trap();
        return;
    }
    int members = 0;
    Walk(&record, 0, "", 0, &members);
    for (const char* path : {"A\\B", "..\\x", "\\\\", "a\\..\\..\\b", "\\A\\.\\B\\", ""}) {
        FindArchiveEntry(&record, path);
        ResolveArchiveDirectory(&record, path);
        ReadMember(&record, path);
    }
    ReleaseArchive(&record);
    if (image != original) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    Exercise(bytes);
    // The same bytes taken as a plain archive: keyed first, so mutations reach past the magic.
    std::uint8_t key[kKvaKeySize];
    DeriveArchiveKey(nullptr, key);
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key);
    Exercise(bytes);
    return 0;
}
