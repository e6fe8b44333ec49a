// Writing KVA archives: a directory tree read through the platform's file calls, packed
// into one keyed archive, stored or LZ-compressed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PackOptions {
    int version = 2;        // 1, 2 or 4
    bool compress = false;  // versions 2 and 4: LZ members where that is smaller
    std::string keyString;  // empty: the key without a string
    // Hears the member bytes packed so far and the total, now and then during a long pack.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// An LZ block of the archive format that decodes to the input. `progress`, when set, hears
// how many input bytes are done every megabyte and at the end.
std::vector<std::uint8_t> EncodeArchiveLz(
    const std::vector<std::uint8_t>& input,
    const std::function<void(std::size_t done)>& progress = nullptr);
// The same block appended to `block`.
void AppendArchiveLz(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>* block,
                     const std::function<void(std::size_t done)>& progress = nullptr);

// Packs the folder into the archive file, both host paths as the user typed them; "" on
// success, else what went wrong, in the host's characters. A folder that cannot be read,
// a symbolic link back into a folder being packed, a file of 4 GiB or more, a name that
// CP932 cannot hold and two names of one folder that differ only in case are errors.
std::string PackDirectory(const std::string& hostDirectory, const std::string& hostArchive,
                          const PackOptions& options);
// Lines "path size [lz stored-size]" for every member, directories ending in "\", names
// in the host's characters. Folders that loop are an error (the lines so far are kept).
std::string ListArchive(const std::string& hostArchive, const std::string& keyString,
                        std::vector<std::string>* lines);
