/*
 * Checks the double-byte helpers against tables, case by case: whether a single byte leads a
 * double-byte character under each charset index, what kind of byte sits at a given position in a
 * string, and how the engine picks its charset and code page from the OEM code page. The lead and
 * classify tables run as parameterised suites, one test per row. The charset choice tests reset
 * the engine charset before and after each run, so their cases do not depend on one another.
 */
#include "engine/fonts/double_byte.h"

#include <gtest/gtest.h>

#include "platform/win32/win32.h"

namespace {

struct LeadCase {
    unsigned char byte;
    CharsetIndex charset;
    int expected;
};

class LeadByte : public testing::TestWithParam<LeadCase> {};

TEST_P(LeadByte, AnswersByCharset) {
    const LeadCase& c = GetParam();
    // The byte is followed by a terminator, so the helper sees a one-byte string.
    const char text[2] = {static_cast<char>(c.byte), 0};
    EXPECT_EQ(IsDoubleByteLead(text, c.charset), c.expected)
        << "byte " << std::hex << int{c.byte} << " charset " << int{c.charset};
}

// An index outside the enumeration; the cases below expect it, -1 and CharsetNone all to answer
// with the Shift-JIS ranges.
constexpr CharsetIndex kOutOfRange = static_cast<CharsetIndex>(7);

INSTANTIATE_TEST_SUITE_P(
    Bytes, LeadByte,
    testing::Values(
        // Shift-JIS ranges 0x81-0x9F and 0xE0-0xFC, for 1, for 0 and for unknown indices.
        LeadCase{0x80, CharsetShiftJis, 0}, LeadCase{0x81, CharsetShiftJis, 1},
        LeadCase{0x9F, CharsetShiftJis, 1}, LeadCase{0xA0, CharsetShiftJis, 0},
        LeadCase{0xDF, CharsetShiftJis, 0}, LeadCase{0xE0, CharsetShiftJis, 1},
        LeadCase{0xFC, CharsetShiftJis, 1}, LeadCase{0xFD, CharsetShiftJis, 0},
        LeadCase{0xB1, CharsetShiftJis, 0},  // half-width katakana
        LeadCase{0xB1, CharsetNone, 0}, LeadCase{0x81, CharsetNone, 1},
        LeadCase{0xFD, CharsetNone, 0}, LeadCase{0x81, kOutOfRange, 1},
        LeadCase{0xA0, kOutOfRange, 0}, LeadCase{0x9F, static_cast<CharsetIndex>(-1), 1},
        // Hangul, Big5 and GB2312: every byte with the high bit.
        LeadCase{0x80, CharsetHangul, 1}, LeadCase{0xA0, CharsetHangul, 1},
        LeadCase{0xDF, CharsetHangul, 1}, LeadCase{0xFD, CharsetHangul, 1},
        LeadCase{0xFF, CharsetBig5, 1}, LeadCase{0xA0, CharsetGb2312, 1},
        LeadCase{0x7F, CharsetHangul, 0}, LeadCase{0x7F, CharsetBig5, 0},
        LeadCase{0x7F, CharsetGb2312, 0}, LeadCase{0x7F, CharsetShiftJis, 0},
        LeadCase{0x7F, CharsetNone, 0}, LeadCase{0x00, CharsetHangul, 0},
        LeadCase{0x5C, CharsetShiftJis, 0}));

TEST(LeadByte, CountsSixtyShiftJisLeadBytes) {
    int count = 0;
    // 0x81 to 0x9F gives 31 bytes and 0xE0 to 0xFC gives 29, which makes the 60 counted.
    for (int b = 0; b < 256; ++b) {
        const char text[2] = {static_cast<char>(b), 0};
        count += IsDoubleByteLead(text, CharsetShiftJis);
    }
    EXPECT_EQ(count, 60);
}

struct ClassifyCase {
    const char* text;
    int position;
    CharsetIndex charset;
    int expected;
};

class Classify : public testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, ReportsByteKind) {
    const ClassifyCase& c = GetParam();
    // Expected kinds: 1 a lead byte, 2 its trail, 0 a single byte, and -1 a position before the
    // start or at or past the terminator.
    EXPECT_EQ(ClassifyDoubleByteAt(c.text, c.position, c.charset), c.expected)
        << "position " << c.position << " charset " << int{c.charset};
}

// 0x83 0x5C is one katakana whose second byte looks like a backslash.
constexpr const char* kKatakanaAb =
    "\x83\x5C"
    "ab";
// 0x83 0x61: a katakana whose second byte looks like the letter a.
constexpr const char* kKatakanaLetter =
    "x\x83"
    "a"
    "b";

