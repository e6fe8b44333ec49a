#include "tools/kvapack/kva_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/files/archive.h"
#include "engine/files/kva_format.h"
#include "platform/win32/win32.h"
#include "tools/kvapack/kva_layout.h"
#include "tools/kvapack/large_pages.h"

namespace {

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
        ReserveLarge(data, size);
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
bool CheckNames(const PackNode& node, const std::string& relative, CharsetIndex charset,
                TreeWalk* walk) {
    std::map<std::string, const PackNode*> seen;
    for (const PackNode& child : node.children) {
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

bool ReadTree(const std::string& directory, const std::string& relative, PackNode* node,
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
        PackNode child;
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
              [](const PackNode& a, const PackNode& b) { return a.name < b.name; });
    return CheckNames(*node, relative, charset, walk);
}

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
    PackNode root;
    root.isDirectory = true;
    TreeWalk walk;
    walk.hostRoot = hostDirectory;
    CharsetIndex charset = options.version >= 4 ? CharsetShiftJis : CharsetNone;
    if (!ReadTree(directory, "", &root, charset, &walk)) return walk.error;
    std::vector<std::uint8_t> bytes;
    std::string error = LayOutArchive(root, options, &bytes);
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
