#include "tools/kvapack/kva_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>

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

// Where a tree is read from and how its names are shown: messages carry the folder as the
// user typed it and the names below it in the host's characters.
struct TreeWalk {
    std::string hostRoot;  // as typed
    std::vector<std::pair<dev_t, ino_t>>
        openDirectories;  // the folders being read, outermost first
    std::string error;

    // A path below the root ("" for the root), CP932 with "\" separators, for a message.
    std::string Show(const std::string& relative) const {
        if (relative.empty()) return hostRoot;
        std::string shown = WindowsNameToHost(relative.c_str());
        for (char& c : shown)
            if (c == '\\') c = '/';
        return hostRoot + "/" + shown;
    }
    bool Fail(const std::string& message) {
        if (error.empty()) error = message;
        return false;
    }
};

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    bool ok = high == 0 && size != INVALID_FILE_SIZE;
    if (ok) {
        data->resize(size);
        DWORD got = 0;
        ok = size == 0 || (ReadFile(file, data->data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(file);
    return ok;
}

// The folder's identity on the host, to notice a link that leads back into a folder
// being read.
bool FolderIdentity(const std::string& windowsPath, std::pair<dev_t, ino_t>* id) {
    std::string host;
    struct stat info;
    if (!WindowsPathToHost(windowsPath.c_str(), &host) || ::stat(host.c_str(), &info) != 0) {
        return false;
    }
    *id = {info.st_dev, info.st_ino};
    return true;
}

// The name as the archive compares it: ASCII letters upper-cased, pairs left alone.
std::string ArchiveComparisonName(const std::string& name, CharsetIndex charset) {
    ArchiveNameKey key;
    if (!MakeArchiveNameKey(name.data(), name.size(), charset, &key)) return name;
    return std::string(reinterpret_cast<const char*>(key.upper), name.size());
}

// Every name of one folder must be one the game can ask for: CP932 can hold it, and no
// other name of the folder differs from it only in case (the archive finds names without
// case, so only one of them could ever be read).
bool CheckNames(const Node& node, const std::string& relative, CharsetIndex charset,
                TreeWalk* walk) {
    std::map<std::string, const Node*> seen;
    for (const Node& child : node.children) {
        std::string path = relative.empty() ? child.name : relative + "\\" + child.name;
        std::string windows;
        if (!HostNameToWindows(WindowsNameToHost(child.name.c_str()).c_str(), &windows)) {
            return walk->Fail(walk->Show(path) +
                              ": the name has characters that CP932 cannot hold");
        }
        if (child.name.size() + 4 > kKvaNameRoom) {
            return walk->Fail(walk->Show(path) + ": the name is too long for an archive");
        }
        auto [at, added] = seen.emplace(ArchiveComparisonName(child.name, charset), &child);
        if (!added) {
            std::string other =
                relative.empty() ? at->second->name : relative + "\\" + at->second->name;
            return walk->Fail(walk->Show(other) + " and " + walk->Show(path) +
                              " differ only in case; an archive can hold only one of them");
        }
    }
    return true;
}

bool ReadTree(const std::string& directory, const std::string& relative, Node* node,
              CharsetIndex charset, TreeWalk* walk) {
    std::pair<dev_t, ino_t> id;
    if (!FolderIdentity(directory, &id))
        return walk->Fail("cannot read folder " + walk->Show(relative));
    for (const auto& open : walk->openDirectories) {
        if (open == id) {
            return walk->Fail(walk->Show(relative) +
                              ": a symbolic link leads back into a folder being packed");
        }
    }
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &found);
    // A folder that can be read always lists "." and "..".
    if (find == INVALID_HANDLE_VALUE)
        return walk->Fail("cannot read folder " + walk->Show(relative));
    walk->openDirectories.push_back(id);
    bool ok = true;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        Node child;
        child.name = name;
        child.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        child.created = found.ftCreationTime;
        child.written = found.ftLastWriteTime;
        std::string path = directory + "\\" + name;
        std::string childRelative = relative.empty() ? name : relative + "\\" + name;
        if (child.isDirectory) {
            ok = ReadTree(path, childRelative, &child, charset, walk);
        } else if (found.nFileSizeHigh != 0) {
            ok = walk->Fail(walk->Show(childRelative) +
                            ": 4 GiB or more; archive members hold less than 4 GiB");
        } else if (!ReadWholeFile(path, &child.data)) {
            ok = walk->Fail("cannot read " + walk->Show(childRelative));
        }
        if (ok) node->children.push_back(std::move(child));
    } while (ok && FindNextFileA(find, &found));
    FindClose(find);
    walk->openDirectories.pop_back();
    if (!ok) return false;
    std::sort(node->children.begin(), node->children.end(),
              [](const Node& a, const Node& b) { return a.name < b.name; });
    return CheckNames(*node, relative, charset, walk);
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
        for (const Node* d : directories) {
            for (const Node& child : d->children)
                total_ += child.data.size();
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
                if (!AppendName(child.name, &names)) {
                    return "name too long: " + WindowsNameToHost(child.name.c_str());
                }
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
        // Every offset and size of the format is 32 bits.
        if (std::uint64_t{headerSize} + data.size() + names.size() + table.size() + dirs.size() >
            0xFFFFFFFFu) {
            return "the archive would be 4 GiB or more; the format holds less";
        }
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
                             std::vector<std::uint8_t>* data) {
        std::uint32_t compressed = kKvaStored;
        if (options_.compress && options_.version >= 2 && !bytes.empty()) {
            std::vector<std::uint8_t> lz = EncodeArchiveLz(bytes, [&](std::size_t done) {
                if (options_.progress) options_.progress(done_ + done, total_);
            });
            if (lz.size() < bytes.size()) {
                data->insert(data->end(), lz.begin(), lz.end());
                compressed = static_cast<std::uint32_t>(lz.size());
            }
        }
        if (compressed == kKvaStored) data->insert(data->end(), bytes.begin(), bytes.end());
        done_ += bytes.size();
        if (options_.progress) options_.progress(done_, total_);
        return compressed;
    }

    std::uint64_t done_ = 0, total_ = 0;  // member bytes packed so far, of all members

    PackOptions options_;
    std::uint32_t entrySize_;
    CharsetIndex charset_;
};

