// kvapack round trips: a tree packed and read back through the engine's archive layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/files/archive.h"
#include "engine/files/archive_files.h"
#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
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
        SetArchiveNameExtension(nullptr);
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
    SetArchiveNameExtension("dat");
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
    EXPECT_EQ(sizes.count("表\\"), 1u);
    EXPECT_EQ(sizes.count("img2\\deep\\er\\"), 1u);
    EXPECT_EQ(sizes["表\\ヂ.txt"], "7");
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

TEST(Kvapack, RefusesBadArguments) {
    TempTree tree;
    EXPECT_NE(RunKvapack(""), 0);
    EXPECT_NE(RunKvapack("pack '" + tree.Host("none") + "' '" + tree.Host("x.dat") + "' -v 3"), 0);
    EXPECT_NE(RunKvapack("list '" + tree.Host("none.dat") + "'"), 0);
    tree.Write("junk.dat", "KV but not an archive");
    EXPECT_NE(RunKvapack("list '" + tree.Host("junk.dat") + "'"), 0);
}

}  // namespace
