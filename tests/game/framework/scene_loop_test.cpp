/*
 * Tests of the scene loop and the game's scene set. Five FakeScenes write every poll, update, draw
 * and destruction into one shared event log, so each test can compare the whole run, builder call
 * included, against an expected list. Scripts choose which ids each scene returns, and hooks run
 * inside Update to read or change the parameters the loop passes along. The last test builds the
 * real scenes, once with no data directory and once over an empty one.
 */
#include "game/framework/scene_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/directory_failure_scene.h"
#include "tests/support/engine_fixture.h"

namespace {

using Events = std::vector<std::string>;

using Hooks = std::map<std::string, std::function<void(Scene&)>>;

// A scene that notes every call, runs its hook in Update and returns scripted ids (the id
// it was given once the script runs out).
class FakeScene : public Scene {
public:
    // With no script given, the scene keeps returning the id it was handed, so the loop never
    // leaves it.
    FakeScene(std::string name, Events& events, Hooks& hooks, std::deque<SceneId> script = {})
        : name_(std::move(name)), events_(events), hooks_(hooks), script_(std::move(script)) {}
    // Logging destruction lets the tests check both that the scenes are torn down and in what
    // order.
    ~FakeScene() override { events_.push_back("~" + name_); }

    bool PollInput() override {
        events_.push_back(name_ + ".Poll");
        // The expected logs show Update following each Poll, so returning false here does not cut
        // the pass short.
        return false;
    }
    SceneId Update(SceneId current) override {
        events_.push_back(name_ + ".Update " + std::to_string(current));
        // The hook runs before the script is consumed, so it sees the parameters as the loop
        // handed them in.
        if (auto hook = hooks_.find(name_); hook != hooks_.end()) hook->second(*this);
        if (script_.empty()) return current;
        SceneId next = script_.front();
        script_.pop_front();
        return next;
    }
    void Draw() override { events_.push_back(name_ + ".Draw"); }

private:
    std::string name_;
    Events& events_;
    Hooks& hooks_;
    std::deque<SceneId> script_;
};

// A scene left out of a script gets none.
struct Scripts {
    std::deque<SceneId> play = {}, splash = {}, title = {}, options = {};
};

class SceneLoopTest : public ::testing::Test {
protected:
    // Runs the loop over fake scenes with the scripts; returns RunScenes's result.
    int Run(SceneId first, Scripts scripts) {
        // The builder only runs when the loop needs scenes; FirstIdZeroBuildsNothing expects no
        // "build" entry when the first id is kSceneQuit.
        Application application([&] {
            events_.push_back("build");
            SceneSet set;
            set.play = std::make_unique<FakeScene>("play", events_, hooks_, scripts.play);
            set.splash = std::make_unique<FakeScene>("splash", events_, hooks_, scripts.splash);
            set.title = std::make_unique<FakeScene>("title", events_, hooks_, scripts.title);
            set.options = std::make_unique<FakeScene>("options", events_, hooks_, scripts.options);
            // The empty scene gets no script and so always returns the id it was given.
            set.empty = std::make_unique<FakeScene>("empty", events_, hooks_);
            return set;
        });
        // This value is set after construction but before the loop starts, so the parameters test
        // can follow it from the application through each switch.
        application.Parameters().ints[5] = 55;
        return application.Update(first);
    }

