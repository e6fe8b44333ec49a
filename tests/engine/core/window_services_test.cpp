#include "engine/core/window_services.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/core/started_engine.h"

namespace {

std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

class WindowServicesTest : public StartedEngineTest {};

TEST_F(WindowServicesTest, ClipboardTextIsReadWithinTheBuffer) {
    struct Case {
        std::string held;  // UTF-8 on the host; empty: no text
        int outSize;
        int sizeQuery;
        int result;
        std::string read;
    };
    const Case cases[] = {
        {"", 16, -1, -1, ""},
        {"abc", 5, 5, 0, "abc"},            // block of 4 bytes, + 1
        {Utf8(u8"aあb"), 6, 6, 0, "aあb"},  // あ is two bytes here
        {Utf8(u8"aあb"), 3, 6, 0, "a"},     // cut before the two-byte character
        {"abcdef", 4, 8, 0, "abc"},
        {"abc", 0, 5, -1, ""},
    };
    for (const Case& c : cases) {
        if (c.held.empty()) {
            host_->ClearClipboard();
        } else {
            host_->SetClipboardText(c.held);
        }
        EXPECT_EQ(ReadClipboardText(nullptr, 0), c.sizeQuery) << c.held;
        char out[16] = "untouched";
        EXPECT_EQ(ReadClipboardText(out, c.outSize), c.result) << c.held;
        if (c.result == 0) EXPECT_EQ(std::string(out), c.read) << c.held;
    }
}

TEST_F(WindowServicesTest, ClipboardThatCannotBeOpenedIsNeitherReadNorWritten) {
    host_->SetClipboardText("kept");
    host_->FailCall("OpenClipboard");
    char out[16];
    EXPECT_EQ(ReadClipboardText(nullptr, 0), -1);
    EXPECT_EQ(ReadClipboardText(out, sizeof out), -1);
    EXPECT_EQ(WriteClipboardText("new"), 0);
    std::string held;
    ASSERT_TRUE(host_->GetClipboardText(&held));
    EXPECT_EQ(held, "kept");
}

TEST_F(WindowServicesTest, WrittenTextReachesTheHostAsUtf8) {
    EXPECT_EQ(WriteClipboardText("xあ"), 0);
    std::string held;
    ASSERT_TRUE(host_->GetClipboardText(&held));
    EXPECT_EQ(held, Utf8(u8"xあ"));
    char out[8];
    ASSERT_EQ(ReadClipboardText(out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "xあ");
}

}  // namespace
