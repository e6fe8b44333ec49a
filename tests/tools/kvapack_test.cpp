// kvapack round trips: a tree packed and read back through the engine's archive layer.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/files/archive.h"
#include "engine/files/archive_files.h"
#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
#include "engine/files/kva_format.h"
#include "tests/engine/files/temp_tree.h"

namespace {

std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Host path (UTF-8) -> engine path (CP932) and content of every file of the test tree.
struct TreeFile {
    std::string host;
    std::string engine;
    std::string bytes;
};

std::vector<TreeFile> SampleTree() {
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += "tile " + std::to_string(i % 37) + ";";
    std::string binary;
    for (int i = 0; i < 3000; ++i)
        binary.push_back(static_cast<char>((i * 131) >> 3));
    return {
        {"readme.txt", "readme.txt", "lower-case name\r\n"},
        {"empty.txt", "empty.txt", ""},
        {"Img/Title.PNG", "img\\title.png", binary},
        {"img2/deep/er/x.bin", "IMG2\\DEEP\\ER\\X.BIN", big},
        // The second byte of this directory's name is 0x5C, a backslash.
        {Utf8(u8"表/ヂ.txt"), "表\\ヂ.txt", "trail a"},
        // Same lead byte, trail 'A': upper-casing a trail byte would mix the two up.
        {Utf8(u8"表/ア.txt"), "表\\ア.txt", "trail A"},
    };
}

std::string Slurp(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct PackCase {
    const char* name;
    const char* options;
    const char* key;  // null: no key string
};

void PrintTo(const PackCase& c, std::ostream* os) {
    *os << c.name;
}

class KvapackRoundTrip : public ::testing::TestWithParam<PackCase> {
protected:
    void SetUp() override {
        InstallFileFunctions(nullptr);
        for (const TreeFile& f : SampleTree())
            tree_.Write("Src/" + f.host, f.bytes);
        std::string options = GetParam().options;
        if (GetParam().key) options += std::string(" -k ") + GetParam().key;
        ASSERT_TRUE(PackTree(tree_, "Src", "Data.dat", options, false));
    }
    void TearDown() override {
        ChangeArchiveExtension(nullptr);
        CloseUnusedArchives();
    }
    std::vector<std::string> List() {
        std::string args = "list '" + tree_.Host("Data.dat") + "'";
        if (GetParam().key) args += std::string(" -k ") + GetParam().key;
        std::string out;
        FILE* pipe = popen(("'" + KvapackPath() + "' " + args).c_str(), "r");
        char line[512];
        std::vector<std::string> lines;
        while (pipe && std::fgets(line, sizeof line, pipe)) {
            lines.emplace_back(line);
            lines.back().pop_back();
        }
        if (pipe) pclose(pipe);
        return lines;
    }
    TempTree tree_;
};

TEST_P(KvapackRoundTrip, EveryFileReadsBack) {
    std::vector<std::uint8_t> image;
    {
        std::string bytes = Slurp(tree_.Host("Data.dat"));
        image.assign(bytes.begin(), bytes.end());
    }
    ArchiveRecord record;
    ResetArchiveRecord(&record);
    ASSERT_EQ(AttachArchiveImage(&record, image.data(), image.size(), GetParam().key), 0);
    for (const TreeFile& f : SampleTree()) {
        ArchiveMemberStream stream;
        ASSERT_EQ(OpenArchiveMember(&stream, &record, f.engine.c_str(), 0), 0) << f.host;
        std::string back(f.bytes.size() + 8, '\0');
        int got = ReadArchiveMember(&stream, back.data(), back.size());
        back.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        EXPECT_TRUE(back == f.bytes) << f.host;
        CloseArchiveMember(&stream);
    }
    ReleaseArchive(&record);
}

TEST_P(KvapackRoundTrip, ArchiveStandsForTheDirectory) {
    ChangeArchiveExtension("dat");
    for (const TreeFile& f : SampleTree()) {
        std::string path = tree_.Windows() + "\\Data\\" + f.engine;
        DataFileHandle file = OpenDataFile(path.c_str(), 1);
        if (GetParam().key) {
            // The engine's archives use the key without a string: this one counts as absent.
            EXPECT_EQ(file, 0) << f.host;
            continue;
        }
        ASSERT_NE(file, 0) << f.host;
        std::string back(f.bytes.size() + 8, '\0');
        std::size_t got = ReadDataFile(back.data(), 1, back.size(), file);
        WaitDataFileIdle(file);
        back.resize(got);
        EXPECT_TRUE(back == f.bytes) << f.host;
        CloseDataFile(file);
    }
}

TEST_P(KvapackRoundTrip, ListingNamesEveryMember) {
    std::vector<std::string> lines = List();
    std::map<std::string, std::string> sizes;
    for (const std::string& line : lines) {
        std::size_t space = line.find(' ');
        sizes[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    // Names are shown in the host's characters.
    EXPECT_EQ(sizes.count(Utf8(u8"表\\")), 1u);
    EXPECT_EQ(sizes.count("img2\\deep\\er\\"), 1u);
    EXPECT_EQ(sizes[Utf8(u8"表\\ヂ.txt")], "7");
    EXPECT_EQ(sizes["readme.txt"], "17");
    bool compressed = std::string(GetParam().options).find("-c") != std::string::npos &&
                      std::string(GetParam().options).find("-v 1") == std::string::npos;
    EXPECT_EQ(sizes["img2\\deep\\er\\x.bin"].find(" lz ") != std::string::npos, compressed);
}

INSTANTIATE_TEST_SUITE_P(Tools, KvapackRoundTrip,
                         ::testing::Values(PackCase{"Version1", "-v 1", nullptr},
                                           PackCase{"Version1Compress", "-v 1 -c", nullptr},
                                           PackCase{"Version2", "-v 2", nullptr},
                                           PackCase{"Version2Compressed", "-v 2 -c", nullptr},
                                           PackCase{"Version4Compressed", "-v 4 -c", nullptr},
                                           PackCase{"Version4Keyed", "-v 4 -c", "passphrase"},
                                           PackCase{"Version2ShortKey", "-v 2", "k"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the packer; its exit status, with what it wrote to both streams in `output`.
int RunKvapackCapturing(const std::string& arguments, std::string* output) {
    output->clear();
    FILE* pipe = popen(("'" + KvapackPath() + "' " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output->append(buffer, got);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Kvapack, UsageExplainsEveryOption) {
    std::string output;
    EXPECT_EQ(RunKvapackCapturing("", &output), 2);
    for (const char* needle :
         {"kvapack pack FOLDER ARCHIVE", "kvapack list ARCHIVE", "  pack ", "  list ", "-v 1|2|4 ",
          "(default 2)", "-c ", "-k KEY ", "Exit status"}) {
        EXPECT_NE(output.find(needle), std::string::npos) << needle;
    }
    EXPECT_EQ(RunKvapackCapturing("--help", &output), 0);
    EXPECT_NE(output.find("-k KEY"), std::string::npos);
}

TEST(Kvapack, RefusesBadArguments) {
    TempTree tree;
    tree.Write("Src/a.txt", "a");
    std::string src = "'" + tree.Host("Src") + "' '" + tree.Host("x.dat") + "'";
    struct Case {
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {"pack " + src + " -v 3", "the version must be 1, 2 or 4, not 3"},
        {"pack " + src + " -v", "-v needs a version"},
        {"pack " + src + " -k", "-k needs a key string"},
        {"pack " + src + " -x", "unknown option -x"},
        {"pack '" + tree.Host("Src") + "'", "pack needs a FOLDER and an ARCHIVE"},
        {"unpack " + src, "unknown command unpack"},
        {"list", "list needs one ARCHIVE"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunKvapackCapturing(c.arguments, &output), 2) << c.arguments;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    EXPECT_FALSE(std::filesystem::exists(tree.Host("x.dat")));
}

// What cannot be packed faithfully is an error with status 1 and a message that names the
// path as typed, below it in the host's characters; no archive is written.
// Unpredictable bytes from a seed.
std::string NoiseBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(seed >> 24));
    }
    return bytes;
}

// Members of several megabytes. One is compressed in pieces whose matches reach back into
// the bytes before them: it repeats a 700 KB run of noise, each copy with a few changed
// bytes, so only matches reaching 700 KB back across the pieces' borders can shrink it. The
// other keeps a compressed block of more than 4 MB. Read from the file one after another,
// each member's buffers are those the one before gave back, and every byte must read back.
TEST(Kvapack, LargeMembersCompressAcrossPiecesAndReadBackInTurn) {
    const std::string run = NoiseBytes(700 * 1024, 12345);
    std::string repeats;
    for (int copy = 0; copy < 8; ++copy) {
        std::string changed = run;
        for (std::size_t at = static_cast<std::size_t>(copy); at < changed.size(); at += 65536)
            changed[at] = static_cast<char>(changed[at] ^ 0x5A);
        repeats += changed;
    }
    std::string noise = NoiseBytes(4500 * 1024, 777) + std::string(1 << 20, 'n');
    TempTree tree;
    tree.Write("Src/repeats.bin", repeats);
    tree.Write("Src/noise.bin", noise);
    ASSERT_TRUE(PackTree(tree, "Src", "Big.dat", "-v 2 -c", false));
    // One copy of the run and little for the other seven; the noise as it is.
    EXPECT_LT(std::filesystem::file_size(tree.Host("Big.dat")),
              run.size() + repeats.size() / 20 + noise.size() - (1 << 20) + 65536);

    ArchiveRecord record;
    ResetArchiveRecord(&record);
    ASSERT_EQ(OpenArchiveHeaders(&record, tree.Windows("Big.dat").c_str(), nullptr), 0);
    for (const auto& [name, bytes] :
         {std::pair{"repeats.bin", &repeats}, std::pair{"noise.bin", &noise},
          std::pair{"repeats.bin", &repeats}}) {
        ArchiveMemberStream stream;
        ASSERT_EQ(OpenArchiveMember(&stream, &record, name, 0), 0) << name;
        std::string back(bytes->size() + 8, '\0');
        int got = ReadArchiveMember(&stream, back.data(), back.size());
        back.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        EXPECT_TRUE(back == *bytes) << name;
        CloseArchiveMember(&stream);
    }
    ReleaseArchive(&record);
    ReleaseSpareMemberBuffers();
}

TEST(Kvapack, PackRefusesWhatItCannotStoreFaithfully) {
    struct Case {
        const char* name;
        std::function<std::string(const TempTree&)> prepare;  // the folder to pack
        std::string message;  // UTF-8; {} stands for the folder as typed
    };
    const Case cases[] = {
        {"missing folder", [](const TempTree& t) { return t.Host(Utf8(u8"無い")); },
         "cannot read folder {}"},
        {"a file for the folder",
         [](const TempTree& t) {
             t.Write("file.txt", "x");
             return t.Host("file.txt");
         },
         "cannot read folder {}"},
        {"link back to a folder being packed",
         [](const TempTree& t) {
             t.Write(Utf8(u8"Src/表/a.txt"), "a");
             std::filesystem::create_directory_symlink("..", t.Host(Utf8(u8"Src/表/up")));
             return t.Host("Src");
         },
         Utf8(u8"{}/表/up: a symbolic link leads back into a folder being packed")},
        {"file of 4 GiB",
         [](const TempTree& t) {
             t.Write("Src/big.bin", "");
             std::filesystem::resize_file(t.Host("Src/big.bin"), 1ull << 32);
             return t.Host("Src");
         },
         "{}/big.bin: 4 GiB or more; archive members hold less than 4 GiB"},
        {"names that differ only in case",
         [](const TempTree& t) {
             t.Write("Src/Img/title.png", "1");
             t.Write("Src/Img/TITLE.png", "2");
             return t.Host("Src");
         },
         "{}/Img/TITLE.png and {}/Img/title.png differ only in case; an archive can hold only "
         "one of them"},
        {"name that CP932 cannot hold",
         [](const TempTree& t) {
             t.Write(Utf8(u8"Src/café.txt"), "1");
             return t.Host("Src");
         },
         Utf8(u8"{}/café.txt: the name has characters that CP932 cannot hold")},
    };
    for (const Case& c : cases) {
        TempTree tree;
        std::string folder = c.prepare(tree);
        std::string output;
        EXPECT_EQ(
            RunKvapackCapturing("pack '" + folder + "' '" + tree.Host("out.dat") + "'", &output), 1)
            << c.name;
        std::string message = c.message;
        for (std::size_t at; (at = message.find("{}")) != std::string::npos;)
            message.replace(at, 2, folder);
        EXPECT_EQ(output, "kvapack: " + message + "\n") << c.name;
        EXPECT_FALSE(std::filesystem::exists(tree.Host("out.dat"))) << c.name;
    }
}

TEST(Kvapack, ListRefusesWhatIsNoArchive) {
    TempTree tree;
    std::string output;
    EXPECT_EQ(RunKvapackCapturing("list '" + tree.Host(Utf8(u8"無い.dat")) + "'", &output), 1);
    EXPECT_NE(output.find("cannot read " + tree.Host(Utf8(u8"無い.dat"))), std::string::npos)
        << output;
    tree.Write("junk.dat", "KV but not an archive");
    EXPECT_EQ(RunKvapackCapturing("list '" + tree.Host("junk.dat") + "'", &output), 1);
    EXPECT_NE(output.find("not an archive"), std::string::npos) << output;
}

// An archive whose folder D names the root as its own folder record: the listing stops
// with an error instead of walking the loop for ever.
TEST(Kvapack, ListEndsOnFoldersThatLoop) {
    TempTree tree;
    tree.Write("Src/D/f.txt", "f");
    tree.Write("Src/g.txt", "g");
    ASSERT_TRUE(PackTree(tree, "Src", "loop.dat"));
    std::string bytes = Slurp(tree.Host("loop.dat"));
    std::uint8_t key[kKvaKeySize];
    DeriveArchiveKey(nullptr, key);
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key);
    auto at = [&](std::size_t offset) {
        return KvaRead32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset);
    };
    // Entry 0 of the root is D; its data offset is its folder record.
    std::size_t entry = at(12) + at(16);
    ASSERT_NE(at(entry + 4) & kKvaDirectoryAttribute, 0u);
    for (int i = 0; i < 4; ++i)
        bytes[entry + 32 + i] = 0;
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key);
    std::ofstream(tree.Host("loop.dat"), std::ios::binary) << bytes;
    std::string output;
    EXPECT_EQ(RunKvapackCapturing("list '" + tree.Host("loop.dat") + "'", &output), 1);
    EXPECT_NE(output.find("folders loop at D\\"), std::string::npos) << output;
}

}  // namespace
