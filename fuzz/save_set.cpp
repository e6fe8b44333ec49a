// The save's three files through a case that the input picks (see tests/support/save_case.h):
// the lines of the data directory in many spellings, the files already there, and saves, loads
// and new games with a failed call, a kill or the power cut among them. Runs on a real folder
// of its own (in memory under /dev/shm where there is one, whose syncs cost nothing, else under
// /tmp), emptied for each input; a broken promise prints the case, removes the folder and stops.
// The fuzzer writes the failing input where its -artifact_prefix says (scripts/test gives one
// under build/fuzz/work), else into the folder it was started in: the case's folder is left
// before it stops.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/system_state.h"
#include "platform/host/headless.h"
#include "tests/support/save_case.h"

namespace {

struct Scratch {
    host::HeadlessHost* host = nullptr;
    std::string root;
};

// Makes the folder current while a case runs, and then the fuzzer's own again: it reads and
// writes its corpus by paths from there.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
        if (previous_ < 0 || chdir(folder.c_str()) != 0) std::abort();
    }
    ~InFolder() {
        if (fchdir(previous_) != 0) std::abort();
        close(previous_);
    }

private:
    int previous_;
};

const Scratch& TheScratch();

// Removes the folder: at exit, and before a broken promise stops the process without its exit
// handlers.
void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(TheScratch().root, ignored);
}

// The folder and the host, made once.
const Scratch& TheScratch() {
    // Never destroyed: the removal at exit reads it.
    static const Scratch& scratch = *[] {
        auto* made = new Scratch;
        std::string pattern = save_case::ScratchBase() + "/brask_fuzz_save_set_XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        made->root = pattern;
        // Gone with the process: every run of the fuzzer makes one.
        std::atexit(RemoveScratch);
        auto fresh = std::make_unique<host::HeadlessHost>();
        made->host = fresh.get();
        host::Install(std::move(fresh));
        gSystemState.settings.logOff = 1;
        return made;
    }();
    return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& scratch = TheScratch();
    scratch.host->ClearCalls();
    std::string broken;
    {
        const InFolder in(scratch.root);
        broken = save_case::CheckSaveCase({reinterpret_cast<const char*>(data), size},
                                          *scratch.host, scratch.root);
    }
    if (broken.empty()) return 0;
    std::fprintf(stderr, "%s\n", broken.c_str());
    // The trap ends the process without its exit handlers; the fuzzer's own handler then
    // writes the input, from the fuzzer's folder.
    RemoveScratch();
    __builtin_trap();
}
