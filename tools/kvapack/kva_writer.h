// Writing KVA archives: a directory tree read through the platform's file calls, packed
// into one keyed archive, stored or LZ-compressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackOptions {
    int version = 2;        // 1, 2 or 4
    bool compress = false;  // versions 2 and 4: LZ members where that is smaller
    std::string keyString;  // empty: the key without a string
};

// A greedy LZ block of the archive format that decodes to the input.
std::vector<std::uint8_t> EncodeArchiveLz(const std::vector<std::uint8_t>& input);

// Packs the directory (a Windows path) into the archive file; "" on success, else what
// went wrong.
std::string PackDirectory(const std::string& directory, const std::string& archive,
                          const PackOptions& options);
// Lines "path size [lz stored-size]" for every member, directories ending in "\".
std::string ListArchive(const std::string& archive, const std::string& keyString,
                        std::vector<std::string>* lines);
