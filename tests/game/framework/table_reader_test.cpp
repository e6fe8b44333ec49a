#include "game/framework/table_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

class TableReaderTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = std::filesystem::path(folder_) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

struct LineCase {
    const char* line;
    bool fails;
    std::vector<int> values;  // the values array after the read (capacity 4, filled with 99)
};

TEST_F(TableReaderTest, NumberLinesFollowTheFieldRules) {
    const LineCase cases[] = {
        {"i,1,2,3", false, {1, 2, 3, 99}},
        {"i,1, 2", true, {1, 99, 99, 99}},  // a blank is not a number character
        {"i,\t4,\t5", false, {4, 5, 99, 99}},
        {"i,-10,3.7", false, {-10, 3, 99, 99}},
        {"i,7//comment", false, {7, 99, 99, 99}},
        {"i,1,2,", false, {1, 2, 0, 99}},
        {"i,4294967295", false, {-1, 99, 99, 99}},  // atoi's 32-bit wrap
        {"", true, {99, 99, 99, 99}},
        {"#,1", true, {99, 99, 99, 99}},
        {"i,1,2,3,4,5", true, {1, 2, 3, 4}},  // a fifth value does not fit: refused
        // Tabs vanish anywhere in a field; the sign only leads; digits stop at '-', '.', '/'.
        {"i,\t-\t1\t2\t,3", false, {-12, 3, 99, 99}},
        {"i,1-2,--3,-,.5", false, {1, 0, 0, 0}},
        {"i,1/2,5/", false, {1, 5, 99, 99}},
        {"i,5//,6", false, {5, 99, 99, 99}},
        {"i,5/\t/6", false, {5, 99, 99, 99}},  // no comment: the tab splits the slashes
        {"i,", false, {0, 99, 99, 99}},
        {"i", false, {0, 99, 99, 99}},
        {"i//5", false, {0, 99, 99, 99}},  // the second character is skipped, whatever it is
        {"ix7,8", false, {7, 8, 99, 99}},
        {"i,1,,\t", false, {1, 0, 0, 99}},
        {"i,2147483648,-2147483649,99999999999", false, {INT_MIN, INT_MAX, 1215752191, 99}},
        {"i,1,2,x3", true, {1, 2, 99, 99}},  // values before the bad field are stored
        {"i,1,2,3,4,", true, {1, 2, 3, 4}},
        {"i,1,2,3,4//,5", false, {1, 2, 3, 4}},
        {"i,1\x83", true, {99, 99, 99, 99}},
        {"s,1", false, {99, 99, 99, 99}},
        // Three-digit fields and their near misses: a byte above '9', a '/' or '-' before the
        // digits, a tab among them, no comma behind them.
        {"i,012,987,12:,3", true, {12, 987, 99, 99}},
        {"i,/12,-12,1\t2,345", false, {0, -12, 12, 345}},
        // Runs of three-digit fields, read two at a time where they pair up, and near misses
        // in either half of a pair.
        {"i,999,000,100,001", false, {999, 0, 100, 1}},
        {"i,111,222,333,444,555", true, {111, 222, 333, 444}},
        {"i,123,45:,6", true, {123, 99, 99, 99}},
        {"i,123,4\t5,678,9", false, {123, 45, 678, 9}},
        {"i,1234,567,890", false, {1234, 567, 890, 99}},
        {"i,12,,345,678", false, {12, 0, 345, 678}},
        // Eight-digit fields and their near misses.
        {"i,12345678,00000001,99999999,87654321", false, {12345678, 1, 99999999, 87654321}},
        {"i,1234\t5678,-2345678,/2345678,123456789", false, {12345678, -2345678, 0, 123456789}},
        {"i,90817263,1234567:,1", true, {90817263, 99, 99, 99}},
    };
    for (const LineCase& c : cases) {
        Write("t.txt", std::string(c.line) + "\r\n");
        TableReader reader("t.txt");
        std::vector<int> values(4, 99);
        EXPECT_EQ(reader.ReadTableLine(values), c.fails) << c.line;
        EXPECT_EQ(values, c.values) << c.line;
    }
}

TEST_F(TableReaderTest, FieldsHoldUpTo127CharactersTabsNotCounted) {
    const std::string zeros(126, '0');
    struct FieldCase {
        std::string line;
        bool fails;
        int value;
    };
    const FieldCase cases[] = {
        {"i," + zeros + "7", false, 7},     {"i," + zeros + "\t\t7\t", false, 7},
        {"i," + zeros + "07", true, 99},    {"i," + zeros + "..", true, 99},
        {"i,-" + zeros + "7", true, 99},    {"i," + zeros + "1//" + zeros, false, 1},
        {"i,3,\t" + zeros + "00", true, 3}, {"i,\t" + std::string(300, '\t') + "-4", false, -4},
    };
    for (const FieldCase& c : cases) {
        Write("t.txt", c.line + "\r\n");
        TableReader reader("t.txt");
        std::vector<int> values(2, 99);
        EXPECT_EQ(reader.ReadTableLine(values), c.fails) << c.line;
        EXPECT_EQ(values[0], c.value) << c.line;
    }
}