// Lists one directory and those below it. Every directory may be met once: a second
// meeting means the archive's directories loop (or share a folder), which is an error,
// so the listing always ends.
bool ListDirectory(ArchiveRecord* record, std::uint32_t directory, const std::string& prefix,
                   std::set<std::uint32_t>* met, std::vector<std::string>* lines,
                   std::string* error) {
    if (!met->insert(directory).second) {
        *error = "the archive's folders loop at " + (prefix.empty() ? std::string("\\") : prefix);
        return false;
    }
    bool ok = true;
    ForEachArchiveEntry(record, directory, [&](const ArchiveEntryView& view) {
        std::string path = prefix + WindowsNameToHost(view.name);
        if (view.isDirectory) {
            lines->push_back(path + "\\");
            ok = ListDirectory(record, view.directory, path + "\\", met, lines, error);
        } else {
            std::string line = path + " " + std::to_string(view.size);
            if (view.compressedSize != kKvaStored)
                line += " lz " + std::to_string(view.compressedSize);
            lines->push_back(line);
        }
        return ok;
    });
    return ok;
}

}  // namespace

std::string PackDirectory(const std::string& hostDirectory, const std::string& hostArchive,
                          const PackOptions& options) {
    if (options.version != 1 && options.version != 2 && options.version != 4) {
        return "the version must be 1, 2 or 4";
    }
    std::string directory, archive;
    if (!HostPathToWindows(hostDirectory.c_str(), &directory)) {
        return "cannot read folder " + hostDirectory;
    }
    if (!HostPathToWindows(hostArchive.c_str(), &archive)) return "cannot create " + hostArchive;
    Node root;
    root.isDirectory = true;
    TreeWalk walk;
    walk.hostRoot = hostDirectory;
    CharsetIndex charset = options.version >= 4 ? CharsetShiftJis : CharsetNone;
    if (!ReadTree(directory, "", &root, charset, &walk)) return walk.error;
    std::vector<std::uint8_t> bytes;
    std::string error = ArchiveLayout(options).Build(root, &bytes);
    if (!error.empty()) return error;
    HANDLE file = CreateFileA(archive.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "cannot create " + hostArchive;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    return ok ? "" : "cannot write " + hostArchive;
}

std::string ListArchive(const std::string& hostArchive, const std::string& keyString,
                        std::vector<std::string>* lines) {
    std::string archive;
    std::vector<std::uint8_t> image;
    if (!HostPathToWindows(hostArchive.c_str(), &archive) || !ReadWholeFile(archive, &image)) {
        return "cannot read " + hostArchive;
    }
    ArchiveRecord record;
    ResetArchiveRecord(&record);
    if (AttachArchiveImage(&record, image.data(), image.size(),
                           keyString.empty() ? nullptr : keyString.c_str()) != 0) {
        return "not an archive (or keyed with another key string): " + hostArchive;
    }
    std::set<std::uint32_t> met;
    std::string error;
    ListDirectory(&record, 0, "", &met, lines, &error);
    ReleaseArchive(&record);
    return error.empty() ? "" : hostArchive + ": " + error;
}
