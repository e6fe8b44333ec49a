/*
 * Checks that DisplayModeList records the host's desktop mode when it is built. It also checks
 * that destroying the list leaves the display alone, both when the desktop is unchanged and when
 * someone else changed it while the list lived. DisplayChanges counts the host's recorded
 * ChangeDisplaySettingsA calls.
 */
#include "game/framework/display_mode_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/engine_fixture.h"

namespace {

class DisplayModeListTest : public EngineFixture {
protected:
    int DisplayChanges() const {
        auto calls = host_->Calls();
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const auto& call) {
            // rfind with position 0 can only match at the start, so this is a prefix test on each
            // recorded call.
            return call.rfind("ChangeDisplaySettingsA", 0) == 0;
        }));
    }
};

TEST_F(DisplayModeListTest, RemembersTheDesktopMode) {
    host_->SetDesktop({1280, 720, 32, 75});
    DisplayModeList list;
    ASSERT_GE(list.Count(), 1);
    EXPECT_EQ(list.DesktopMode().dmPelsWidth, 1280u);
    EXPECT_EQ(list.DesktopMode().dmPelsHeight, 720u);
    EXPECT_EQ(list.DesktopMode().dmBitsPerPel, 32u);
    EXPECT_EQ(list.DesktopMode().dmDisplayFrequency, 75u);
}

TEST_F(DisplayModeListTest, UnchangedDesktopIsLeftAlone) {
    { DisplayModeList list; }
    EXPECT_EQ(DisplayChanges(), 0);
}

TEST_F(DisplayModeListTest, ChangeMadeByOthersIsNotUndone) {
    {
        DisplayModeList list;
        host_->SetDesktop({800, 600, 16, 60});  // the user changed the display meanwhile
    }
    EXPECT_EQ(DisplayChanges(), 0);
}

}  // namespace
