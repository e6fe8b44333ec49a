/*
 * Tests InputManager against a fake pad reader. ReadFakePad returns gPadBits by input id, each
 * test fills that array, and the test calls UpdateInput once per frame. The configuration test
 * writes Data/address.txt naming input.txt and then builds a manager to read device and button
 * counts. The other tests follow the press, hold and repeat counters frame by frame and check
 * which saved entries ApplyKeyConfiguration accepts.
 */
#include "game/framework/input_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

// What the fake pads report, by InputId.
int gPadBits[0x1100];
// Reads gPadBits with no range check, so inputId must be below 0x1100, the array's size.
unsigned ReadFakePad(int inputId) {
    return static_cast<unsigned>(gPadBits[inputId]);
}

class InputManagerTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        // gPadBits is global, so a bit left set by an earlier test would otherwise show up as a
        // held button here.
        std::fill(std::begin(gPadBits), std::end(gPadBits), 0);
    }
    void WriteConfiguration(const std::string& text) {
        std::filesystem::create_directories(folder_ + "/Data");
        // Binary mode keeps the \r\n line ends exactly as written on every platform.
        std::ofstream(folder_ + "/Data/address.txt", std::ios::binary)
            << "s,Data/font.txt\r\ns,Data/input.txt\r\n";
        std::ofstream(folder_ + "/Data/input.txt", std::ios::binary) << text;
    }
};

constexpr int kDecide = 16;
// The input id whose bits device 0 reads in these tests; setting it makes queries on device 0 see
// the button.
constexpr int kPad1WithKeys = 0x1001;

TEST_F(InputManagerTest, ConfigurationAndItsFallback) {
    struct Case {
        const char* text;  // null: no configuration file
        int devices;
        int buttons;
    };
    // From the cases, 2 devices and 7 buttons are taken. A device count of 0 or 17, a button count
    // of 13 or 20, a missing line or no file all end at 1 device and 14 buttons.
    const Case cases[] = {
        {nullptr, 1, 14},           {"i,2\r\ni,14\r\n", 2, 14}, {"i,17\r\ni,14\r\n", 1, 14},
        {"i,1\r\ni,13\r\n", 1, 14}, {"i,0\r\ni,20\r\n", 1, 14}, {"i,1\r\n", 1, 14},
        {"i,2\r\ni,7\r\n", 2, 7},
    };
    for (const Case& c : cases) {
        // Clearing Data for every case means a null text really has no file, not the previous
        // case's.
        std::filesystem::remove_all(folder_ + "/Data");
        if (c.text) WriteConfiguration(c.text);
        InputManager input(ReadFakePad);
        EXPECT_EQ(input.DeviceCount(), c.devices) << (c.text ? c.text : "none");
        EXPECT_EQ(input.ButtonsPerDevice(), c.buttons) << (c.text ? c.text : "none");
        EXPECT_EQ(input.Mask(kActionDecide), kDecide);
        EXPECT_EQ(input.Mask(kActionUp), 8);
    }
}

