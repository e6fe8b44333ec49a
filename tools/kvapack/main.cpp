// kvapack: packs a directory into a KVA archive, or lists one.
//   kvapack pack DIRECTORY ARCHIVE [-v 1|2|4] [-c] [-k KEY]
//   kvapack list ARCHIVE [-k KEY]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "tools/kvapack/kva_writer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kvapack pack DIRECTORY ARCHIVE [-v 1|2|4] [-c] [-k KEY]\n"
                 "       kvapack list ARCHIVE [-k KEY]\n");
    return 2;
}

std::string Windows(const char* hostPath) {
    std::string out;
    HostPathToWindows(hostPath, &out);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    std::vector<const char*> paths;
    PackOptions options;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0 && i + 1 < argc) {
            options.version = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "-c") == 0) {
            options.compress = true;
        } else if (std::strcmp(argv[i], "-k") == 0 && i + 1 < argc) {
            options.keyString = argv[++i];
        } else {
            paths.push_back(argv[i]);
        }
    }
    std::string error;
    if (command == "pack" && paths.size() == 2) {
        error = PackDirectory(Windows(paths[0]), Windows(paths[1]), options);
    } else if (command == "list" && paths.size() == 1) {
        std::vector<std::string> lines;
        error = ListArchive(Windows(paths[0]), options.keyString, &lines);
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
    } else {
        return Usage();
    }
    if (!error.empty()) {
        std::fprintf(stderr, "kvapack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
