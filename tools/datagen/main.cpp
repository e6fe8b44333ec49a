// datagen: writes the game's whole data set into a run folder.
//   datagen [--preview] RUN_FOLDER
// Every file is made by program from fixed seeds, so two runs give identical bytes. With
// --preview it also writes contact sheets of the picture groups into RUN_FOLDER/Preview.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <time.h>

#include "tools/datagen/art.h"
#include "tools/datagen/framework_assets.h"
#include "tools/datagen/items.h"
#include "tools/datagen/maps.h"
#include "tools/datagen/output.h"
#include "tools/datagen/play_assets.h"
#include "tools/datagen/preview.h"
#include "tools/datagen/sounds.h"

namespace {

// Seconds on the monotonic clock (<chrono> does not build with the CP932 execution set).
double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

int Usage() {
    std::fprintf(stderr, "usage: datagen [--preview] RUN_FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool preview = false;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--preview") == 0) {
            preview = true;
        } else if (root.empty() && argv[i][0] != '-') {
            root = argv[i];
        } else {
            return Usage();
        }
    }
    if (root.empty()) return Usage();
    double started = Now();
    Output out(root);
    std::error_code ignored;
    // The save files are the game's; the folder must exist for it to write them.
    std::filesystem::create_directories(root + "/Save", ignored);
    // The sounds take longest; the pictures and tables are made beside them.
    std::thread sounds([&out] { WriteSounds(&out); });
    std::thread tiles([&out] {
        WriteTileSheets(&out);
        WriteItemSheet(&out);
    });
    std::thread actors([&out] { WriteActorSheets(&out); });
    WriteFrameworkAssets(&out);
    WriteWindowPictures(&out);
    WriteItemTables(&out);
    WritePlayAssets(&out);
    WriteMaps(&out);
    actors.join();
    tiles.join();
    sounds.join();
    if (preview) WritePreviews(&out);
    for (const std::string& failure : out.Failures())
        std::fprintf(stderr, "datagen: %s\n", failure.c_str());
    double seconds = Now() - started;
    std::printf("datagen: data set written to %s in %.1f s\n", root.c_str(), seconds);
    return out.Failures().empty() ? 0 : 1;
}
