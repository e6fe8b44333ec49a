/*
 * Checks the engine's string, number-text and memory helpers with a double-byte charset in force.
 * The fixtures set Shift-JIS (code page 932) before each test and clear it after, so byte scans
 * step over both bytes of a lead/trail pair. Tests cover finding a byte, upper-casing, copying and
 * comparing, formatting, ParseDecimal with wrap-around, IntToString across bases, and MemFill,
 * MemCompare, MemCopy and MemMove, including overlapping moves.
 */
#include "engine/core/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "engine/core/memory_ops.h"
#include "engine/fonts/double_byte.h"

namespace {

// 0x83 0x5C and 0x95 0x5C: characters whose second byte is a backslash;
// 0x83 0x61: one whose second byte is the letter a.
constexpr const char* kKatakanaBackslash = "\x83\x5C";
constexpr const char* kKatakanaLetterA = "\x83\x61";

class Strings : public testing::Test {
protected:
    void SetUp() override { SetEngineCharset(CharsetShiftJis, 932); }
    void TearDown() override { SetEngineCharset(CharsetNone, 0); }
};

TEST_F(Strings, FindByteSkipsTrailBytes) {
    // Offsets: "dir" takes 0–2, the two pairs take 3–6 with backslash trail bytes at 4 and 6, 'x'
    // is at 7 and the real backslash at 8.
    const std::string text = std::string("dir") + kKatakanaBackslash + "\x95\x5C" + "x\\y";
    const char* found = StrFindByte(text.c_str(), '\\');
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found - text.c_str(), 8);

    const std::string letters = std::string(kKatakanaLetterA) + "ba";
    // The 'a' at offset 1 is a trail byte and is skipped, so the match is the 'a' at offset 3.
    EXPECT_EQ(StrFindByte(letters.c_str(), 'a') - letters.c_str(), 3);
    EXPECT_EQ(StrFindByte(kKatakanaBackslash, '\\'), nullptr);
    EXPECT_EQ(StrFindByte("", 'a'), nullptr);
    EXPECT_EQ(StrFindByte("abc", 'z'), nullptr);
}

TEST_F(Strings, FindByteStopsAtLoneLeadByte) {
    // Exactly sized heap block: a read past the terminator is caught by AddressSanitizer.
    auto* text = new char[3]{'a', '\x83', '\0'};
    // A lead byte directly before the NUL must not take the NUL as its trail byte, or the scan
    // would run past the string.
    EXPECT_EQ(StrFindByte(text, 'z'), nullptr);
    EXPECT_EQ(StrFindByte(text, 'a'), text);
    // Even the lead byte's own value is not reported as a match here.
    EXPECT_EQ(StrFindByte(text, 0x83), nullptr);
    delete[] text;
}

TEST_F(Strings, ToUpperLeavesTrailLetters) {
    std::string text = std::string("ab") + kKatakanaLetterA + "z\x82\x81q";
    // The return value points at the terminating NUL. The trail 'a' (0x61) and the pair 0x82 0x81
    // stay unchanged, while single-byte letters around them are upper-cased.
    char* end = StrToUpper(text.data());
    EXPECT_EQ(text, std::string("AB") + kKatakanaLetterA + "Z\x82\x81Q");
    EXPECT_EQ(end, text.data() + text.size());
}

TEST_F(Strings, ToUpperStopsAtLoneLeadByte) {
    auto* text = new char[4]{'a', 'b', '\x83', '\0'};
    char* end = StrToUpper(text);
    // The scan stops on the lone lead byte at the NUL, so the pointer returned is text + 3.
    EXPECT_EQ(end, text + 3);
    EXPECT_EQ(std::string(text), "AB\x83");
    delete[] text;
}

TEST_F(Strings, ToUpperFollowsEngineCharset) {
    // Under Hangul every high byte is a lead, so the 'a' after 0xB1 is a trail byte;
    // under Shift-JIS 0xB1 is a half-width katakana and the 'a' is a letter.
    std::string text =
        "\xB1"
        "a";
    SetEngineCharset(CharsetHangul, 949);
    StrToUpper(text.data());
    EXPECT_EQ(text,
              "\xB1"
              "a");
    SetEngineCharset(CharsetShiftJis, 932);
    StrToUpper(text.data());
    EXPECT_EQ(text,
              "\xB1"
              "A");
}

TEST_F(Strings, CopyN) {
    struct {
        const char* source;
        int n;
        const char* expected;
    } const cases[] = {{"abcdef", 3, "abc"}, {"ab", 5, "ab"}, {"abc", 0, ""}, {"abc", -4, ""}};
    // At most n characters are copied, then a NUL; n of zero or less gives an empty string. For
    // example, "abcdef" with n = 3 writes "abc" and a NUL, and buffer[4] keeps its 'X'.
    for (const auto& c : cases) {
        char buffer[8];
        std::memset(buffer, 'X', sizeof buffer);
        StrCopyN(buffer, c.source, c.n);
        EXPECT_STREQ(buffer, c.expected) << c.source << " " << c.n;
        EXPECT_EQ(buffer[std::strlen(c.expected) + 1], 'X') << "wrote past the NUL";
    }
}