TEST_F(TableReaderTest, TextLinesAndTheirLimits) {
    Write("t.txt", "s,Data/pic.png//x\r\ns,\tab\tc\r\ns,0123456789\r\n" + std::string("s,") +
                       std::string(128, 'a') + "\r\n");
    TableReader reader("t.txt");
    char text[13];
    ASSERT_FALSE(reader.ReadTableLine({}, text));
    EXPECT_STREQ(text, "Data/pic.png");
    ASSERT_FALSE(reader.ReadTableLine({}, text));
    EXPECT_STREQ(text, "abc");
    EXPECT_TRUE(reader.ReadTableLine({}, std::span<char>(text, 10)));  // 10 + NUL > 10
    char wide[200];
    EXPECT_TRUE(reader.ReadTableLine({}, wide));  // a field of 128 characters
    EXPECT_TRUE(reader.ReadTableLine({}, wide));  // the end
}

TEST_F(TableReaderTest, TextIsTheLastFieldWithoutTabs) {
    struct TextCase {
        std::string line;
        bool fails;
        const char* text;  // the text array (13 characters, "#" before the read) after it
    };
    const TextCase cases[] = {
        {"s,a,b\tc", false, "bc"},
        {"s,a//b,c", false, "a"},
        {"s,/a/ x", false, "/a/ x"},
        {"s,a,\t", false, ""},
        {"s", false, ""},
        {"sxabcdefghijkl", false, "abcdefghijkl"},
        {"s,abcdefghijklm", true, "#"},
        {"s," + std::string(128, 'a') + ",b", true, "#"},  // any field counts, not just the last
        {"s,\t" + std::string(127, 'a') + "\t,b", false, "b"},
        {std::string("s,\x83\0ab", 6), false, "\x83"},  // the lead byte's NUL ends the text
        {"i,5", false, "#"},
        {"x,5", true, "#"},
    };
    for (const TextCase& c : cases) {
        Write("t.txt", c.line + "\r\n");
        TableReader reader("t.txt");
        char text[13] = "#";
        EXPECT_EQ(reader.ReadTableLine({}, text), c.fails) << c.line;
        EXPECT_STREQ(text, c.text) << c.line;
    }
}

TEST_F(TableReaderTest, OnlyCrLfEndsALineAndLongLinesAreRefusedWhole) {
    // 1022 one-digit values make a line of exactly the limit; one digit more is too long.
    std::string longest = "i,1";
    for (int i = 1; i < 1022; ++i)
        longest += ",1";
    ASSERT_EQ(static_cast<int>(longest.size()), kTableLineLimit);
    std::string tooLong = longest + "2";
    Write("t.txt", "i,5\ni,6\r\n" + longest + "\r\n" + tooLong + "\r\ni,8\r\n");
    TableReader reader("t.txt");
    int value = 0;
    EXPECT_TRUE(reader.ReadTableLine({&value, 1}));  // "i,5\ni,6": the '\n' is no number
    std::vector<int> many(1022, 0);
    ASSERT_FALSE(reader.ReadTableLine(many));
    EXPECT_EQ(std::count(many.begin(), many.end(), 1), 1022);
    many.push_back(0);
    EXPECT_TRUE(reader.ReadTableLine(many));          // refused whole, not cut into values
    ASSERT_FALSE(reader.ReadTableLine({&value, 1}));  // the next line is intact
    EXPECT_EQ(value, 8);
}

TEST_F(TableReaderTest, ReadAtSkipsWholeLinesAndPeekLeavesTheLine) {
    Write("t.txt", "s,zero\r\ns," + std::string(600, 'x') + "\r\ni,2\r\n");
    TableReader reader("t.txt");
    int value = 0;
    char text[16];
    EXPECT_EQ(reader.BytesLeft(), 8 + 604 + 5);
    ASSERT_FALSE(reader.ReadTableLineAt(2, {&value, 1}));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(reader.BytesLeft(), 0);
    ASSERT_FALSE(reader.ReadTableLineAt(0, {}, text));
    EXPECT_STREQ(text, "zero");
    EXPECT_EQ(reader.PeekTableLineKind(), 's');
    EXPECT_TRUE(reader.ReadTableLine({}, text));  // 600 characters do not fit 16
    EXPECT_EQ(reader.PeekTableLineKind(), 'i');
    ASSERT_FALSE(reader.ReadTableLine({&value, 1}));
    EXPECT_EQ(reader.PeekTableLineKind(), -1);
}

