/*
 * Lays a PackNode tree out as one keyed archive image. ArchiveLayout::Build orders the directories
 * breadth first and appends each file's bytes, stored or LZ, after a gap the size of the header.
 * It builds the names, entry table and directory records in separate buffers, then writes the
 * header into the gap and appends those three blocks. Every byte is keyed for the image offset it
 * lands at, once, as it is copied. Progress counters live in the object, so LayOutArchive makes a
 * fresh layout for each call.
 */
#include "tools/kvapack/kva_layout.h"

#include <deque>

#include "engine/files/kva_format.h"
#include "engine/fonts/double_byte.h"
#include "tools/kvapack/large_pages.h"

namespace {

// Little-endian: 0x1234 goes out as 34 12. Put32 and PutTime use the same order, and PutTime
// writes the low word first.
void Put16(std::vector<std::uint8_t>* out, std::uint16_t v) {
    out->push_back(static_cast<std::uint8_t>(v));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutTime(std::vector<std::uint8_t>* out, const FILETIME& t) {
    Put32(out, t.dwLowDateTime);
    Put32(out, t.dwHighDateTime);
}

// Lays the tree out: member data, then the header block (names, entries, directories), the
// header in front. Members go into the archive image keyed as they are copied, so that their
// bytes are copied once.
class ArchiveLayout {
public:
    ArchiveLayout(const PackOptions& options) : options_(options) {
        entrySize_ = static_cast<std::uint32_t>(KvaEntrySizeOf(options.version));
        charset_ = options.version >= 4 ? CharsetShiftJis : CharsetNone;
        // An empty key string passes no string at all to DeriveArchiveKey.
        DeriveArchiveKey(options_.keyString.empty() ? nullptr : options_.keyString.c_str(), key_);
    }

    std::string Build(const PackNode& root, std::vector<std::uint8_t>* archive) {
        // Directories breadth first, the root first; each one's entries lie together.
        std::deque<const PackNode*> queue{&root};
        std::vector<const PackNode*> directories;
        while (!queue.empty()) {
            const PackNode* d = queue.front();
            queue.pop_front();
            // A directory's index in this list is its record number. The entry loop below hands
            // out the same numbers through nextDirectory, because it meets subdirectories in the
            // same order as this queue.
            directories.push_back(d);
            for (const PackNode& child : d->children) {
                if (child.isDirectory) queue.push_back(&child);
            }
        }
        for (const PackNode* d : directories) {
            for (const PackNode& child : d->children)
                total_ += child.data.size();
        }
        std::vector<std::uint32_t> firstEntry, parentOf(directories.size(), kKvaNoParent);
        std::uint32_t entries = 0;
        for (const PackNode* d : directories) {
            // This is the byte offset of the directory's first entry in the table. With 44-byte
            // entries, a root of 3 children puts the next directory's entries at 132.
            firstEntry.push_back(entries * entrySize_);
            entries += static_cast<std::uint32_t>(d->children.size());
        }
        const std::size_t headerSize = KvaHeaderSizeOf(options_.version);
        std::vector<std::uint8_t>& out = *archive;
        out.clear();
        // Room for every member stored, and for the escapes of an LZ block that turns out
        // larger than its member and is dropped.
        ReserveLarge(&out, headerSize + total_ + total_ / 64 + 4096);
        out.resize(headerSize);
        std::vector<std::uint8_t> names, table;
        // Record 0 is the root, so subdirectories are numbered from 1.
        std::size_t nextDirectory = 1;
        for (std::size_t di = 0; di < directories.size(); ++di) {
            for (const PackNode& child : directories[di]->children) {
                std::uint32_t nameOffset = static_cast<std::uint32_t>(names.size());
                if (!AppendName(child.name, &names)) {
                    return "name too long: " + WindowsNameToHost(child.name.c_str());
                }
                std::uint32_t dataOffset = 0, size = 0, compressed = kKvaStored;
                if (child.isDirectory) {
                    // The subdirectory's record points at its parent's record offset, and its
                    // entry's data offset is its own record offset, with size 0.
                    parentOf[nextDirectory] =
                        static_cast<std::uint32_t>(di) * kKvaDirectoryRecordSize;
                    dataOffset =
                        static_cast<std::uint32_t>(nextDirectory++) * kKvaDirectoryRecordSize;
                } else {
                    // File offsets count from the end of the header, not from the start of the
                    // image.
                    dataOffset = static_cast<std::uint32_t>(out.size() - headerSize);
                    size = static_cast<std::uint32_t>(child.data.size());
                    compressed = AppendData(child.data, &out);
                }
                Put32(&table, nameOffset);
                Put32(&table, child.isDirectory ? kKvaDirectoryAttribute : 0x20);
                PutTime(&table, child.created);
                PutTime(&table, child.written);
                // The third time field also gets the write time.
                PutTime(&table, child.written);
                Put32(&table, dataOffset);
                Put32(&table, size);
                // Only the larger entry size carries the compressed-size field.
                if (entrySize_ >= 44) Put32(&table, compressed);
            }
        }
        std::vector<std::uint8_t> dirs;
        for (std::size_t di = 0; di < directories.size(); ++di) {
            Put32(&dirs, di == 0 ? kKvaNoParent : 0);
            Put32(&dirs, parentOf[di]);
            Put32(&dirs, static_cast<std::uint32_t>(directories[di]->children.size()));
            Put32(&dirs, firstEntry[di]);
        }
        // Every offset and size of the format is 32 bits.
        if (std::uint64_t{out.size()} + names.size() + table.size() + dirs.size() > 0xFFFFFFFFu) {
            return "the archive would be 4 GiB or more; the format holds less";
        }
        // The fields are the size of names, table and directories together, the header size, the
        // offset of that block in the image, and the table's and directories' offsets within the
        // block.
        std::vector<std::uint8_t> header;
        Put16(&header, kKvaMagic);
        Put16(&header, static_cast<std::uint16_t>(options_.version));
        Put32(&header, static_cast<std::uint32_t>(names.size() + table.size() + dirs.size()));
        Put32(&header, static_cast<std::uint32_t>(headerSize));
        Put32(&header, static_cast<std::uint32_t>(out.size()));
        Put32(&header, static_cast<std::uint32_t>(names.size()));
        Put32(&header, static_cast<std::uint32_t>(names.size() + table.size()));
        if (options_.version >= 4) Put32(&header, 932);
        // The header is keyed into the gap at offset 0 that was left before any data went in.
        CopyWithArchiveKey(out.data(), header.data(), header.size(), 0, key_);
        // Names, table and directories follow the data in this order, matching the offsets the
        // header gives.
        for (const auto* part : {&names, &table, &dirs})
            AppendKeyed(part->data(), part->size(), &out);
        return "";
    }

private:
    bool AppendName(const std::string& name, std::vector<std::uint8_t>* names) const {
        ArchiveNameKey key;
        // A name that MakeArchiveNameKey rejects fails here, and Build turns that into an error.
        if (!MakeArchiveNameKey(name.data(), name.size(), charset_, &key)) return false;
        Put16(names, key.units);
        Put16(names, key.sum);
        // The record is units, sum, units*4 key bytes, the name, a zero, then zeros to a multiple
        // of 4. A 5-byte name with 2 units takes 4+8+6 = 18 bytes, padded to 20.
        names->insert(names->end(), key.upper, key.upper + std::size_t{key.units} * 4);
        names->insert(names->end(), name.begin(), name.end());
        names->push_back(0);
        while (names->size() % 4)
            names->push_back(0);
        return true;
    }

    // Copies bytes to the end of the image, keyed for where they land.
    void AppendKeyed(const std::uint8_t* bytes, std::size_t length,
                     std::vector<std::uint8_t>* out) const {
        const std::size_t at = out->size();
        out->resize(at + length);
        // The key depends on the image offset `at`, so bytes must be keyed where they finally sit.
        CopyWithArchiveKey(out->data() + at, bytes, length, at, key_);
    }

    // The member's stored bytes, keyed, at the end of the image; returns the compressed size,
    // or kKvaStored.
    std::uint32_t AppendData(const std::vector<std::uint8_t>& bytes,
                             std::vector<std::uint8_t>* out) {
        const std::size_t at = out->size();
        std::uint32_t compressed = kKvaStored;
        // Version 1 archives and empty members are always stored.
        if (options_.compress && options_.version >= 2 && !bytes.empty()) {
            AppendArchiveLz(bytes, out, [&](std::size_t done) {
                // LZ progress is counted on top of the member bytes already done.
                if (options_.progress) options_.progress(done_ + done, total_);
            });
            // The LZ block is kept only when strictly smaller. A 1000-byte member whose block also
            // comes to 1000 bytes is cut off again and stored. A kept block is written unkeyed and
            // keyed in place.
            if (out->size() - at < bytes.size()) {
                compressed = static_cast<std::uint32_t>(out->size() - at);
                ApplyArchiveKey(out->data() + at, compressed, at, key_);
            } else {
                out->resize(at);
            }
        }
        if (compressed == kKvaStored) AppendKeyed(bytes.data(), bytes.size(), out);
        // Stored and compressed members both count their input size, so done_ reaches total_ after
        // the last member.
        done_ += bytes.size();
        if (options_.progress) options_.progress(done_, total_);
        return compressed;
    }

    std::uint64_t done_ = 0, total_ = 0;  // member bytes packed so far, of all members

    PackOptions options_;
    std::uint8_t key_[kKvaKeySize];
    std::uint32_t entrySize_;
    CharsetIndex charset_;
};

}  // namespace

std::string LayOutArchive(const PackNode& root, const PackOptions& options,
                          std::vector<std::uint8_t>* archive) {
    return ArchiveLayout(options).Build(root, archive);
}