TEST_F(Strings, CopyAndCompare) {
    char buffer[16];
    StrCopy(buffer, "hello");
    EXPECT_STREQ(buffer, "hello");
    // StrCompare returns 0 for equal strings and 1 for any difference, including a string that is
    // a prefix of the other.
    EXPECT_EQ(StrCompare("abc", "abc"), 0);
    EXPECT_EQ(StrCompare("abc", "abd"), 1);
    EXPECT_EQ(StrCompare("abd", "abc"), 1);  // never an order
    EXPECT_EQ(StrCompare("ab", "abc"), 1);
    EXPECT_EQ(StrCompare("", ""), 0);
    // StrCompareN compares n bytes, also behind a NUL.
    const char a[] = {'a', 0, 'x'};
    const char b[] = {'a', 0, 'y'};
    EXPECT_EQ(StrCompareN(a, b, 2), 0);
    EXPECT_EQ(StrCompareN(a, b, 3), 1);
    // A count of zero or less compares nothing and reports the strings as equal.
    EXPECT_EQ(StrCompareN("abc", "xyz", 0), 0);
    EXPECT_EQ(StrCompareN("abc", "xyz", -1), 0);
}

TEST_F(Strings, Format) {
    char buffer[64];
    // FormatString returns 0 on success.
    EXPECT_EQ(FormatString(buffer, "%d-%s", 42, "x"), 0);
    EXPECT_STREQ(buffer, "42-x");
}

struct ParseCase {
    const char* text;
    int expected;
};

// Parameterised tests do not derive from Strings, so the charset is set here as well.
class ParseDecimalCases : public testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override { SetEngineCharset(CharsetShiftJis, 932); }
    void TearDown() override { SetEngineCharset(CharsetNone, 0); }
};

TEST_P(ParseDecimalCases, Parses) {
    EXPECT_EQ(ParseDecimal(GetParam().text), GetParam().expected) << GetParam().text;
}

// ParseDecimal skips to the first digit or minus sign, returns -1 if there is none and stops at
// the first byte after that which is not a digit. A minus sign with no digit after it gives 0, so
// "a-b5" never reaches the 5. Digits accumulate modulo 2^32, so "2147483648" reads as INT_MIN and
// 10^20 - 1 reads as 1661992959. A trail byte that equals a minus sign or digit is skipped, and a
// lone lead byte gives -1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimalCases,
    testing::Values(ParseCase{"x-12y", -12}, ParseCase{"abc", -1}, ParseCase{"", -1},
                    ParseCase{"-", 0}, ParseCase{"a-b5", 0}, ParseCase{"007", 7},
                    ParseCase{"  42 17", 42}, ParseCase{"2147483647", INT_MAX},
                    // Beyond the int range the sum wraps modulo 2^32.
                    ParseCase{"-2147483648", INT_MIN}, ParseCase{"2147483648", INT_MIN},
                    ParseCase{"-2147483649", INT_MAX}, ParseCase{"4294967295", -1},
                    ParseCase{"4294967296", 0}, ParseCase{"99999999999999999999", 1661992959},
                    ParseCase{"-99999999999999999999", -1661992959},
                    // 32 digits are read, the 33rd is not.
                    ParseCase{"00000000000000000000000000000012"
                              "3",
                              12},
                    ParseCase{"\x83\x5C"
                              "5",
                              5},
                    ParseCase{"\x83", -1}));

struct IntCase {
    int value;
    int base;
    const char* expected;
};

class IntToStringCases : public testing::TestWithParam<IntCase> {};

TEST_P(IntToStringCases, Writes) {
    // The buffer is pre-filled with 'X' so the string comparison shows that a NUL was written.
    char buffer[40];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(IntToString(GetParam().value, buffer, GetParam().base), buffer);
    EXPECT_STREQ(buffer, GetParam().expected);
}

// Bases outside 2–36 give an empty string. Negative values are written as a minus sign followed by
// the magnitude in that base, so INT_MIN in base 2 is a minus sign, a 1 and 31 zeros.
INSTANTIATE_TEST_SUITE_P(Values, IntToStringCases,
                         testing::Values(IntCase{255, 16, "ff"}, IntCase{-5, 10, "-5"},
                                         IntCase{0, 10, "0"}, IntCase{0, 2, "0"},
                                         IntCase{35, 36, "z"}, IntCase{INT_MAX, 10, "2147483647"},
                                         IntCase{INT_MIN, 10, "-2147483648"},
                                         IntCase{INT_MIN, 2, "-10000000000000000000000000000000"},
                                         IntCase{-1, 16, "-1"}, IntCase{5, 1, ""},
                                         IntCase{5, 37, ""}, IntCase{5, 0, ""}));

TEST(MemoryOps, FillCompareCopyMove) {
    unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char b[8] = {};
    // A count of 0 writes nothing.
    MemFill(b, 0xAB, 0);
    EXPECT_EQ(b[0], 0);
    MemFill(b, 0x1AB, 3);  // only the low byte is stored
    EXPECT_EQ(b[2], 0xAB);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(MemCompare(a, b, 0), 0);
    // Like StrCompare, MemCompare returns 1 for any difference.
    EXPECT_EQ(MemCompare(a, b, 1), 1);
    MemCopy(b, a, 8);
    EXPECT_EQ(MemCompare(a, b, 8), 0);

    unsigned char up[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The ranges overlap, with the destination above the source. The bytes 1–5 end up at positions
    // 2–6 unchanged, where a forward byte-by-byte copy would have repeated 1 and 2.
    MemMove(up + 2, up, 5);
    const unsigned char upExpected[8] = {1, 2, 1, 2, 3, 4, 5, 8};
    EXPECT_EQ(MemCompare(up, upExpected, 8), 0);
    unsigned char down[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The destination lies below the source, so 4–8 move to the front and the last three bytes
    // keep their old values.
    MemMove(down, down + 3, 5);
    const unsigned char downExpected[8] = {4, 5, 6, 7, 8, 6, 7, 8};
    EXPECT_EQ(MemCompare(down, downExpected, 8), 0);
    // Source equal to destination leaves the bytes as they were.
    MemMove(down, down, 8);
    EXPECT_EQ(MemCompare(down, downExpected, 8), 0);
}

}  // namespace
