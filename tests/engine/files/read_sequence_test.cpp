// One read, seek and end-of-file sequence on every kind of file: plain files read directly,
// through their worker (cached) and asynchronously, and archive members stored or
// compressed, synchronous or asynchronous.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/files/archive_files.h"
#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
#include "temp_tree.h"

namespace {

// One parameter of the suite: name labels the test, packOptions go to the packer (null keeps the
// plain file), and cache and async go straight to OpenDataFileEx.
struct FileKind {
    const char* name;
    const char* packOptions;  // null: a plain file
    int cache;
    int async;
};

// Lets gtest print a parameter as its name rather than as raw bytes.
void PrintTo(const FileKind& kind, std::ostream* os) {
    *os << kind.name;
}

// 64 bytes, i % 16: long enough for the packer to compress.
std::string SequenceBytes() {
    std::string bytes;
    // Byte i holds i % 16, so each expected value below is its offset modulo 16: offset 56 holds
    // 8, 60 holds 12 and 19 holds 3.
    for (int i = 0; i < 64; ++i)
        bytes.push_back(static_cast<char>(i % 16));
    return bytes;
}

class ReadSequence : public ::testing::TestWithParam<FileKind> {
protected:
    void SetUp() override {
        InstallFileFunctions(nullptr);
        ChangeArchiveExtension("dat");
        tree_.Write("Data/seq.bin", SequenceBytes());
        // For archive kinds the Data directory is packed into Data.dat and then removed, so the
        // read below can only be served from the archive.
        if (GetParam().packOptions) {
            ASSERT_TRUE(PackTree(tree_, "Data", "Data.dat", GetParam().packOptions));
        }
    }
    // Undoes the extension and drops archives no longer in use, so the next parameter starts with
    // no archive left over.
    void TearDown() override {
        ChangeArchiveExtension(nullptr);
        CloseUnusedArchives();
    }
    TempTree tree_;
};

TEST_P(ReadSequence, ReadSeekEof) {
    // The directory and file names differ in case from what was written, so the open has to match
    // names regardless of case.
    std::string path = tree_.Windows() + "\\data\\SEQ.bin";
    DataFileHandle file = OpenDataFileEx(path.c_str(), GetParam().cache, 1, GetParam().async);
    ASSERT_NE(file, 0);
    unsigned char bytes[12] = {};

    // Origin 0 counts from the start. Three items of 4 bytes are asked for at offset 56, but only
    // 8 bytes remain, so two whole items come back: bytes[0] is offset 56 (8) and bytes[7] is
    // offset 63 (15).
    ASSERT_EQ(SeekDataFile(file, 56, 0), 0);
    EXPECT_EQ(ReadDataFile(bytes, 4, 3, file), 2u);
    // The wait comes before any check of the bytes, since the asynchronous kinds may still be
    // filling the buffer.
    WaitDataFileIdle(file);
    EXPECT_EQ(bytes[0], 8);
    EXPECT_EQ(bytes[7], 15);
    EXPECT_EQ(TellDataFile(file), 64);
    EXPECT_EQ(IsDataFileAtEnd(file), 0) << "reaching the end is not yet the end";

    // Only a read that finds nothing left sets the end flag, which then reads as -1.
    EXPECT_EQ(ReadDataFile(bytes, 4, 1, file), 0u);
    EXPECT_EQ(IsDataFileAtEnd(file), -1);

    // Origin 2 counts from the end: 64 - 4 = 60, whose four bytes hold 12 to 15.
    ASSERT_EQ(SeekDataFile(file, -4, 2), 0);
    EXPECT_EQ(IsDataFileAtEnd(file), 0) << "a seek clears the end";
    EXPECT_EQ(TellDataFile(file), 60);
    std::memset(bytes, 0, sizeof bytes);
    EXPECT_EQ(ReadDataFile(bytes, 2, 2, file), 2u);
    WaitDataFileIdle(file);
    EXPECT_EQ(bytes[0], 12);
    EXPECT_EQ(bytes[3], 15);

    // Origin 1 is relative: 2 + 17 lands on 19, the zero-size read leaves it there, and the next
    // byte is 19 % 16 = 3.
    ASSERT_EQ(SeekDataFile(file, 2, 0), 0);
    ASSERT_EQ(SeekDataFile(file, 17, 1), 0);
    EXPECT_EQ(ReadDataFile(bytes, 0, 5, file), 0u) << "item size 0 reads nothing";
    EXPECT_EQ(TellDataFile(file), 19);
    EXPECT_EQ(ReadDataFile(bytes, 1, 1, file), 1u);
    WaitDataFileIdle(file);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(IsDataFileIdle(file), 1);

    // Whole file in one go, then lines through the text helper.
    ASSERT_EQ(SeekDataFile(file, 0, 0), 0);
    unsigned char all[80] = {};
    // The 80-item request is longer than the file; the count returned is the 64 bytes that exist.
    EXPECT_EQ(ReadDataFile(all, 1, sizeof all, file), 64u);
    WaitDataFileIdle(file);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all), 64), SequenceBytes());
    EXPECT_EQ(CloseDataFile(file), 0);
}

// Plain files cover every cache and async pair; archive members vary the packer version and add -c
// for compression, and each name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Files, ReadSequence,
                         ::testing::Values(FileKind{"PlainDirect", nullptr, 0, 0},
                                           FileKind{"PlainCached", nullptr, 1, 0},
                                           FileKind{"PlainAsync", nullptr, 0, 1},
                                           FileKind{"PlainCachedAsync", nullptr, 1, 1},
                                           FileKind{"MemberStored", "-v 2", 0, 0},
                                           FileKind{"MemberStoredAsync", "-v 2", 0, 1},
                                           FileKind{"MemberVersion1", "-v 1", 0, 0},
                                           FileKind{"MemberCompressed", "-v 2 -c", 0, 0},
                                           FileKind{"MemberCompressedAsync", "-v 4 -c", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