// A byte's kind depends on what comes before it: the 0x5C at position 1 of kKatakanaAb is a trail,
// and so is the 'a' at position 2 of kKatakanaLetter, because 0x83 leads it. The string literals
// are split so that each hex escape stops before the letters that follow.
INSTANTIATE_TEST_SUITE_P(
    Strings, Classify,
    testing::Values(
        ClassifyCase{kKatakanaAb, 0, CharsetShiftJis, 1},
        ClassifyCase{kKatakanaAb, 1, CharsetShiftJis, 2},
        ClassifyCase{kKatakanaAb, 2, CharsetShiftJis, 0},
        ClassifyCase{kKatakanaAb, 3, CharsetShiftJis, 0},
        ClassifyCase{kKatakanaAb, 4, CharsetShiftJis, -1},
        ClassifyCase{kKatakanaAb, 0, CharsetNone, 1}, ClassifyCase{kKatakanaAb, 1, CharsetNone, 2},
        ClassifyCase{kKatakanaAb, 2, CharsetNone, 0}, ClassifyCase{kKatakanaAb, 4, CharsetNone, -1},
        ClassifyCase{kKatakanaAb, 0, CharsetHangul, 1},
        ClassifyCase{kKatakanaAb, 1, CharsetHangul, 2},
        ClassifyCase{kKatakanaAb, 3, CharsetHangul, 0},
        ClassifyCase{kKatakanaAb, -1, CharsetShiftJis, -1},
        ClassifyCase{kKatakanaAb, 100, CharsetShiftJis, -1},
        ClassifyCase{kKatakanaLetter, 0, CharsetShiftJis, 0},
        ClassifyCase{kKatakanaLetter, 1, CharsetShiftJis, 1},
        ClassifyCase{kKatakanaLetter, 2, CharsetShiftJis, 2},
        ClassifyCase{kKatakanaLetter, 3, CharsetShiftJis, 0},
        // Half-width katakana are single bytes under Shift-JIS, leads under
        // Hangul (where the next byte becomes their trail).
        ClassifyCase{"\xB1\xB2", 1, CharsetShiftJis, 0},
        ClassifyCase{"\xB1\xB2", 1, CharsetHangul, 2}, ClassifyCase{"", 0, CharsetShiftJis, -1},
        ClassifyCase{"", 1, CharsetHangul, -1}, ClassifyCase{"", -3, CharsetNone, -1},
        // A lone lead byte before the terminator: the lead is still a lead,
        // and nothing behind the terminator is reported.
        ClassifyCase{"a\x83", 1, CharsetShiftJis, 1}, ClassifyCase{"a\x83", 2, CharsetShiftJis, -1},
        ClassifyCase{"a\x83", 3, CharsetShiftJis, -1}));

TEST(Classify, StopsAtTerminatorAfterLoneLeadByte) {
    // The lead byte sits at the very end of an exactly sized heap block, so AddressSanitizer
    // catches any read past the terminator.
    auto* text = new char[3]{'a', '\x83', '\0'};
    // Every position from 0 to 5 is asked, reaching past the terminator at 2 and past the block's
    // end, so any read beyond the block would be caught.
    for (int position = 0; position < 6; ++position) {
        ClassifyDoubleByteAt(text, position, CharsetShiftJis);
    }
    EXPECT_EQ(ClassifyDoubleByteAt(text, 5, CharsetShiftJis), -1);
    delete[] text;
}

class EngineCharsetChoice : public testing::Test {
protected:
    // Starting from CharsetNone with code page 0 lets ChooseEngineCharset act as if no charset had
    // been chosen yet.
    void SetUp() override { SetEngineCharset(CharsetNone, 0); }
    void TearDown() override {
        // Puts back OEM code page 932 and an unset charset, so later tests start from the same
        // state.
        SetStandInOemCodePage(932);
        SetEngineCharset(CharsetNone, 0);
    }
};

TEST_F(EngineCharsetChoice, FollowsOemCodePage) {
    struct {
        UINT codePage;
        CharsetIndex charset;
        int engineCodePage;
    } const cases[] = {{932, CharsetShiftJis, 932},
                       {936, CharsetGb2312, 936},
                       {949, CharsetHangul, 949},
                       {950, CharsetBig5, 950},
                       {1252, CharsetShiftJis, 0}};
    // For 1252 the expected charset is Shift-JIS, yet the engine code page stays 0.
    for (const auto& c : cases) {
        SetEngineCharset(CharsetNone, 0);
        SetStandInOemCodePage(c.codePage);
        ChooseEngineCharset();
        EXPECT_EQ(EngineCharset(), c.charset) << c.codePage;
        EXPECT_EQ(EngineCodePage(), c.engineCodePage) << c.codePage;
    }
}

TEST_F(EngineCharsetChoice, KeepsCharsetAlreadySet) {
    SetEngineCharset(CharsetBig5, 950);
    SetStandInOemCodePage(932);
    // A charset set beforehand is kept, even though the OEM code page 932 would otherwise pick
    // Shift-JIS.
    ChooseEngineCharset();
    EXPECT_EQ(EngineCharset(), CharsetBig5);
    EXPECT_EQ(EngineCodePage(), 950);
}

}  // namespace
