// The generated data set: the checker passes it, fails each broken copy with a clear
// message, reads it the same from the archive, and two generations are identical.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/files/archive_files.h"
#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
#include "game/framework/table_reader.h"
#include "tests/engine/files/temp_tree.h"
#include "tests/support/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Finds the tool from the running test binary: /proc/self/exe is resolved and two folders are
// dropped, so a binary at build/tests/x gives build/tools/name. This depends on a Linux /proc.
std::string ToolPath(const char* name) {
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / name)
        .string();
}

// Runs a tool; its exit status and everything it printed.
int RunTool(const std::string& command, std::string* output) {
    // The shell runs the command, so callers put their own single quotes around paths. The
    // appended 2>&1 sends error messages into the same pipe, so output holds both streams.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    std::size_t got;
    // Reads 4 KB at a time until fread returns 0, at end of stream or on a read error.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output->append(chunk, got);
    // pclose gives a wait status. A tool killed by a signal reports -1, the same as a failed
    // popen.
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binary mode keeps CR LF pairs intact. A file that cannot be opened yields an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream truncates the file, and it flushes and closes at the end of the statement.
void Spit(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file below a folder by its relative path.
std::map<std::string, std::string> Files(const fs::path& root) {
    // Keys are paths relative to the root in host form, kept sorted by std::map, so two trees
    // compare file by file. Folders are skipped; only regular files are read.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = Slurp(entry.path());
    return files;
}

// Replaces the n-th (from 0) CR LF line of a table.
void EditLine(const fs::path& path, int n,
              const std::function<std::string(const std::string&)>& edit) {
    std::string bytes = Slurp(path);
    std::size_t start = 0;
    // Each pass moves start just past the next CR LF. For "a\r\nb\r\nc\r\n" with n = 2, start
    // becomes 3, then 6, end is 7, and the line is "c".
    for (int k = 0; k < n; ++k)
        start = bytes.find("\r\n", start) + 2;
    std::size_t end = bytes.find("\r\n", start);
    // Only the text between the line breaks is replaced, so the CR LF of the edited line stays.
    bytes.replace(start, end - start, edit(bytes.substr(start, end - start)));
    Spit(path, bytes);
}

// Sets one column of one item's row in the item table (row `id` is line id + 1).
void SetItemColumn(const fs::path& run, int id, int column, int value) {
    // Offset 2 skips the leading "i,", and each column to skip costs one more comma. Column 0
    // starts at offset 2, and column 15 starts after fifteen further commas. For the last column
    // end is npos, so nothing follows the new value.
    EditLine(run / "Data/Play/items.txt", id + 1, [&](const std::string& line) {
        std::size_t start = 2;
        for (int k = 0; k < column; ++k)
            start = line.find(',', start) + 1;
        const std::size_t end = line.find(',', start);
        return line.substr(0, start) + std::to_string(value) +
               (end == std::string::npos ? "" : line.substr(end));
    });
}

class DataSet : public ::testing::Test {
protected:
    // A fatal assertion in SetUp stops the test body, so every test needs the set made by the
    // build.
    void SetUp() override { ASSERT_TRUE(fs::exists(Generated() / "Data" / "address.txt")); }
    // Clears the archive extension and closes the archives the file layer opened, so the next test
    // starts with none.
    void TearDown() override {
        ChangeArchiveExtension(nullptr);
        CloseUnusedArchives();
    }

    // The set the build generated (it takes seconds, so it is made once, by the build).
    static fs::path Generated() {
        return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "dataset";
    }
    // A fresh copy of the generated run folder.
    fs::path Copy() {
        // Anything at the path is removed first, so the copy holds exactly the generated set and
        // nothing else.
        fs::path copy = copies_.Host("run");
        fs::remove_all(copy);
        fs::copy(Generated(), copy, fs::copy_options::recursive);
        return copy;
    }
    int Check(const fs::path& run, std::string* output) {
        // Both paths are single-quoted for the shell. The tests expect exit status 0 for a passing
        // set and 1 for a rejected one.
        return RunTool("'" + ToolPath("datacheck") + "' '" + run.string() + "'", output);
    }

    TempTree copies_;
};

TEST_F(DataSet, GeneratedSetPassesTheChecker) {
    std::string output;
    EXPECT_EQ(Check(Generated(), &output), 0) << output;
    // Every file the data directory names is there, and the game's save folder exists.
    EXPECT_TRUE(fs::is_directory(Generated() / "Save"));
    EXPECT_TRUE(fs::exists(Generated() / "Data" / "address.txt"));
}

// One way of damaging a copy, with a piece of the message the checker must print for it. The name
// becomes the test's name.
struct Breakage {
    const char* name;
    std::function<void(const fs::path& run)> damage;
    const char* expected;  // part of the checker's message
};

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const Breakage& b, std::ostream* os) {
    *os << b.name;
}

class BrokenCopy : public DataSet, public ::testing::WithParamInterface<Breakage> {};

TEST_P(BrokenCopy, IsRejectedWithTheReason) {
    // Each case damages a fresh copy of its own, so no damage carries over into another case.
    fs::path run = Copy();
    GetParam().damage(run);
    std::string output;
    EXPECT_EQ(Check(run, &output), 1) << output;
    EXPECT_NE(output.find(GetParam().expected), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, BrokenCopy,
    ::testing::Values(
        Breakage{"MissingFile",
                 [](const fs::path& run) { fs::remove(run / "Data/Play/items.txt"); },
                 "missing file Data/Play/items.txt"},
        Breakage{"ShortItemRow",
                 [](const fs::path& run) {
                     // Row of item 5 (line 7) loses its last column.
                     EditLine(run / "Data/Play/items.txt", 6, [](const std::string& line) {
                         // Dropping everything from the last comma removes the final field,
                         // leaving 15 of the 16 columns.
                         return line.substr(0, line.rfind(','));
                     });
                 },
                 "Data/Play/items.txt:7: item 5 has 15 of 16 columns"},
        Breakage{"TerrainIdOutOfRange",
                 [](const fs::path& run) {
                     EditLine(run / "Data/Map/submap03.txt", 0, [](const std::string& line) {
                         // Keeps "i," and everything from the second comma on, so only the first
                         // value changes: "i,3,4" becomes "i,500,4".
                         return "i,500" + line.substr(line.find(',', 2));
                     });
                 },
                 "terrain id 500 at cell 0 outside the terrain sheet"},
        Breakage{"RecipeKeyTwice",
                 [](const fs::path& run) {
                     // The third line's first value becomes 100. The expected message shows the
                     // checker finds 100 already used as a key.
                     EditLine(run / "Data/Play/recipe_index.txt", 2, [](const std::string& line) {
                         return "i,100" + line.substr(line.find(',', 2));
                     });
                 },
                 "recipe key 100 used twice"},
        Breakage{"NoReturnDoor",
                 [](const fs::path& run) {
                     EditLine(run / "Data/Map/submap04.txt", 1, [](std::string line) {
                         // Replaces every ",502" in the line with ",0", repeating until none is
                         // left.
                         for (std::size_t at; (at = line.find(",502")) != std::string::npos;)
                             line.replace(at, 4, ",0");
                         return line;
                     });
                 },
                 "Data/Map/submap04.txt:2: no return door"},
        Breakage{"ChestInTheStartStructure",
                 [](const fs::path& run) {
                     // The first object of the start structure becomes a template chest.
                     EditLine(run / "Data/Map/start.txt", 1, [](const std::string& line) {
                         // Same first-value edit as above, applied to the second line of the start
                         // structure.
                         return "i,701" + line.substr(line.find(',', 2));
                     });
                 },
                 "Data/Map/start.txt:2: object 701 at cell 0 of the start structure"},
        Breakage{"LoneLineFeeds",
                 [](const fs::path& run) { Spit(run / "Data/System/input.txt", "i,1\ni,14\n"); },
                 "Data/System/input.txt:1: a lone line feed"},
        Breakage{"NoChanceInABand",
                 [](const fs::path& run) {
                     for (int id = 1; id <= 998; ++id)
                         EditLine(run / "Data/Play/items.txt", id + 1, [](const std::string& line) {
                             std::vector<std::string> fields;
                             // Splits the fields after "i," and joins them back behind "i", so
                             // "i,7,3" gives the fields {7, 3} and then "i,7,3" again.
                             std::size_t start = 2, comma;
                             while ((comma = line.find(',', start)) != std::string::npos)
                                 fields.push_back(line.substr(start, comma - start)),
                                     start = comma + 1;
                             fields.push_back(line.substr(start));
                             fields[10] = "0";  // shop band 5
                             std::string out = "i";
                             for (const std::string& f : fields)
                                 out += "," + f;
                             return out;
                         });
                 },
                 "shop band 5: no item has a chance"},
        Breakage{"PickaxeCraftedWornOut",
                 [](const fs::path& run) {
                     // The first workbench recipe makes the wooden pickaxe (item 60, 60 uses).
                     EditLine(run / "Data/Play/recipes_bench.txt", 1, [](const std::string& line) {
                         // The row's last field is replaced with 1.
                         return line.substr(0, line.rfind(',')) + ",1";
                     });
                 },
                 "Data/Play/recipes_bench.txt:2: tool or armour 60 made with 1 of its "
                 "durability 60"},
        Breakage{"StackBeyondASavedCount",
                 [](const fs::path& run) { SetItemColumn(run, 12, 0, 1000); },
                 "Data/Play/items.txt:14: stack limit above 999"},
        Breakage{"BurnTimeBeyondASavedTime",
                 [](const fs::path& run) { SetItemColumn(run, 69, 15, 10000); },
                 "Data/Play/items.txt:71: smelt or burn time above 9999"},
        Breakage{
            "NotAPicture",
            [](const fs::path& run) { Spit(run / "Data/Play/Image/terrain.png", "BM not a png"); },
            "not a PNG picture: Data/Play/Image/terrain.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// Packs Data as a version 2 compressed archive. Its contents are recorded and then the folder is
// deleted, so both the checker and the file layer can find files only in Data.dat.
TEST_F(DataSet, ArchiveReadsLikeTheFolder) {
    fs::path run = Copy();
    std::string output;
    ASSERT_EQ(RunTool("'" + ToolPath("kvapack") + "' pack '" + (run / "Data").string() + "' '" +
                          (run / "Data.dat").string() + "' -v 2 -c",
                      &output),
              0)
        << output;
    // Must be taken before remove_all, because this map is the reference for every comparison
    // below.
    std::map<std::string, std::string> folder = Files(run / "Data");
    fs::remove_all(run / "Data");
    // The checker finds everything in the archive.
    output.clear();
    EXPECT_EQ(Check(run, &output), 0) << output;
    // Every file comes back byte for byte through the archive-aware file layer.
    InstallFileFunctions(nullptr);
    ChangeArchiveExtension("dat");
    std::string root;
    // The file layer takes Windows-style paths: the root is converted and each relative path's
    // slashes become backslashes.
    HostPathToWindows(run.string().c_str(), &root);
    for (const auto& [relative, bytes] : folder) {
        std::string path = root + "\\Data\\" + relative;
        for (char& c : path)
            if (c == '/') c = '\\';
        DataFileHandle file = OpenDataFile(path.c_str(), 0);
        ASSERT_NE(file, 0) << relative;
        // The buffer is 16 bytes larger than expected, so a longer member shows as a mismatch
        // instead of being cut to size.
        std::string back(bytes.size() + 16, '\0');
        std::size_t got = ReadDataFile(back.data(), 1, back.size(), file);
        // Waits until the handle is idle before the count from the read is used to size the
        // result.
        WaitDataFileIdle(file);
        back.resize(got);
        EXPECT_TRUE(back == bytes) << relative;
        CloseDataFile(file);
    }
}

// Runs the generator a second time into a new folder and compares every file byte for byte with
// the set the build made.
TEST_F(DataSet, TwoGenerationsAreIdentical) {
    std::string output;
    fs::path second = copies_.Host("second");
    ASSERT_EQ(RunTool("'" + ToolPath("datagen") + "' '" + second.string() + "'", &output), 0)
        << output;
    std::map<std::string, std::string> a = Files(Generated()), b = Files(second);
    // Equal counts, plus every file of the first set matching, leave no extra file in the second.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [relative, bytes] : a)
        EXPECT_TRUE(b[relative] == bytes) << relative;
}

// The game's own table reader takes every line of every table the data directory names,
// in the run folder, the way the loaders open them.
class GameReader : public EngineFixture {
protected:
    // EnterFolder comes before the copy, so the Data folder lands inside the fixture's folder_,
    // where the loaders open it.
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        fs::path generated =
            fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "dataset";
        ASSERT_TRUE(fs::exists(generated / "Data" / "address.txt"));
        fs::copy(generated / "Data", fs::path(folder_) / "Data", fs::copy_options::recursive);
    }
    void TearDown() override {
        CloseUnusedArchives();
        EngineFixture::TearDown();
    }
};

TEST_F(GameReader, ReadsEveryLineOfEveryTable) {
    // Entries are data directory lines. The first list is read line by line as tables, the second
    // read as maps with long lines.
    const int tables[] = {0, 1, 2, 3, 4, 7, 9, 11, 15, 16};
    const int maps[] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    std::vector<int> values(10000);
    char text[256];
    // Counts CR LF pairs in the table's file. Each terminated line must read without error, and
    // one read beyond them must report the end.
    auto lineCount = [&](int line) {
        std::string bytes = Slurp(fs::path(folder_) / DataDirectoryPath(line));
        int n = 0;
        for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2)
            ++n;
        return n;
    };
    for (int line : tables) {
        TableReader reader;
        ASSERT_TRUE(OpenDirectoryTable(reader, line)) << "data directory line " << line;
        int lines = lineCount(line);
        // ReadTableLine returns false for a line read and true at the end. Each call fills up to
        // 2048 values and up to 256 bytes of text.
        for (int k = 0; k < lines; ++k)
            ASSERT_FALSE(reader.ReadTableLine(std::span<int>(values.data(), 2048), text))
                << DataDirectoryPath(line) << " line " << k + 1;
        EXPECT_TRUE(reader.ReadTableLine(std::span<int>(values.data(), 2048), text))
            << "past the end";
    }
    for (int line : maps) {
        TableReader reader;
        ASSERT_TRUE(OpenDirectoryTable(reader, line)) << "data directory line " << line;
        // Each map gets two long-line reads into all 10000 values, with a limit of 4 × 10000 + 4
        // bytes.
        for (int k = 0; k < 2; ++k)
            ASSERT_FALSE(reader.ReadLongTableLine(values, {}, 4 * 10000 + 4))
                << DataDirectoryPath(line);
    }
}

}  // namespace
