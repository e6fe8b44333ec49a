// Formatted reading of data files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
#include "engine/files/scan.h"
#include "temp_tree.h"

namespace {

// Each Open rewrites scan.txt and reopens it, closing any earlier handle, so one test can run
// several inputs through file_.
class Scan : public ::testing::Test {
protected:
    void SetUp() override { InstallFileFunctions(nullptr); }
    void TearDown() override {
        if (file_) CloseDataFile(file_);
    }
    DataFileHandle Open(const std::string& bytes, int async = 0) {
        if (file_) CloseDataFile(file_);
        tree_.Write("scan.txt", bytes);
        file_ = OpenDataFile(tree_.Windows("scan.txt").c_str(), async);
        EXPECT_NE(file_, 0);
        return file_;
    }
    // The next byte left in the file, or -1.
    int NextByte() {
        unsigned char byte;
        return ReadDataFile(&byte, 1, 1, file_) ? byte : -1;
    }
    TempTree tree_;
    DataFileHandle file_ = 0;
};

TEST_F(Scan, DecimalCases) {
    struct Case {
        const char* text;
        const char* format;
        int result;
        int value;
        int next;
    };
    // value starts at 77, so a 77 left behind shows nothing was stored. A result of -1 means the
    // input ended before any conversion, 0 that a conversion failed. With "%1d" on "-5" the width
    // is used up by the sign, so nothing converts and '5' is left; "%*c" skips a byte without
    // counting it.
    const Case cases[] = {
        {"3", "%d", 1, 3, -1},         {"", "%d", -1, 77, -1},      {" \r\n ", "%d", -1, 77, -1},
        {"  -12x", "%d", 1, -12, 'x'}, {"1234", "%2d", 1, 12, '3'}, {"-5", "%1d", 0, 77, '5'},
        {"abc", "%d", 0, 77, 'a'},     {"\t7", "%d", 0, 77, '\t'},  // a tab is no blank
        {"42\r\n", "%u", 1, 42, '\r'}, {"777", "%o", 1, 511, -1},   {"1aF", "%x", 1, 0x1AF, -1},
        {"0x1A", "%x", 1, 0, 'x'},  // no 0x prefix for %x
        {"0x1A", "%i", 1, 26, -1},     {"017", "%i", 1, 15, -1},    {"0", "%i", 1, 0, -1},
        {"-0x10", "%i", 1, -16, -1},   {"x5", "%*c%d", 1, 5, -1},
    };
    for (const Case& c : cases) {
        Open(c.text);
        int value = 77;
        EXPECT_EQ(ScanDataFile(file_, c.format, &value), c.result) << c.text << " " << c.format;
        EXPECT_EQ(value, c.value) << c.text << " " << c.format;
        EXPECT_EQ(NextByte(), c.next) << c.text << " " << c.format;
    }
}

TEST_F(Scan, SizePrefixesChooseTheStoredWidth) {
    Open("-2 70000 123456789012");
    short s = 0;
    int i = 0;
    long long ll = 0;
    // i is zeroed first, so the bytes %Ld does not write add nothing and only the 16 stored bits
    // remain: 70000 - 65536 = 4464.
    EXPECT_EQ(ScanDataFile(file_, "%hd %Ld %I64d", &s, &i, &ll), 3);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(i, 70000 - 65536) << "an L integer is stored as 16 bits";
    EXPECT_EQ(ll, 123456789012LL);
}

TEST_F(Scan, LiteralMismatchConsumesTheByteAndGoesOn) {
    Open("1;2");
    int a = 0, b = 0;
    // The ';' fails to match ',' yet is consumed, so the scan goes on and still fills b.
    EXPECT_EQ(ScanDataFile(file_, "%d,%d", &a, &b), 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    Open("50%x");
    // %% matches one literal percent sign, leaving the x unread.
    EXPECT_EQ(ScanDataFile(file_, "%d%%", &a), 1);
    EXPECT_EQ(NextByte(), 'x');
    Open("ab9");
    EXPECT_EQ(ScanDataFile(file_, "ab%d", &a), 1);
    EXPECT_EQ(a, 9);
}

TEST_F(Scan, FloatingCases) {
    struct Case {
        const char* text;
        const char* format;
        int result;
        double value;
    };
    // A '+' is not taken as a sign, so "+1" converts nothing; a lone "." runs into the end and
    // gives -1, while ".x" gives 0.
    const Case cases[] = {
        {"1.5e2", "%f", 1, 150.0},  {"-.25", "%f", 1, -0.25}, {"+1", "%f", 0, 7.0},
        {"2.5E-1", "%lf", 1, 0.25}, {"3.", "%g", 1, 3.0},     {"1234", "%2f", 1, 12.0},
        {".x", "%f", 0, 7.0},       {".", "%f", -1, 7.0},     {"6e+1", "%lf", 1, 60.0},
    };
    for (const Case& c : cases) {
        Open(c.text);
        // A format with l stores a double and the others a float, so each case gets a target of
        // the matching size.
        if (std::strchr(c.format, 'l')) {
            double d = 7.0;
            EXPECT_EQ(ScanDataFile(file_, c.format, &d), c.result) << c.text;
            EXPECT_DOUBLE_EQ(d, c.value) << c.text;
        } else {
            float f = 7.0f;
            EXPECT_EQ(ScanDataFile(file_, c.format, &f), c.result) << c.text;
            EXPECT_FLOAT_EQ(f, static_cast<float>(c.value)) << c.text;
        }
    }
    Open("+1");
    float f;
    ScanDataFile(file_, "%f", &f);
    EXPECT_EQ(NextByte(), '+') << "the plus sign is stepped back over";
}

TEST_F(Scan, CharactersAndWords) {
    char text[16];
    // The '#' fill shows which bytes the scan wrote: "%3c" on a two-byte file stores both and a 0
    // in the third.
    std::memset(text, '#', sizeof text);
    Open("ab");
    EXPECT_EQ(ScanDataFile(file_, "%3c", text), 1);
    EXPECT_EQ(std::string(text, 3), std::string("ab\0", 3));

    Open("  hello world");
    EXPECT_EQ(ScanDataFile(file_, "%s", text), 1);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(NextByte(), ' ');

    // A word of two double-byte characters is copied whole, up to the blank.
    Open("\x83\x5C\x83\x41 x");
    EXPECT_EQ(ScanDataFile(file_, "%s", text), 1);
    EXPECT_STREQ(text, "\x83\x5C\x83\x41");

    Open("abcdef");
    EXPECT_EQ(ScanDataFile(file_, "%4s", text), 1);
    EXPECT_STREQ(text, "abcd");
}

TEST_F(Scan, WideCharactersUseTheCodePage) {
    char16_t wide[8] = {};
    Open("A\x82\xA0");  // "A" and hiragana a
    // %S fills char16_t units converted through the code page and ends them with 0.
    EXPECT_EQ(ScanDataFile(file_, "%S", wide), 1);
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[1], u'\u3042');
    EXPECT_EQ(wide[2], 0);
}

TEST_F(Scan, ScanSets) {
    char text[16];
    Open("abcd");
    EXPECT_EQ(ScanDataFile(file_, "%[a-c]", text), 1);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(NextByte(), 'd');

    Open("xy,z");
    EXPECT_EQ(ScanDataFile(file_, "%[^,]", text), 1);
    EXPECT_STREQ(text, "xy");
    EXPECT_EQ(NextByte(), ',');

    Open("cba-");
    // A range written high to low still covers c to a, and a '-' right before ']' is taken
    // literally.
    EXPECT_EQ(ScanDataFile(file_, "%[c-a-]", text), 1) << "reversed range, then a literal -";
    EXPECT_STREQ(text, "cba-");

    Open("zzz");
    // The result still counts 1, and an empty string is stored.
    EXPECT_EQ(ScanDataFile(file_, "%[a]", text), 1) << "counts without a match";
    EXPECT_STREQ(text, "");

    Open("\x83\x5Cq");
    // The set holds one double-byte character; both of its bytes match and q is left.
    EXPECT_EQ(ScanDataFile(file_, "%[\x83\x5C]", text), 1);
    EXPECT_STREQ(text, "\x83\x5C");
    EXPECT_EQ(NextByte(), 'q');

    Open("aaaa");
    EXPECT_EQ(ScanDataFile(file_, "%2[a]", text), 1);
    EXPECT_STREQ(text, "aa");
    Open("aaaa");
    EXPECT_EQ(ScanDataFile(file_, "%l[a]", text), 0) << "a size prefix stops the scan";
}

TEST_F(Scan, FormatEndingInsideAConversionStops) {
    int value = 5;
    // Each format ends in the middle of a conversion, and the scan returns 0 for every one of
    // them.
    for (const char* format : {"%", "%l", "%I6", "%5", "%*", "%[ab", "%[^"}) {
        Open("12 34");
        EXPECT_EQ(ScanDataFile(file_, format, &value), 0) << format;
    }
    Open("12");
    // A trailing '%' after a finished conversion does not undo the count of 1.
    EXPECT_EQ(ScanDataFile(file_, "%d%", &value), 1);
    EXPECT_EQ(value, 12);
    Open("12");
    EXPECT_EQ(ScanDataFile(file_, "%0d", &value), 0) << "a width of 0 stops the scan";
}

TEST_F(Scan, LongNumbersAndTextsStayInTheirBuffers) {
    // A 400-digit number, a 2000-byte word and a float with 300-digit parts must each convert
    // within the scanner's own buffers; the word comes back cut to 511 bytes.
    std::string digits(400, '9');
    Open(digits + " 5");
    int value = 0;
    EXPECT_EQ(ScanDataFile(file_, "%d", &value), 1);
    std::string longWord(2000, 'w');
    Open(longWord);
    // The buffer is zero-filled and larger than the word, so strlen measures exactly what the scan
    // stored.
    std::string text(2000, '\0');
    EXPECT_EQ(ScanDataFile(file_, "%s", text.data()), 1);
    EXPECT_EQ(std::strlen(text.c_str()), 511u);
    Open(std::string(300, '1') + "." + std::string(300, '2') + "e" + std::string(300, '9'));
    double d = 0;
    EXPECT_EQ(ScanDataFile(file_, "%lf", &d), 1);
}

TEST_F(Scan, AsynchronousFileReadsTheSame) {
    Open("  -12x 7", 1);
    int a = 0, b = 0;
    EXPECT_EQ(ScanDataFile(file_, "%dx%d", &a, &b), 2);
    EXPECT_EQ(a, -12);
    EXPECT_EQ(b, 7);
}

TEST_F(Scan, SkipBlanksReportsTheEnd) {
    // The skip stops at the tab, which is no blank, and ended becomes 0; with only blanks left it
    // becomes 1.
    Open(" \r\n\tx");
    int ended = 5;
    EXPECT_EQ(SkipDataFileBlanks(file_, &ended), 0);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(NextByte(), '\t');
    Open("  ");
    SkipDataFileBlanks(file_, &ended);
    EXPECT_EQ(ended, 1);
}

}  // namespace

