// Animated sprites read from their table lines, the bitmap font's cell mapping and the screen
// fade's tint steps. The sprites' images do not load here (there is no picture): the cell
// grid still sizes the frames, which is all the animation reads.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphics/draw_settings.h"
#include "game/framework/bitmap_font.h"
#include "game/framework/sound_entry.h"
#include "game/framework/sprite.h"
#include "game/framework/table_reader.h"
#include "tests/support/engine_fixture.h"

extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace {

class SpritesTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
        DrawSettings = DrawSettingsState{};
    }
    void TearDown() override {
        DrawSettings = DrawSettingsState{};
        EngineFixture::TearDown();
    }

    // Loads an animation line followed by a grid of `cells` x 1 cells.
    bool LoadAnimation(AnimatedSprite& sprite, const std::string& line, int cells) {
        std::ofstream("anim.txt", std::ios::binary)
            << line << "\r\ni," << cells << ",1,16,16,0,0,0,0,0,0,0\r\ns,none.png\r\n";
        TableReader reader("anim.txt");
        return sprite.LoadAnimatedSprite(reader, nullptr);
    }
};

struct AnimationCase {
    const char* line;
    int cells;
    std::vector<int> shown;  // the frame each draw shows, in order
};

TEST_F(SpritesTest, AnimationsStepTheirFramesByType) {
    const AnimationCase kCases[] = {
        // Every cell in a loop, a step every second draw from the third on.
        {"i,0,2,0", 3, {0, 0, 0, 1, 1, 2, 2, 0}},
        // Every cell back and forth.
        {"i,1,1,0", 3, {0, 0, 1, 2, 1, 0, 1}},
        // The list in a loop: the first entry shows after loading.
        {"i,2,1,2,3,1", 4, {3, 3, 1, 3, 1}},
        // The list back and forth: the second entry is skipped on the way out.
        {"i,3,1,3,5,6,7", 8, {5, 5, 7, 6, 5, 6, 7, 6, 5}},
        // Interval 0: only the first draw steps.
        {"i,2,0,2,1,2", 3, {1, 2, 2, 2}},
    };
    for (const AnimationCase& c : kCases) {
        AnimatedSprite sprite;
        ASSERT_FALSE(LoadAnimation(sprite, c.line, c.cells)) << c.line;
        std::vector<int> shown;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            shown.push_back(sprite.sprite.frame.value);
            sprite.DrawAnimatedSprite();
        }
        EXPECT_EQ(shown, c.shown) << c.line;
    }
}

TEST_F(SpritesTest, ListOnceFlagsTheStepBackToTheFirstEntry) {
    AnimatedSprite sprite;
    ASSERT_FALSE(LoadAnimation(sprite, "i,4,1,2,1,2", 3));
    std::vector<bool> finished;
    for (int i = 0; i < 6; ++i) {
        sprite.DrawAnimatedSprite();
        finished.push_back(sprite.Finished());
    }
    // Steps on draws 2 to 6 show 2, 1, 2, 1, 2: each return to 1 finishes.
    EXPECT_EQ(finished, (std::vector<bool>{false, false, true, false, true, false}));
}

TEST_F(SpritesTest, ListsThatCannotDescribeTheirFramesAreRefused) {
    const struct {
        const char* line;
        int cells;
    } kRefused[] = {
        {"i,2,1,0", 4},                                           // no entry
        {"i,3,1,-1", 4},                                          // a negative count
        {"i,2,1,21,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", 4},  // past the line
        {"i,2,1,3,0,1", 4},                                       // an entry missing
        {"i,4,1,2,1,4", 4},                                       // a cell not there
        {"i,2,1,1,-2", 4},                                        // a negative cell
    };
    for (const auto& c : kRefused) {
        AnimatedSprite sprite;
        EXPECT_TRUE(LoadAnimation(sprite, c.line, c.cells)) << c.line;
        // A refused animation draws and steps without reading a list.
        for (int i = 0; i < 4; ++i)
            sprite.DrawAnimatedSprite();
    }
    AnimatedSprite fits;
    EXPECT_FALSE(LoadAnimation(fits, "i,2,1,20,0,1,2,3,0,1,2,3,0,1,2,3,0,1,2,3,0,1,2,3", 4));
}

