// Laying a tree of files out as one keyed KVA archive image in memory. Kept apart from the
// folder reading, so that a build-time tool can pack files it made without the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "tools/kvapack/kva_writer.h"

struct PackNode {
    std::string name;  // CP932, as found
    bool isDirectory = false;
    FILETIME created{};
    FILETIME written{};
    std::vector<std::uint8_t> data;
    std::vector<PackNode> children;
};

// The archive image of the tree below the root, keyed; "" on success, else what went wrong.
std::string LayOutArchive(const PackNode& root, const PackOptions& options,
                          std::vector<std::uint8_t>* archive);
