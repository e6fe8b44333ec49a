// kvapack: packs a folder into a KVA archive, or lists one.
//   kvapack pack FOLDER ARCHIVE [-v 1|2|4] [-c] [-k KEY]
//   kvapack list ARCHIVE [-k KEY]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/time.h"
#include "tools/kvapack/kva_writer.h"

namespace {

// The exit status for a wrong command line. Every Usage call with a problem returns it, and the
// help text lists it as 2.
constexpr int kUsageStatus = 2;
constexpr int kErrorStatus = 1;

// A line on stderr that shows how far a long pack is, from its second second on, redrawn
// at most four times a second and ended when the pack is done.
class ProgressLine {
public:
    // Nothing is drawn until a second has passed since construction. After that a line is redrawn
    // at most every 250 ms. The call that reaches the total skips the 250 ms wait, but it draws
    // only if an earlier line was drawn. So a pack that finishes within its first second prints
    // nothing. Sizes are shown in whole MB by shifting right 20 bits: 3,500,000 bytes shows as 3.
    void Show(std::uint64_t done, std::uint64_t total) {
        const ULONGLONG now = GetTickCount64();
        const bool finished = done >= total;
        // shown_ starts at 0, so the first call after the first second always passes the 250 ms
        // test.
        if (now - start_ < 1000 || (!finished && now - shown_ < kRedrawMs)) return;
        if (finished && !drawn_) return;
        shown_ = now;
        drawn_ = true;
        std::fprintf(stderr, "\rkvapack: %llu of %llu MB packed",
                     static_cast<unsigned long long>(done >> 20),
                     static_cast<unsigned long long>(total >> 20));
        if (finished) {
            std::fprintf(stderr, "\n");
            // Cleared so that another finishing call prints nothing until a new line has been
            // drawn.
            drawn_ = false;
        }
        std::fflush(stderr);
    }

private:
    static constexpr ULONGLONG kRedrawMs = 250;
    // Set when the object is made, which in main is after the command line is parsed, so the first
    // second counts from there.
    ULONGLONG start_ = GetTickCount64();
    ULONGLONG shown_ = 0;
    bool drawn_ = false;
};

// Returns the usage status so callers can return it directly. The help path discards it and
// returns 0.
int Usage(const std::string& problem = "") {
    if (!problem.empty()) std::fprintf(stderr, "kvapack: %s\n", problem.c_str());
    std::fprintf(
        stderr,
        "usage: kvapack pack FOLDER ARCHIVE [-v 1|2|4] [-c] [-k KEY]\n"
        "       kvapack list ARCHIVE [-k KEY]\n"
        "\n"
        "  pack     packs every file and folder below FOLDER into the archive file ARCHIVE\n"
        "           (replaced when it exists). Names must be ones CP932 can hold, and no two\n"
        "           names of one folder may differ only in case.\n"
        "  list     prints every member of ARCHIVE, one a line: its path inside the archive\n"
        "           and its size in bytes, then \"lz\" and its stored size when compressed;\n"
        "           a folder's line ends in \"\\\".\n"
        "\n"
        "  -v 1|2|4 the archive format version (default 2). Version 1 stores every member\n"
        "           as it is; 2 can hold compressed members; 4 also records the code page\n"
        "           of the names (932).\n"
        "  -c       compresses each member where that makes it smaller (versions 2 and 4;\n"
        "           with version 1 it has no effect).\n"
        "  -k KEY   keys the archive with the key string KEY instead of the key without a\n"
        "           string; list needs the same KEY to read it. The game reads archives\n"
        "           made without -k.\n"
        "\n"
        "Exit status: 0 done, 1 an error (reported above), 2 a wrong command line.\n");
    return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        Usage();
        return 0;
    }
    if (command != "pack" && command != "list") return Usage("unknown command " + command);
    std::vector<std::string> paths;
    PackOptions options;
    // Options and paths may come in any order. Paths are kept in the order given, and a lone "-"
    // counts as a path. A repeated -v or -k keeps its last value.
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "-v") {
            if (i + 1 >= argc) return Usage("-v needs a version: 1, 2 or 4");
            std::string value = argv[++i];
            if (value != "1" && value != "2" && value != "4") {
                return Usage("the version must be 1, 2 or 4, not " + value);
            }
            // The value has been checked to be "1", "2" or "4", so its first character minus '0'
            // gives 1, 2 or 4.
            options.version = value[0] - '0';
        } else if (argument == "-c") {
            options.compress = true;
        } else if (argument == "-k") {
            if (i + 1 >= argc) return Usage("-k needs a key string");
            options.keyString = argv[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Usage("unknown option " + argument);
        } else {
            paths.push_back(argument);
        }
    }
    std::string error;
    ProgressLine progress;
    // Captures progress by reference, which holds because progress lives until main returns.
    // ListArchive is given only the key string, so only pack reports progress.
    options.progress = [&](std::uint64_t done, std::uint64_t total) { progress.Show(done, total); };
    if (command == "pack") {
        if (paths.size() != 2) return Usage("pack needs a FOLDER and an ARCHIVE");
        error = PackDirectory(paths[0], paths[1], options);
    } else {
        if (paths.size() != 1) return Usage("list needs one ARCHIVE");
        std::vector<std::string> lines;
        // Whatever lines ListArchive filled in are printed even when it also returns an error.
        error = ListArchive(paths[0], options.keyString, &lines);
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
    }
    // An empty string means success. Any text is the error, printed once with the tool's prefix.
    if (!error.empty()) {
        std::fprintf(stderr, "kvapack: %s\n", error.c_str());
        return kErrorStatus;
    }
    return 0;
}
