#include "tools/kvapack/kva_writer.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "engine/files/archive.h"
#include "engine/files/kva_format.h"
#include "platform/win32/win32.h"

namespace {

struct Node {
    std::string name;  // CP932, as found
    bool isDirectory = false;
    FILETIME created{};
    FILETIME written{};
    std::vector<std::uint8_t> data;
    std::vector<Node> children;
};

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    data->resize(size);
    DWORD got = 0;
    bool ok = size == 0 || (ReadFile(file, data->data(), size, &got, nullptr) && got == size);
    CloseHandle(file);
    return ok;
}

bool ReadTree(const std::string& directory, Node* node, std::string* error) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return true;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        Node child;
        child.name = name;
        child.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        child.created = found.ftCreationTime;
        child.written = found.ftLastWriteTime;
        std::string path = directory + "\\" + name;
        bool ok =
            child.isDirectory ? ReadTree(path, &child, error) : ReadWholeFile(path, &child.data);
        if (!ok) {
            if (error->empty()) *error = "cannot read " + path;
            FindClose(find);
            return false;
        }
        node->children.push_back(std::move(child));
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(node->children.begin(), node->children.end(),
              [](const Node& a, const Node& b) { return a.name < b.name; });
    return true;
}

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

// Lays the tree out: member data, then the header block (names, entries, directories).
class ArchiveLayout {
public:
    ArchiveLayout(const PackOptions& options) : options_(options) {
        entrySize_ = static_cast<std::uint32_t>(KvaEntrySizeOf(options.version));
        charset_ = options.version >= 4 ? CharsetShiftJis : CharsetNone;
    }

