// A fresh temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/win32/files.h"

class TempTree {
public:
    TempTree() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "brask-files-XXXXXX").string();
        root_ = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempTree() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return root_; }
    // Host path of a file below the root ("a/b.txt").
    std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
    // The engine's Windows path for a host path below the root.
    std::string Windows(const std::string& relative = "") const {
        std::string out;
        HostPathToWindows(relative.empty() ? root_.c_str() : Host(relative).c_str(), &out);
        return out;
    }
    // Writes bytes into a file below the root, making its directories.
    void Write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path path = Host(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

private:
    std::string root_;
};

// The archive packer of this build, next to the tests folder that holds this program.
inline std::string KvapackPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" /
            "kvapack")
        .string();
}

inline int RunKvapack(const std::string& arguments) {
    std::string command = "'";
    command += KvapackPath();
    command += "' ";
    command += arguments;
    command += " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// Packs a directory below the tree into an archive below it; the directory can then go,
// so that what is read must come from the archive.
inline bool PackTree(const TempTree& tree, const std::string& directory, const std::string& archive,
                     const std::string& options = "-v 2", bool removeDirectory = true) {
    int rc =
        RunKvapack("pack '" + tree.Host(directory) + "' '" + tree.Host(archive) + "' " + options);
    if (rc == 0 && removeDirectory) std::filesystem::remove_all(tree.Host(directory));
    return rc == 0;
}

// The sixteen bytes 0, 1, ... 15.
inline std::string CountingBytes(int n = 16) {
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}
