// A fresh engine state for one test: its own headless host, an empty temporary folder as
// the log folder, and the system state of a new process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/system_state.h"
#include "engine/input/input_state.h"
#include "platform/host/headless.h"
#include "platform/win32/module.h"

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/brask_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        auto fresh = std::make_unique<host::HeadlessHost>();
        host_ = fresh.get();
        previousHost_ = host::Install(std::move(fresh));
        // A new process: no library loaded (an earlier test's state may have been dropped
        // with its libraries still counted as loaded).
        gSystemState = SystemState{};
        ResetStandInModules();
        gInputState = InputSystemState{};
        std::snprintf(gSystemState.settings.logFolder, sizeof gSystemState.settings.logFolder, "%s",
                      folder_.c_str());
        std::snprintf(gSystemState.settings.logFileName, sizeof gSystemState.settings.logFileName,
                      "Log.txt");
        gSystemState.settings.windowMode = 1;
    }

    void TearDown() override {
        if (!previousDirectory_.empty()) {
            EXPECT_EQ(chdir(previousDirectory_.c_str()), 0);
        }
        host::Install(std::move(previousHost_));
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Makes the test's folder the current directory (until the test ends) and leaves the
    // log folder empty, so that the engine's start-up makes the folder the log folder too.
    void EnterFolder() {
        char current[4096];
        ASSERT_EQ(getcwd(current, sizeof current), current);
        previousDirectory_ = current;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        gSystemState.settings.logFolder[0] = '\0';
    }

    // The file's bytes (none when it cannot be read), read at once: a save's world file is
    // 72 MB, which an unoptimised character-by-character read takes seconds over.
    std::string ReadFile(const std::string& name) const {
        const std::string path = folder_ + "/" + name;
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(path, unknown);
        std::string bytes(unknown ? 0 : static_cast<std::size_t>(size), '\0');
        std::ifstream in(path, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return bytes;
    }
    bool FileExists(const std::string& name) const {
        return std::filesystem::exists(folder_ + "/" + name);
    }
    std::string LogText() const { return ReadFile("Log.txt"); }

    std::string folder_;
    host::HeadlessHost* host_ = nullptr;
    std::unique_ptr<host::Host> previousHost_;
    std::string previousDirectory_;
};