namespace {

// The game reads its window scale code this way at start-up.
int ReadScaleCode(const TempTree& tree) {
    // A missing file or a failed scan leaves code at 0, which is what the caller gets back.
    std::string path = tree.Windows() + "\\Save\\config.dat";
    int code = 0;
    DataFileHandle file = OpenDataFile(path.c_str(), 0);
    if (file) {
        // Only the leading number is read; anything after it on the line, such as " // three", is
        // left unread.
        ScanDataFile(file, "%d", &code);
        CloseDataFile(file);
    }
    return code;
}

TEST(ConfigFile, ScaleCodeThroughScanDataFile) {
    InstallFileFunctions(nullptr);
    struct Case {
        const char* text;
        int code;
    };
    // Each case gets its own tree, so no file carries over from one case to the next.
    for (Case c : {Case{"0", 0}, Case{"1", 1}, Case{"2\r\n", 2}, Case{"3 // three", 3},
                   Case{"7", 7}, Case{"-1", -1}, Case{"", 0}, Case{"x", 0}}) {
        TempTree tree;
        tree.Write("Save/config.dat", c.text);
        EXPECT_EQ(ReadScaleCode(tree), c.code) << c.text;
    }
    TempTree empty;
    EXPECT_EQ(ReadScaleCode(empty), 0) << "a missing file";
}

}  // namespace
