// The default font as the game's windows draw their texts: the gothic face through FreeType,
// thickness 6 (a semi-bold weight the face has no design for), not anti-aliased, at the small
// sizes. Each letter and digit is drawn alone in software mode and its ink cut out; at every
// size the characters must stay apart from one another, and those built of a closed bowl or
// of two stems must keep a gap between their strokes instead of filling up into a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "font_fixture.h"

namespace {

// Characters whose strokes enclose a counter or stand side by side with a gap between them
// in any legible drawing of the letter.
const std::string kWithGaps = "abdeghnopqu0";
const std::string kAll = "abcdefghijklmnopqrstuvwxyz0123456789";

class SmallTextTest : public FontFixture {
protected:
    void SetUp() override {
        SoftwareGraphicsFixture::SetUp();
        StartFonts(nullptr);
    }

    // The ink of one character drawn alone in white on black, cut to its bounding box: rows
    // of '#' (ink) and '.', each row ended by '/'. Empty when nothing was drawn.
    std::string InkOf(char c) {
        FillScreen(0);
        const char text[2] = {c, '\0'};
        EXPECT_EQ(DrawTextWithDefaultFont(kLeft, kTop, text, MakeScreenColour(255, 255, 255), 0),
                  0);
        int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                if (Pixel(x, y) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        std::string ink;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x)
                ink += Pixel(x, y) != 0 ? '#' : '.';
            ink += '/';
        }
        return ink;
    }

    // Whether some row has ink, then a gap, then ink again.
    static bool HasGapBetweenStrokes(const std::string& ink) {
        size_t start = 0;
        while (start < ink.size()) {
            const size_t end = ink.find('/', start);
            const std::string row = ink.substr(start, end - start);
            const size_t first = row.find('#'), last = row.rfind('#');
            if (first != std::string::npos && row.find('.', first) < last) return true;
            start = end + 1;
        }
        return false;
    }

    static constexpr int kLeft = 20, kTop = 14;
};

TEST_F(SmallTextTest, LettersStayApartAndKeepTheirCountersAtEverySmallSize) {
    for (int size = 8; size <= 16; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        ASSERT_EQ(SetDefaultFontSize(size), 0);
        std::map<std::string, char> drawnBy;
        for (char c : kAll) {
            const std::string ink = InkOf(c);
            ASSERT_FALSE(ink.empty()) << c;
            const auto [same, fresh] = drawnBy.emplace(ink, c);
            EXPECT_TRUE(fresh) << "'" << c << "' looks like '" << same->second << "': " << ink;
            if (kWithGaps.find(c) != std::string::npos) {
                EXPECT_TRUE(HasGapBetweenStrokes(ink)) << "'" << c << "' fills up: " << ink;
            }
        }
    }
}

}  // namespace