    std::string Build(const Node& root, std::vector<std::uint8_t>* archive) {
        // Directories breadth first, the root first; each one's entries lie together.
        std::deque<const Node*> queue{&root};
        std::vector<const Node*> directories;
        while (!queue.empty()) {
            const Node* d = queue.front();
            queue.pop_front();
            directories.push_back(d);
            for (const Node& child : d->children) {
                if (child.isDirectory) queue.push_back(&child);
            }
        }
        std::vector<std::uint32_t> firstEntry, parentOf(directories.size(), kKvaNoParent);
        std::uint32_t entries = 0;
        for (const Node* d : directories) {
            firstEntry.push_back(entries * entrySize_);
            entries += static_cast<std::uint32_t>(d->children.size());
        }
        std::vector<std::uint8_t> names, table, data;
        std::size_t nextDirectory = 1;
        for (std::size_t di = 0; di < directories.size(); ++di) {
            for (const Node& child : directories[di]->children) {
                std::uint32_t nameOffset = static_cast<std::uint32_t>(names.size());
                if (!AppendName(child.name, &names)) return "name too long: " + child.name;
                std::uint32_t dataOffset = 0, size = 0, compressed = kKvaStored;
                if (child.isDirectory) {
                    parentOf[nextDirectory] =
                        static_cast<std::uint32_t>(di) * kKvaDirectoryRecordSize;
                    dataOffset =
                        static_cast<std::uint32_t>(nextDirectory++) * kKvaDirectoryRecordSize;
                } else {
                    dataOffset = static_cast<std::uint32_t>(data.size());
                    size = static_cast<std::uint32_t>(child.data.size());
                    compressed = AppendData(child.data, &data);
                }
                Put32(&table, nameOffset);
                Put32(&table, child.isDirectory ? kKvaDirectoryAttribute : 0x20);
                PutTime(&table, child.created);
                PutTime(&table, child.written);
                PutTime(&table, child.written);
                Put32(&table, dataOffset);
                Put32(&table, size);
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
        std::uint32_t headerSize = static_cast<std::uint32_t>(KvaHeaderSizeOf(options_.version));
        std::uint32_t blockOffset = headerSize + static_cast<std::uint32_t>(data.size());
        std::vector<std::uint8_t>& out = *archive;
        out.clear();
        Put16(&out, kKvaMagic);
        Put16(&out, static_cast<std::uint16_t>(options_.version));
        Put32(&out, static_cast<std::uint32_t>(names.size() + table.size() + dirs.size()));
        Put32(&out, headerSize);
        Put32(&out, blockOffset);
        Put32(&out, static_cast<std::uint32_t>(names.size()));
        Put32(&out, static_cast<std::uint32_t>(names.size() + table.size()));
        if (options_.version >= 4) Put32(&out, 932);
        for (const auto* part : {&data, &names, &table, &dirs})
            out.insert(out.end(), part->begin(), part->end());
        std::uint8_t key[kKvaKeySize];
        DeriveArchiveKey(options_.keyString.empty() ? nullptr : options_.keyString.c_str(), key);
        ApplyArchiveKey(out.data(), out.size(), 0, key);
        return "";
    }

private:
    bool AppendName(const std::string& name, std::vector<std::uint8_t>* names) const {
        ArchiveNameKey key;
        if (!MakeArchiveNameKey(name.data(), name.size(), charset_, &key)) return false;
        Put16(names, key.units);
        Put16(names, key.sum);
        names->insert(names->end(), key.upper, key.upper + std::size_t{key.units} * 4);
        names->insert(names->end(), name.begin(), name.end());
        names->push_back(0);
        while (names->size() % 4)
            names->push_back(0);
        return true;
    }

    // The member's stored bytes; returns the compressed size, or kKvaStored.
    std::uint32_t AppendData(const std::vector<std::uint8_t>& bytes,
                             std::vector<std::uint8_t>* data) const {
        if (options_.compress && options_.version >= 2 && !bytes.empty()) {
            std::vector<std::uint8_t> lz = EncodeArchiveLz(bytes);
            if (lz.size() < bytes.size()) {
                data->insert(data->end(), lz.begin(), lz.end());
                return static_cast<std::uint32_t>(lz.size());
            }
        }
        data->insert(data->end(), bytes.begin(), bytes.end());
        return kKvaStored;
    }

    PackOptions options_;
    std::uint32_t entrySize_;
    CharsetIndex charset_;
};

void ListDirectory(ArchiveRecord* record, std::uint32_t directory, const std::string& prefix,
                   std::vector<std::string>* lines, int depth) {
    if (depth > 64) return;
    ForEachArchiveEntry(record, directory, [&](const ArchiveEntryView& view) {
        std::string path = prefix + view.name;
        if (view.isDirectory) {
            lines->push_back(path + "\\");
            ListDirectory(record, view.directory, path + "\\", lines, depth + 1);
        } else {
            std::string line = path + " " + std::to_string(view.size);
            if (view.compressedSize != kKvaStored)
                line += " lz " + std::to_string(view.compressedSize);
            lines->push_back(line);
        }
        return true;
    });
}

}  // namespace

std::string PackDirectory(const std::string& directory, const std::string& archive,
                          const PackOptions& options) {
    if (options.version != 1 && options.version != 2 && options.version != 4) {
        return "version must be 1, 2 or 4";
    }
    Node root;
    root.isDirectory = true;
    std::string error;
    if (!ReadTree(directory, &root, &error)) return error;
    std::vector<std::uint8_t> bytes;
    error = ArchiveLayout(options).Build(root, &bytes);
    if (!error.empty()) return error;
    HANDLE file = CreateFileA(archive.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "cannot create " + archive;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    return ok ? "" : "cannot write " + archive;
}

std::string ListArchive(const std::string& archive, const std::string& keyString,
                        std::vector<std::string>* lines) {
    std::vector<std::uint8_t> image;
    if (!ReadWholeFile(archive, &image)) return "cannot read " + archive;
    ArchiveRecord record;
    ResetArchiveRecord(&record);
    if (AttachArchiveImage(&record, image.data(), image.size(),
                           keyString.empty() ? nullptr : keyString.c_str()) != 0) {
        return "not an archive: " + archive;
    }
    ListDirectory(&record, 0, "", lines, 0);
    ReleaseArchive(&record);
    return "";
}