TEST_F(InputManagerTest, PressReleaseAndHoldCounting) {
    InputManager input(ReadFakePad);
    gPadBits[kPad1WithKeys] = kDecide;
    std::vector<int> pressed, held;
    for (int frame = 0; frame < 6; ++frame) {
        ASSERT_FALSE(input.UpdateInput());
        pressed.push_back(input.QueryInput(kDecide, 0, kQueryPressed, 0));
        held.push_back(input.QueryInput(kDecide, 0, kQueryHeld, 0));
    }
    // The counter reads 0, 0, 1, 2, 3, 4: one frame behind the state just read.
    EXPECT_EQ(pressed, (std::vector<int>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(held, (std::vector<int>{0, 0, 1, 1, 1, 1}));
    // After six updates the counter is 4. A hold query is true when the counter exceeds its last
    // argument: 4 > 3, but not 4 > 4.
    EXPECT_TRUE(input.QueryInput(kDecide, 0, kQueryHeld, 3));
    EXPECT_FALSE(input.QueryInput(kDecide, 0, kQueryHeld, 4));
    gPadBits[kPad1WithKeys] = 0;
    ASSERT_FALSE(input.UpdateInput());
    // Released and up both hold on the first frame after the bit clears; one frame later released
    // is false again.
    EXPECT_TRUE(input.QueryInput(kDecide, 0, kQueryReleased, 0));
    EXPECT_TRUE(input.QueryInput(kDecide, 0, kQueryUp, 0));
    ASSERT_FALSE(input.UpdateInput());
    EXPECT_FALSE(input.QueryInput(kDecide, 0, kQueryReleased, 0));
    EXPECT_FALSE(input.QueryInput(kDecide, 0, kQueryHeld, 0));
}

TEST_F(InputManagerTest, RepeatFiresEveryFramesPlusOne) {
    InputManager input(ReadFakePad);
    gPadBits[kPad1WithKeys] = kDecide;
    std::vector<int> firedAt;
    for (int frame = 0; frame < 40; ++frame) {
        input.UpdateInput();
        if (input.QueryInput(kDecide, 0, kQueryRepeat, 10)) firedAt.push_back(frame);
    }
    // The counter reaches 11 on frame 12, then again 11 frames after each reset.
    EXPECT_EQ(firedAt, (std::vector<int>{12, 23, 34}));
    // A mask that no table entry holds, or a device beyond the count, gives false.
    EXPECT_FALSE(input.QueryInput(0x40000, 0, kQueryHeld, 0));
    // Only one device is configured by default, so device 1 is out of range.
    EXPECT_FALSE(input.QueryInput(kDecide, 1, kQueryDown, 0));
}

TEST_F(InputManagerTest, HoldCounterStopsAtAThousand) {
    InputManager input(ReadFakePad);
    gPadBits[kPad1WithKeys] = kDecide;
    for (int frame = 0; frame < 1100; ++frame)
        input.UpdateInput();
    // Without the cap the counter would be near 1100. Capped at 1000, it exceeds 999 but not 1000.
    EXPECT_TRUE(input.QueryInput(kDecide, 0, kQueryHeld, 999));
    EXPECT_FALSE(input.QueryInput(kDecide, 0, kQueryHeld, 1000));
}

// Saved entries take effect only where the options could have written them: a pad button
// on a reassignable action, decide and cancel apart. The rest comes from damaged files.
TEST_F(InputManagerTest, SavedKeysReplaceOnlyPadButtonsOfReassignableActions) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> saved;  // {action, value}
        int cancel, decide, start, down;
    };
    // By these cases, a single pad bit such as 512 or 4096 replaces the default. The down bit,
    // negatives, many-bit values and direction actions are refused. Decide may take cancel's 32
    // only when cancel moves off it in the same set.
    const Case kCases[] = {
        {"nothing saved", {}, 32, 16, 8192, 1},
        {"decide on PAD_6", {{kActionDecide, 512}}, 32, 512, 8192, 1},
        {"start on PAD_9", {{kActionStart, 4096}}, 32, 16, 4096, 1},
        {"decide and cancel swapped", {{kActionDecide, 32}, {kActionCancel, 16}}, 16, 32, 8192, 1},
        {"decide on the down bit", {{kActionDecide, 1}}, 32, 16, 8192, 1},
        {"decide on a negative value", {{kActionDecide, -5}}, 32, 16, 8192, 1},
        {"decide on many bits", {{kActionDecide, 99999999}}, 32, 16, 8192, 1},
        {"a direction reassigned", {{kActionDown, 16}}, 32, 16, 8192, 1},
        {"decide onto cancel's button", {{kActionDecide, 32}}, 32, 16, 8192, 1},
        {"both onto one button", {{kActionDecide, 64}, {kActionCancel, 64}}, 32, 16, 8192, 1},
    };
    for (const Case& c : kCases) {
        InputManager input(ReadFakePad);
        // Actions left at 0 count as nothing saved, as the first case's unchanged defaults show.
        std::vector<int> saved(kActionCount, 0);
        for (auto [action, value] : c.saved)
            saved[static_cast<std::size_t>(action)] = value;
        input.ApplyKeyConfiguration(saved);
        EXPECT_EQ(input.Mask(kActionCancel), c.cancel) << c.what;
        EXPECT_EQ(input.Mask(kActionDecide), c.decide) << c.what;
        EXPECT_EQ(input.Mask(kActionStart), c.start) << c.what;
        EXPECT_EQ(input.Mask(kActionDown), c.down) << c.what;
    }
}

}  // namespace
