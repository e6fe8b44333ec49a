/*
 * Tests the log writer against a fresh log file, which the fixture starts before each test. Each
 * new line gets a prefix: the elapsed milliseconds and a colon, then one tab per indent level. A
 * line left open takes later text without a new prefix. Lone line feeds become CR LF, and the same
 * pieces also go to the debugger text. LogOffTest does not start the file, so the off setting and
 * an empty folder are checked before any file exists.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/system_state.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"

namespace {

class LogTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        StartLogFile();
    }
};

struct LineEndCase {
    const char* name;
    std::string text;
    std::string written;
};

void PrintTo(const LineEndCase& c, std::ostream* os) {
    *os << c.name;
}

class LogLineEnds : public LogTest, public ::testing::WithParamInterface<LineEndCase> {};

// Each case is written once to an empty file, so the expected text always starts with the
// zero-millisecond prefix "0:". LogWrite gives -1 for every case here.
TEST_P(LogLineEnds, ConvertsOnlyLoneLineFeeds) {
    EXPECT_EQ(LogWrite(GetParam().text.c_str()), -1);
    EXPECT_EQ(LogText(), "0:" + GetParam().written);
}

std::string HundredLineFeeds() {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "a\n";
    return text;
}

std::string HundredCrLf() {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "a\r\n";
    return text;
}

// "stops_at_crlf" shows that once a CR LF has been met, a later lone line feed is kept as it is.
// In CP932, 0x81 is a lead byte, so in "trail_byte_0a" the line feed after it is its trail byte
// and stays, while the last one is converted. "lead_byte_last" ends on a lead byte without losing
// it. "hundred" makes the output one hundred bytes longer than the input.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLineEnds,
    ::testing::Values(LineEndCase{"plain", "abc", "abc"}, LineEndCase{"line", "abc\n", "abc\r\n"},
                      LineEndCase{"stops_at_crlf", "a\r\nb\nc", "a\r\nb\nc"},
                      LineEndCase{"trail_byte_0a", "\x81\nx\n", "\x81\nx\r\n"},
                      LineEndCase{"lead_byte_last", "x\n\x81", "x\r\n\x81"},
                      LineEndCase{"hundred", HundredLineFeeds(), HundredCrLf()}),
    [](const auto& info) { return std::string(info.param.name); });

// Two indents give two tabs, and 25 000 000 clock units show as "25:". The line feed closes the
// line, so logMidLine is back to 0.
TEST_F(LogTest, LinePrefixHasTimeAndNesting) {
    LogIndentIn();
    LogIndentIn();
    host_->Advance(25'000'000);  // 25 ms
    LogWrite("abc\n");
    EXPECT_EQ(LogText(), "25:\t\tabc\r\n");
    EXPECT_EQ(gSystemState.run.logMidLine, 0);
}

// "abc" leaves the line open, so "def\n" is appended with no prefix. The seven-millisecond sleep
// shows only in the prefix of the next line.
TEST_F(LogTest, OpenLineContinuesWithoutPrefix) {
    LogWrite("abc");
    EXPECT_EQ(gSystemState.run.logMidLine, 1);
    Sleep(7);
    LogWrite("def\n");
    LogWrite("g\n");
    EXPECT_EQ(LogText(), "0:abcdef\r\n7:g\r\n");
}

// With logNoTimePrefix set, the prefix is only the indent tabs.
TEST_F(LogTest, NoTimePrefixSetting) {
    gSystemState.settings.logNoTimePrefix = 1;
    LogIndentIn();
    LogWrite("x\n");
    EXPECT_EQ(LogText(), "\tx\r\n");
}

// LogIndentOut at zero leaves the level at zero, so one LogIndentIn gives 1.
TEST_F(LogTest, IndentNeverFallsBelowZero) {
    LogIndentOut();
    EXPECT_EQ(gSystemState.run.logIndent, 0);
    LogIndentIn();
    EXPECT_EQ(gSystemState.run.logIndent, 1);
}

TEST_F(LogTest, DebuggerOutputGetsTheSamePieces) {
    LogIndentIn();
    LogWrite("abc\n");
    EXPECT_EQ(host_->DebugText(), "0:\tabc\r\n");
}

// The text reaches the file as CP932 bytes, followed by CR LF.
TEST_F(LogTest, JapaneseTextReachesTheFileAsCp932) {
    LogWrite("成功しました\n");
    EXPECT_EQ(LogText(), "0:\x90\xac\x8c\xf7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\r\n");
}

// The formatted text is cut to 1022 characters before the line end is added: 5000 'x' become 1022
// 'x' plus CR LF.
TEST_F(LogTest, FormattedTextIsBoundedAndGetsItsLineFeed) {
    std::string longText(5000, 'x');
    EXPECT_EQ(LogWriteFormat("%s", longText.c_str()), -1);
    EXPECT_EQ(LogText(), "0:" + std::string(1022, 'x') + "\r\n");
}

TEST_F(LogTest, FormatsLikePrintf) {
    LogWriteFormat("%d-%s", 42, "ok");
    EXPECT_EQ(LogText(), "0:42-ok\r\n");
}

// A second StartLogFile empties the existing file in the log folder.
TEST_F(LogTest, StartEmptiesTheFileInTheLogFolder) {
    LogWrite("old\n");
    ASSERT_FALSE(LogText().empty());
    StartLogFile();  // the current directory is elsewhere: the log folder's file is emptied
    EXPECT_TRUE(FileExists("Log.txt"));
    EXPECT_EQ(LogText(), "");
}

// A folder that already ends in a backslash still leads to the same file that LogText reads.
TEST_F(LogTest, FolderEndingInBackslashGetsNoSecond) {
    std::string folder = folder_ + "\\";
    std::snprintf(gSystemState.settings.logFolder, sizeof gSystemState.settings.logFolder, "%s",
                  folder.c_str());
    LogWrite("x\n");
    EXPECT_EQ(LogText(), "0:x\r\n");
}

// logDateStamp makes the name "Log" plus the year, an underscore and more, ending in ".txt". The
// name is stored in settings.logFileName.
TEST_F(LogTest, DateStampedName) {
    gSystemState.settings.logDateStamp = 1;
    StartLogFile();
    std::string name = gSystemState.settings.logFileName;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(name.rfind("Log" + std::to_string(now.wYear) + "_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    EXPECT_TRUE(FileExists(name));
}

class LogOffTest : public EngineFixture {};

// With logOff set, StartLogFile returns 0 without making the file, and both writes return -1 with
// no output anywhere.
TEST_F(LogOffTest, NothingReachesFileOrDebugger) {
    gSystemState.settings.logOff = 1;
    EXPECT_EQ(StartLogFile(), 0);
    EXPECT_FALSE(FileExists("Log.txt"));
    EXPECT_EQ(LogWrite("abc\n"), -1);
    EXPECT_EQ(LogWriteFormat("%d", 1), -1);
    EXPECT_FALSE(FileExists("Log.txt"));
    EXPECT_EQ(host_->DebugText(), "");
}

// An empty log folder drops the text, even from the debugger.
TEST_F(LogOffTest, EmptyFolderDropsText) {
    gSystemState.settings.logFolder[0] = '\0';
    EXPECT_EQ(LogWrite("abc\n"), -1);
    EXPECT_EQ(host_->DebugText(), "");
}

}  // namespace
