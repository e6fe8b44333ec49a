// The data-file text helpers and the memory reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
#include "engine/files/stream.h"
#include "engine/fonts/double_byte.h"
#include "temp_tree.h"

namespace {

// Each test first installs the default file functions with nullptr, so reads go through the
// default set whatever an earlier test installed. The temporary tree lives as long as the fixture.
class DataLines : public ::testing::Test {
protected:
    void SetUp() override { InstallFileFunctions(nullptr); }
    DataFileHandle OpenWith(const std::string& bytes, int async = 0) {
        tree_.Write("lines.txt", bytes);
        return OpenDataFile(tree_.Windows("lines.txt").c_str(), async);
    }
    // Every line ReadDataLine gives with the buffer size, until -1.
    std::vector<std::string> AllLines(const std::string& bytes, int bufferSize, int async = 0) {
        DataFileHandle file = OpenWith(bytes, async);
        EXPECT_NE(file, 0);
        std::vector<std::string> lines;
        // The buffer has one spare byte filled with '#'. The check after the loop can then see
        // whether ReadDataLine wrote past bufferSize.
        std::vector<char> buffer(bufferSize + 1, '#');
        // The 100-read cap turns a reader that never returns -1 into a failed test instead of a
        // hang.
        for (int guard = 0; guard < 100; ++guard) {
            int n = ReadDataLine(buffer.data(), bufferSize, file);
            if (n < 0) break;
            // Each returned count must equal strlen, so the line is NUL-terminated exactly at n.
            EXPECT_EQ(std::strlen(buffer.data()), static_cast<std::size_t>(n));
            lines.emplace_back(buffer.data(), n);
        }
        EXPECT_EQ(buffer[bufferSize], '#') << "nothing is written behind the buffer";
        CloseDataFile(file);
        return lines;
    }
    TempTree tree_;
};

using Lines = std::vector<std::string>;

TEST_F(DataLines, LinesEndOnlyAtCrLf) {
    // A lone LF stays inside the line, and CR LF CR LF gives an empty line. A NUL byte ends the
    // data. With size 4, only 3 bytes fit beside the terminator, so "abcdefgh" becomes "abc",
    // "def", "gh".
    EXPECT_EQ(AllLines("ab\r\ncd", 16), (Lines{"ab", "cd"}));
    EXPECT_EQ(AllLines("ab\r\ncd", 16, 1), (Lines{"ab", "cd"})) << "asynchronous file";
    EXPECT_EQ(AllLines("a\nb\nc", 16), (Lines{"a\nb\nc"}));
    EXPECT_EQ(AllLines("ab\r\n\r\ncd\r\n", 16), (Lines{"ab", "", "cd"}));
    EXPECT_EQ(AllLines("abcdefgh", 4), (Lines{"abc", "def", "gh"}));
    EXPECT_EQ(AllLines("ab\0cd", 16), (Lines{"ab"}));
    EXPECT_EQ(AllLines("", 16), (Lines{}));
}

TEST_F(DataLines, ShiftJisCharacterIsNeverCut) {
    // 0x83 0x5C is one character; with 4 bytes of room it cannot follow "ab".
    EXPECT_EQ(AllLines("ab\x83\x5C"
                       "cd",
                       4),
              (Lines{"ab",
                     "\x83\x5C"
                     "c",
                     "d"}));
    // A trail byte 0x0D followed by 0x0A is no line end.
    EXPECT_EQ(AllLines("\x83\x0D\nx", 16), (Lines{"\x83\x0D\nx"}));
}

TEST_F(DataLines, LoneLeadByteAtTheEndDoesNotLoop) {
    // With size 2, only one byte fits. The lead is returned alone rather than the reader making no
    // progress.
    EXPECT_EQ(AllLines("ab\x83", 16), (Lines{"ab\x83"}));
    EXPECT_EQ(AllLines("\x83\x5C", 2), (Lines{"\x83", "\x5C"}));
}

TEST_F(DataLines, LeadBytesFollowTheEngineCharset) {
    // 0xA0 leads only where every byte with the high bit set does; 0xFD leads in no charset.
    struct Case {
        CharsetIndex charset;
        const char* bytes;
        Lines lines;
    };
    const Case cases[] = {
        {CharsetNone, "a\xA0\r\nb", {"a\xA0", "b"}},
        {CharsetHangul, "a\xA0\r\nb", {"a\xA0\r\nb"}},
        {CharsetShiftJis, "\xFD\r\n\xFC\r\n", {"\xFD", "\xFC\r\n"}},
        {CharsetGb2312, "\x80", {"\x80"}},
        {CharsetShiftJis, "\x81\x81\r\n\x9F", {"\x81\x81", "\x9F"}},
    };
    // The charset and code page are saved here and restored at the end, so later tests read with
    // the previous setting.
    const CharsetIndex previous = EngineCharset();
    const int previousPage = EngineCodePage();
    for (const Case& c : cases) {
        SetEngineCharset(c.charset, 0);
        EXPECT_EQ(AllLines(c.bytes, 16), c.lines) << c.charset << " " << c.bytes;
    }
    // A lead byte takes even a NUL with it: the line goes on to the CR LF.
    SetEngineCharset(CharsetBig5, 0);
    // The length 6 keeps the embedded NUL. Under Big5, 0xFF takes that NUL as its trail, so the
    // first line is 0xFF, NUL, 'z', which is 3 bytes. The second line is "w".
    DataFileHandle file = OpenWith(std::string("\xFF\0z\r\nw", 6));
    char buffer[16];
    EXPECT_EQ(ReadDataLine(buffer, sizeof buffer, file), 3);
    EXPECT_EQ(ReadDataLine(buffer, sizeof buffer, file), 1);
    CloseDataFile(file);
    SetEngineCharset(previous, previousPage);
}

TEST_F(DataLines, TinyBuffersAreSafe) {
    DataFileHandle file = OpenWith("abc\r\n");
    char buffer[2] = {'#', '#'};
    // Size 0 writes nothing. Size 1 leaves room only for the terminator, so it writes NUL and
    // still returns -1.
    EXPECT_EQ(ReadDataLine(buffer, 0, file), -1);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(ReadDataLine(buffer, 1, file), -1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
    EXPECT_EQ(ReadDataLine(buffer, 2, file), 1);
    EXPECT_STREQ(buffer, "a");
    CloseDataFile(file);
}

TEST_F(DataLines, ReadDataByteTakesFFForTheEnd) {
    DataFileHandle file =
        OpenWith(std::string("a\xFF"
                             "b",
                             3));
    EXPECT_EQ(ReadDataByte(file), 'a');
    // A 0xFF byte comes back as -1, the same as the end of the file. Reading still goes on to 'b'.
    EXPECT_EQ(ReadDataByte(file), -1);
    EXPECT_EQ(ReadDataByte(file), 'b');
    EXPECT_EQ(ReadDataByte(file), -1);
    EXPECT_EQ(IsDataFileAtEnd(file), -1);
    CloseDataFile(file);
}

TEST(MemoryReaderTest, ReadsWholeItemsThenTheRest) {
    const std::string data = CountingBytes(12);
    MemoryReader* reader = OpenMemoryReader(data.data(), 12);
    ASSERT_NE(reader, nullptr);
    StreamHandle h = ToStreamHandle(reader);
    const StreamFunctions& s = *GetMemoryReaderStreamFunctions();
    unsigned char out[12] = {};
    ASSERT_EQ(s.Seek(h, 2, 0), 0);
    // After seeking to 2, 10 bytes remain. Three 4-byte items are asked for, but only two whole
    // items fit, so the position ends at 10.
    EXPECT_EQ(s.Read(out, 4, 3, h), 2u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(s.Tell(h), 10);
    std::memset(out, 0, sizeof out);
    // The trailing 2 bytes are copied and counted as an item. Out[2] keeps its memset zero.
    EXPECT_EQ(s.Read(out, 4, 1, h), 1u) << "two bytes left count as one item";
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(s.Eof(h), 0);
    EXPECT_EQ(s.Read(out, 4, 1, h), 0u);
    // Eof turns to 1 only after a read that found nothing.
    EXPECT_EQ(s.Eof(h), 1);
    EXPECT_EQ(s.Read(out, 1, 0, h), 0u);
    EXPECT_EQ(s.Idle(h), 1);
    EXPECT_EQ(s.Close(h), 0);
}

TEST(MemoryReaderTest, SeekClampsIntoTheData) {
    const std::string data = CountingBytes(8);
    MemoryReader* reader = OpenMemoryReader(data.data(), 8);
    StreamHandle h = ToStreamHandle(reader);
    struct Case {
        int offset, origin, want;
    };
    // The origins act as start, current and end. Each case, traced: end+5 clamps to 8, -3 clamps
    // to 0, current 4-10 clamps to 0, end-2 gives 6, and 1<<30 from current clamps to 8.
    for (Case c : {Case{5, 2, 8}, Case{-3, 0, 0}, Case{4, 0, 4}, Case{-10, 1, 0}, Case{-2, 2, 6},
                   Case{1 << 30, 1, 8}}) {
        MemoryReaderSeek(h, c.offset, c.origin);
        EXPECT_EQ(MemoryReaderTell(h), c.want) << c.offset << "," << c.origin;
    }
    CloseMemoryReader(h);
}

TEST(StreamTables, DataFileTableReadsAFile) {
    InstallFileFunctions(nullptr);
    TempTree tree;
    tree.Write("s.bin", CountingBytes());
    const StreamFunctions& s = *GetDataFileStreamFunctions();
    // The data-file handle serves directly as a StreamHandle. Seeking to 3 and reading one 4-byte
    // item leaves Tell at 7.
    StreamHandle h = OpenDataFile(tree.Windows("s.bin").c_str(), 0);
    ASSERT_NE(h, 0);
    unsigned char out[4] = {};
    EXPECT_EQ(s.Seek(h, 3, 0), 0);
    EXPECT_EQ(s.Read(out, 4, 1, h), 1u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(s.Tell(h), 7);
    EXPECT_EQ(s.Idle(h), 1);
    EXPECT_EQ(s.Eof(h), 0);
    EXPECT_EQ(s.Close(h), 0);
}

}  // namespace