// A list loaded over animations that were loaded, drawn and changed before acts exactly as
// the same list loaded into no animations: longer, shorter and refused lists alike.
TEST_F(SpritesTest, AListLoadedOverAnotherActsAsOneLoadedFresh) {
    auto loadList = [](std::vector<AnimatedSprite>& into, const std::string& text) {
        std::ofstream("list.txt", std::ios::binary) << text;
        TableReader reader("list.txt");
        return LoadAnimationList(reader, 5, into);
    };
    // What a drawing can tell of an animation, over a few draws.
    auto seen = [](AnimatedSprite& a) {
        const Sprite& s = a.sprite;
        std::vector<int> values = {s.x.value,     s.x.upper,       s.x.lower,        s.y.value,
                                   s.y.lower,     s.frame.upper,   s.frame.mode,     s.hidden,
                                   s.blend,       s.mirror,        s.blendParameter, s.CellCount(),
                                   s.CellWidth(), a.CallCounter(), a.Finished()};
        for (int i = 0; i < 9; ++i) {
            values.push_back(a.sprite.frame.value);
            values.push_back(a.Finished());
            a.DrawAnimatedSprite();
        }
        return values;
    };
    const std::string kBefore =
        "i,3,1,3,0,2,1\r\ni,4,1,16,16,2,0,0,0,0,0,0\r\ns,none.png\r\n"
        "i,4,2,2,1,0\r\ni,1,0,0\r\ni,2,3,3,2,2,1\r\ni,0,1,0\r\n";
    const std::string kGrid = "i,3,1,8,8,0,0,0,0,0,0,0\r\ns,none.png\r\n";
    const std::string kLists[] = {
        "i,0,3,0\r\n" + kGrid + "i,2,1,2,2,0\r\n",                                     // shorter
        "i,1,0,0\r\n" + kGrid + "i,4,1,1,1\r\ni,0,2,0\r\ni,3,1,2,1,2\r\ni,1,4,0\r\n",  // all five
        "i,4,1,2,0,1\r\n" + kGrid + "i,2,1,2,0,7\r\ni,0,1,0\r\n",  // refused at the second
        "i,0,1,0\r\n",                                             // refused at the first
    };
    for (const std::string& list : kLists) {
        std::vector<AnimatedSprite> reused;
        ASSERT_FALSE(loadList(reused, kBefore));
        for (AnimatedSprite& a : reused) {
            for (int i = 0; i < 7; ++i)
                a.DrawAnimatedSprite();
            a.sprite.mirror = a.sprite.blend = a.sprite.hidden = true;
            a.sprite.blendParameter = 99;
            a.sprite.PlaceSprite(-40, 70);
        }
        std::vector<AnimatedSprite> fresh;
        EXPECT_EQ(loadList(reused, list), loadList(fresh, list)) << list;
        ASSERT_EQ(reused.size(), fresh.size()) << list;
        for (std::size_t i = 0; i < fresh.size(); ++i)
            EXPECT_EQ(seen(reused[i]), seen(fresh[i])) << list << i;
    }
}

// A grid whose picture cannot be read keeps no table of its cells, however many it names:
// each cell shows nothing either way. Whether the picture is missing or does not decode.
TEST_F(SpritesTest, AGridWithoutItsPictureHoldsNoCellTable) {
#if defined(__SANITIZE_ADDRESS__)
    for (const bool fileThere : {false, true}) {
        std::filesystem::remove("none.png");
        if (fileThere) std::ofstream("none.png", std::ios::binary) << "not a picture";
        AnimatedSprite sprite;
        const auto before = static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
        LoadAnimation(sprite, "i,0,1,0", 1024 * 1024);
        const std::int64_t held =
            static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes()) - before;
        EXPECT_EQ(sprite.sprite.CellCount(), 1024 * 1024) << fileThere;
        EXPECT_EQ(sprite.sprite.Handle(1024 * 1024 - 1), -1) << fileThere;
        EXPECT_LT(held, std::int64_t{64} << 10) << fileThere;
    }
    std::filesystem::remove("none.png");
#else
    GTEST_SKIP() << "allocated bytes are counted by the address checker only";
#endif
}

TEST_F(SpritesTest, FontCellsOfBytes) {
    const std::pair<unsigned char, int> kCases[] = {
        {'A', 35}, {'1', 19}, {30, 0}, {126, 96}, {29, 97}, {127, 97}, {0x82, 97}, {0, 97},
    };
    for (auto [byte, cell] : kCases)
        EXPECT_EQ(BitmapFont::CellOf(byte), cell) << int(byte);
}

TEST_F(SpritesTest, FadesStepTheTintByTensAndFinishOnTheEndLevel) {
    for (int direction : {kFadeIn, kFadeOut}) {
        FontFader fader;
        fader.StartFade(7, direction);
        std::vector<int> tints;
        while (fader.State() == FadeState::kFading && tints.size() < 40) {
            fader.StepFade();
            tints.push_back(DrawSettings.drawTint[2]);
        }
        ASSERT_EQ(tints.size(), 27u) << direction;
        const int first = direction == kFadeIn ? 0 : 255;
        const int last = 255 - first;
        EXPECT_EQ(tints[0], first);
        EXPECT_EQ(tints[1], direction == kFadeIn ? 10 : 245);
        EXPECT_EQ(tints[25], direction == kFadeIn ? 250 : 5);
        EXPECT_EQ(tints[26], last);
        EXPECT_EQ(fader.Target(), 7);
        // A finished fade changes nothing more.
        SetDrawTint(30, 30, 30);
        fader.StepFade();
        EXPECT_EQ(DrawSettings.drawTint[2], 30);
        EXPECT_EQ(fader.State(), FadeState::kDone);
    }
}

TEST_F(SpritesTest, VolumePercentToEngineVolume) {
    // The last five come from damaged save files: beyond 0 to 100 the nearest end, and no
    // overflow on the way.
    const std::pair<int, int> kCases[] = {{40, 102}, {100, 255},  {0, 0},          {1, 2},
                                          {99, 252}, {101, 255},  {99999999, 255}, {INT_MAX, 255},
                                          {-50, 0},  {INT_MIN, 0}};
    for (auto [percent, volume] : kCases)
        EXPECT_EQ(VolumeFromPercent(percent), volume) << percent;
}

}  // namespace