    // This is the reverse of the order in which the builder creates the scenes.
    const Events kDestroyed = {"~empty", "~options", "~title", "~splash", "~play"};
    Events events_;
    Hooks hooks_;
};

Events Join(Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(SceneLoopTest, FirstIdZeroBuildsNothing) {
    EXPECT_EQ(Run(kSceneQuit, {}), 0);
    EXPECT_TRUE(events_.empty());
}

TEST_F(SceneLoopTest, SwitchRunsTheNextSceneInTheSamePassWithoutDraw) {
    // The log shows the ids: splash returns 6, its own id, so it stays and draws. It then returns
    // kSceneTitle, and title updates with 1 in the same pass, with no splash.Draw in between.
    // Title's 0 ends the loop.
    EXPECT_EQ(Run(kSceneSplash, {.splash = {6, kSceneTitle}, .title = {0}}), 0);
    Events expected = {"build",       "splash.Poll",     "splash.Update 6", "splash.Draw",
                       "splash.Poll", "splash.Update 6", "title.Poll",      "title.Update 1"};
    EXPECT_EQ(events_, Join(expected, kDestroyed));
}

TEST_F(SceneLoopTest, PlayEnteredAgainRunsPlayWithItsOwnId) {
    // Returning kScenePlayAgain reruns play with its own id 9, with no draw between the two
    // updates.
    EXPECT_EQ(Run(kScenePlay, {.play = {kScenePlayAgain, 0}}), 0);
    Events expected = {"build", "play.Poll", "play.Update 9", "play.Poll", "play.Update 9"};
    EXPECT_EQ(events_, Join(expected, kDestroyed));
}

TEST_F(SceneLoopTest, UnknownIdKeepsTheSceneAndPassesTheId) {
    // Title returns 2, which names no scene, so title is kept and its next Update receives 2.
    EXPECT_EQ(Run(kSceneTitle, {.title = {2, 0}}), 0);
    Events expected = {"build", "title.Poll", "title.Update 1", "title.Poll", "title.Update 2"};
    EXPECT_EQ(events_, Join(expected, kDestroyed));
}

TEST_F(SceneLoopTest, FirstIdNamingNoSceneEndsTheLoop) {
    // Id 5 names no scene, so the scenes are built and at once destroyed without any update.
    EXPECT_EQ(Run(5, {}), 0);
    EXPECT_EQ(events_, Join({"build"}, kDestroyed));
}

TEST_F(SceneLoopTest, ParametersFollowEverySwitch) {
    SceneParameters titleSaw;
    // Options reads 55 and writes ints[0]; title's copy then shows that options' change was
    // carried forward on the switch.
    hooks_["options"] = [](Scene& scene) {
        EXPECT_EQ(scene.Parameters().ints[5], 55);  // from the application, through splash
        scene.Parameters().ints[0] = 1;
    };
    hooks_["title"] = [&](Scene& scene) { titleSaw = scene.Parameters(); };
    Run(kSceneSplash, {.splash = {kSceneOptions}, .title = {0}, .options = {kSceneTitle}});
    EXPECT_EQ(titleSaw.ints[0], 1);
    EXPECT_EQ(titleSaw.ints[5], 55);
}

using GameScenes = EngineFixture;

// Over a data directory that can be read (an empty one names nothing, and each scene does
// without) all five scenes are built; without one, only the scene that says so, in the first
// scene's place, and the run ends as one that failed.
TEST_F(GameScenes, AllFiveAreBuiltOnlyWhereTheDirectoryCanBeRead) {
    EnterFolder();
    {
        SceneSet scenes = BuildGameScenes();
        EXPECT_EQ(scenes.exitStatus, kExitStartFailed);
        EXPECT_NE(dynamic_cast<DirectoryFailureScene*>(scenes.splash.get()), nullptr);
        EXPECT_EQ(scenes.play, nullptr);
        EXPECT_EQ(scenes.title, nullptr);
        EXPECT_EQ(scenes.options, nullptr);
        EXPECT_EQ(scenes.empty, nullptr);
    }
    std::filesystem::create_directories(folder_ + "/Data");
    // An empty address.txt is enough to count as a readable directory.
    std::ofstream(folder_ + "/Data/address.txt");
    SceneSet scenes = BuildGameScenes();
    EXPECT_EQ(scenes.exitStatus, kExitQuit);
    EXPECT_NE(scenes.play, nullptr);
    EXPECT_NE(scenes.splash, nullptr);
    EXPECT_EQ(dynamic_cast<DirectoryFailureScene*>(scenes.splash.get()), nullptr);
    EXPECT_NE(scenes.title, nullptr);
    EXPECT_NE(scenes.options, nullptr);
    ASSERT_NE(scenes.empty, nullptr);
    EXPECT_EQ(scenes.empty->Update(kSceneTitle), kSceneQuit);
}

}  // namespace
