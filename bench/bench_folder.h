// A folder of a benchmark's own under the system's temporary folder, which must lie on a
// disk as the game's folders do (not in memory): the benchmark works in it, and it goes
// with everything in it at the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

class BenchFolder {
public:
    explicit BenchFolder(const std::string& name) {
        folder_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    ~BenchFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};