// The installed file calls with reads counted; the previous set comes back at the end.
class CountedReads {
public:
    CountedReads() : previous_(gFileAccessFunctions) {
        sPrevious = previous_;
        sReads = 0;
        FileAccessFunctions counted = previous_;
        counted.Read = [](void* buffer, std::size_t itemSize, std::size_t itemCount,
                          DataFileHandle file) {
            ++sReads;
            return sPrevious.Read(buffer, itemSize, itemCount, file);
        };
        InstallFileFunctions(&counted);
    }
    ~CountedReads() { InstallFileFunctions(&previous_); }
    CountedReads(const CountedReads&) = delete;
    CountedReads& operator=(const CountedReads&) = delete;
    int Reads() const { return sReads; }

private:
    static inline FileAccessFunctions sPrevious{};
    static inline int sReads = 0;
    FileAccessFunctions previous_;
};

TEST_F(TableReaderTest, AVeryLongLineIsSkippedInBlocks) {
    // A quarter megabyte on one line, as a damaged save may hold, between two good lines.
    constexpr int kLongLine = 1 << 18;
    Write("t.txt", "i,1\r\ni," + std::string(kLongLine, '7') + "\r\ni,8\r\n");
    TableReader reader("t.txt");
    CountedReads counted;
    int value = 0;
    ASSERT_FALSE(reader.ReadTableLine({&value, 1}));
    EXPECT_TRUE(reader.ReadTableLine({&value, 1}));  // refused whole
    ASSERT_FALSE(reader.ReadTableLine({&value, 1}));
    EXPECT_EQ(value, 8);
    EXPECT_LT(counted.Reads(), kLongLine / 1024);
}

TEST_F(TableReaderTest, ExactNumberLinesTakeAllOrNothing) {
    struct ExactCase {
        const char* line;
        int least;
        bool read;
        std::vector<int> values;  // after the read (3 entries, 99 before it)
    };
    const ExactCase cases[] = {
        {"i,1,2,3", INT_MIN, true, {1, 2, 3}},
        {"i,1,2", INT_MIN, false, {99, 99, 99}},
        {"i,1,2,3,4", INT_MIN, false, {99, 99, 99}},
        {"i,1,2,3,4,5", INT_MIN, false, {99, 99, 99}},
        {"i,1,-2,3", 0, false, {99, 99, 99}},
        {"i,1,0,3", 0, true, {1, 0, 3}},
        {"i,1,x,3", INT_MIN, false, {99, 99, 99}},
        {"s,1,2,3", INT_MIN, false, {99, 99, 99}},
        // INT_MIN is what the reader takes for a value the line did not hold.
        {"i,1,2,-2147483648", INT_MIN, false, {99, 99, 99}},
        {"i,1,2,3,-2147483648", INT_MIN, true, {1, 2, 3}},
    };
    for (const ExactCase& c : cases) {
        Write("t.txt", std::string(c.line) + "\r\ni,7\r\n");
        TableReader reader("t.txt");
        std::vector<int> values(3, 99);
        EXPECT_EQ(ReadExactNumberLine(reader, values, kTableLineLimit, c.least), c.read) << c.line;
        EXPECT_EQ(values, c.values) << c.line;
        int next = 0;
        EXPECT_TRUE(ReadExactNumberLine(reader, {&next, 1}, kTableLineLimit)) << c.line;
        EXPECT_EQ(next, 7) << c.line;
    }
    // No values: the line is read and refused.
    Write("t.txt", "i,1\r\ni,7\r\n");
    TableReader reader("t.txt");
    EXPECT_FALSE(ReadExactNumberLine(reader, {}, kTableLineLimit));
    EXPECT_EQ(reader.PeekTableLineKind(), 'i');
    int next = 0;
    EXPECT_TRUE(ReadExactNumberLine(reader, {&next, 1}, kTableLineLimit));
    EXPECT_EQ(next, 7);
}

TEST_F(TableReaderTest, MissingFileFailsEveryRead) {
    TableReader reader;
    reader.OpenTableClearFirst("nothing.txt");
    int value = 0;
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.BytesLeft(), -1);
    EXPECT_TRUE(reader.ReadTableLine({&value, 1}));
    EXPECT_TRUE(reader.ReadTableLineAt(0, {&value, 1}));
    EXPECT_EQ(reader.PeekTableLineKind(), -1);
}

// Line N of the data directory names data file N; a line that names none says why.
TEST_F(TableReaderTest, DataDirectoryNamesTheFiles) {
    Write("Data/address.txt", "s,Data/font.txt\r\ns,Data/input.txt\r\n\r\ns,\r\ni,1\r\nx,a\r\ns," +
                                  std::string(128, 'a') + "\r\ns," + std::string(3000, 'a') +
                                  "\r\ns,\t" + std::string(127, 'a') + "\r\n");
    Write("Data/input.txt", "i,1\r\ni,14\r\n");
    EXPECT_EQ(DataDirectoryPath(0), "Data/font.txt");
    EXPECT_EQ(DataDirectoryPath(9), "");
    const DataDirectory directory = DataDirectory::Read();
    using enum DirectoryLineFault;
    const DirectoryLineFault why[] = {kNone,    kNone,    kBlank,   kBlank, kNotText,
                                      kNotText, kTooLong, kTooLong, kNone,  kMissing};
    for (int line = 0; line < 10; ++line)
        EXPECT_EQ(directory.Fault(line), why[line]) << line;
    EXPECT_EQ(directory.Path(8), std::string(127, 'a'));
    EXPECT_EQ(directory.Lines(), 9);
    TableReader reader;
    ASSERT_TRUE(OpenDirectoryTable(reader, 1));
    int devices = 0, buttons = 0;
    ASSERT_FALSE(reader.ReadTableLine({&devices, 1}));
    ASSERT_FALSE(reader.ReadTableLine({&buttons, 1}));
    EXPECT_EQ(devices, 1);
    EXPECT_EQ(buttons, 14);
    EXPECT_FALSE(OpenDirectoryTable(reader, 0));  // named but missing
}

// A reading of the data directory is refused whichever of its reads fails and wherever one
// stops short, never taken whole with its later lines shifted: the skip past a line too long
// reads too, a block at a time, and a line more than a block over its limit can fail in a
// later block of the skip.
TEST_F(TableReaderTest, ADirectoryReadThatFailsAnywhereIsNeverTakenForWhole) {
    std::string text = "s,Data/a.txt\r\ns," + std::string(5000, 'x') + "\r\nx,Data/b.txt\r\n\r\n";
    for (int line = 4; line < 10; ++line)
        text += "s,Data/line" + std::to_string(line) + ".txt\r\n";
    text += "s," + std::string(kTableLineLimit + 3 * 4096, 'y') + "\r\ns,Data/line11.txt\r\n";
    Write("Data/address.txt", text);
    const std::string path = (std::filesystem::path(folder_) / "Data/address.txt").string();
    const auto paths = [](const DataDirectory& directory) {
        std::vector<std::string> all;
        for (int line = 0; line < 12; ++line) {
            all.push_back(directory.Path(line));
            all.push_back(std::to_string(static_cast<int>(directory.Fault(line))));
        }
        return all;
    };
    host_->PlanFileFaults({0, EIO, false, path});
    const DataDirectory clean = DataDirectory::Read();
    const std::vector<int> lengths = host_->FileCallRunLengths();
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    ASSERT_TRUE(clean.Readable());
    EXPECT_EQ(clean.Path(1), "");
    EXPECT_EQ(clean.Path(3), "");
    EXPECT_EQ(clean.Path(9), "Data/line9.txt");
    EXPECT_EQ(clean.Fault(10), DirectoryLineFault::kTooLong);
    EXPECT_EQ(clean.Path(11), "Data/line11.txt");
    std::vector<host::FileFaultPlan> plans;
    for (std::size_t at = 1; at <= seen.size(); ++at) {
        if (seen[at - 1].rfind("read ", 0) != 0) continue;
        for (int k = 1; k <= lengths[at - 1]; ++k)
            plans.push_back({static_cast<int>(at), EIO, false, path, k});
        for (long long byte = 1; byte < static_cast<long long>(text.size()); byte += 97)
            plans.push_back({static_cast<int>(at), EIO, false, path, 1, byte});
    }
    ASSERT_GT(plans.size(), 3u);
    for (const host::FileFaultPlan& plan : plans) {
        SCOPED_TRACE("read " + std::to_string(plan.callInRun) + ", byte " +
                     std::to_string(plan.atByte));
        host_->PlanFileFaults(plan);
        const DataDirectory directory = DataDirectory::Read();
        host_->ClearFileFaults();
        if (directory.Readable()) EXPECT_EQ(paths(directory), paths(clean));
        EXPECT_FALSE(directory.Readable());
    }
}

}  // namespace
