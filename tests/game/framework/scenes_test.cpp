// The splash, title and options scenes on the generated data set, run on the headless host
// with scripted keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/framework/option_scene.h"
#include "game/framework/save_data.h"
#include "game/framework/scene_loop.h"
#include "game/framework/splash_scene.h"
#include "game/framework/startup_settings.h"
#include "game/framework/title_scene.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "tests/support/dataset_scene.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/file_fault_calls.h"
#include "tests/support/golden_picture.h"

namespace {

using Key = TestKey;
constexpr Key kKeyEscape = kTestKeyEscape;
constexpr Key kKeyDecide = kTestKeyDecide;
constexpr Key kKeyCancel = kTestKeyCancel;
constexpr Key kKeyDown{0x28, 0xD0};
constexpr Key kKeyUp{0x26, 0xC8};
constexpr Key kKeyLeft{0x25, 0xCB};
constexpr Key kKeyRight{0x27, 0xCD};
constexpr Key kKeyPadButton5{0x53, 0x1F};  // S: pad button 4 (mask 256)

constexpr std::uint64_t kFrameNanoseconds = 16'666'667;

class ScenesTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A new run: nothing an earlier test finished is left to tell.
        ResetSaveFileRunState();
        buildFolder_ = std::filesystem::current_path().string();
        EnterFolder();
        StartInDatasetFolder(folder_, BRASK_DATASET_DIR "/Data");
    }
    void TearDown() override {
        EndEngine();
        ResetWindowManager();
        ResetD3D9StandIn();
        EngineFixture::TearDown();
    }

    // The key goes down or up with the next message pass.
    void SetKey(Key key, bool down) { PushKey(*host_, key, down); }
    // One pass of the scene loop: poll, update, and draw when the scene stays.
    SceneId Frame(Scene& scene, SceneId id) {
        host_->Advance(kFrameNanoseconds);
        scene.PollInput();
        SceneId next = scene.Update(id);
        if (next == id) scene.Draw();
        return next;
    }
    // Runs frames until the scene gives another id (at most `limit` frames).
    SceneId RunUntilLeft(Scene& scene, SceneId id, int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            SceneId next = Frame(scene, id);
            if (next != id) return next;
        }
        return id;
    }
    // Holds a key for one frame, then releases it for one.
    SceneId Tap(Scene& scene, SceneId id, Key key) {
        SetKey(key, true);
        SceneId next = Frame(scene, id);
        SetKey(key, false);
        if (next != id) return next;
        return Frame(scene, id);
    }
    // Frames until the fade in is over (the scene's own logic runs from then on).
    void SettleFadeIn(Scene& scene, SceneId id, int frames = 30) {
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(Frame(scene, id), id);
    }
    // Moves the options' cursor down to RETURN TITLE and decides.
    SceneId DecideOnReturnTitle(OptionScene& options) {
        for (int row = options.Row(); row < OptionScene::kRowReturn; ++row)
            Tap(options, kSceneOptions, kKeyDown);
        return Tap(options, kSceneOptions, kKeyDecide);
    }
    // The options' message is open with these answers and these first lines.
    static void ExpectNotice(const OptionScene& options, NoticeChoice choice,
                             const std::vector<std::string>& first) {
        const SaveNotice& notice = options.Notice();
        ASSERT_EQ(notice.choice, choice);
        ASSERT_GE(notice.lines.size(), first.size());
        for (std::size_t k = 0; k < first.size(); ++k)
            EXPECT_EQ(notice.lines[k], first[k]);
    }
    // The data directory's text with line `line` (counted from 0) replaced by `text`.
    static std::string WithLine(std::string lines, int line, const std::string& text) {
        std::size_t at = 0;
        for (int k = 0; k < line; ++k)
            at = lines.find("\r\n", at) + 2;
        return lines.replace(at, lines.find("\r\n", at) - at, text);
    }
    // A Data folder in place of the data set's, holding only the data directory `lines`.
    void PutDataDirectory(const std::string& lines) const {
        std::filesystem::remove_all(folder_ + "/Data");
        std::filesystem::create_directories(folder_ + "/Data");
        std::ofstream(folder_ + "/Data/address.txt", std::ios::binary) << lines;
    }
    // The frame the window was shown last.
    RgbaPicture ShownFrame() const {
        const host::HeadlessHost::Frame frame = host_->LastFrame();
        return PictureFromXrgb(frame.width, frame.height, frame.pixels);
    }

    void ExpectGolden(const std::string& name) const {
        ExpectGoldenPicture(ShownFrame(),
                            BRASK_SOURCE_DIR "/tests/game/framework/golden/" + name + ".png",
                            buildFolder_, name);
    }

    std::string buildFolder_;
};

TEST_F(ScenesTest, SplashFadesInWaitsAndLeadsToTheTitle) {
    SplashScene splash;
    const std::uint64_t start = host_->NowNanoseconds();
    EXPECT_EQ(RunUntilLeft(splash, kSceneSplash), kSceneTitle);
    // Without input it waited 7 x 500 ms on top of two fades.
    EXPECT_GE(host_->NowNanoseconds() - start, 3'500'000'000ull);
}

TEST_F(ScenesTest, EscapeQuitsFromEveryScene) {
    SplashScene splash;
    TitleScene title;
    OptionScene options;
    const std::pair<Scene*, SceneId> scenes[] = {
        {&splash, kSceneSplash}, {&title, kSceneTitle}, {&options, kSceneOptions}};
    for (auto [scene, id] : scenes) {
        ASSERT_EQ(Frame(*scene, id), id);
        SetKey(kKeyEscape, true);
        EXPECT_EQ(Frame(*scene, id), kSceneQuit) << id;
        SetKey(kKeyEscape, false);
    }
}

TEST_F(ScenesTest, ClosedWindowQuits) {
    TitleScene title;
    ASSERT_EQ(Frame(title, kSceneTitle), kSceneTitle);
    host::Event close;
    close.kind = host::EventKind::kClose;
    host_->Push(close);
    EXPECT_EQ(RunUntilLeft(title, kSceneTitle, 5), kSceneQuit);
}

TEST_F(ScenesTest, WebsiteOpensTheAddressWithTheDesktopAndTheTitleStays) {
    TitleScene title;
    SettleFadeIn(title, kSceneTitle);
    for (int i = 0; i < TitleScene::kWebsite; ++i)
        Tap(title, kSceneTitle, kKeyDown);
    ASSERT_EQ(title.CursorItem(), TitleScene::kWebsite);
    host_->ClearCalls();
    EXPECT_EQ(Tap(title, kSceneTitle, kKeyDecide), kSceneTitle);
    int opened = 0;
    for (const std::string& call : host_->Calls())
        opened += call.rfind("OpenWithDesktop ", 0) == 0;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(RunUntilLeft(title, kSceneTitle, 60), kSceneTitle);
}

TEST_F(ScenesTest, TitleMenuMovesConfirmsAndStarts) {
    TitleScene title;
    SettleFadeIn(title, kSceneTitle);
    Tap(title, kSceneTitle, kKeyUp);  // stays on START
    EXPECT_EQ(title.CursorItem(), TitleScene::kStart);
    Tap(title, kSceneTitle, kKeyDecide);
    EXPECT_TRUE(title.ConfirmationShown());
    EXPECT_FALSE(title.ConfirmationWarns()) << "a first run has no saved world to replace";
    Tap(title, kSceneTitle, kKeyDown);  // no move while the confirmation shows
    EXPECT_EQ(title.CursorItem(), TitleScene::kStart);
    Tap(title, kSceneTitle, kKeyCancel);
    EXPECT_FALSE(title.ConfirmationShown());
    Tap(title, kSceneTitle, kKeyDown);
    EXPECT_EQ(title.CursorItem(), TitleScene::kLoadGame);
    Tap(title, kSceneTitle, kKeyDecide);
    EXPECT_EQ(RunUntilLeft(title, kSceneTitle), kScenePlay);
    EXPECT_EQ(title.Parameters().ints[0], 1);  // LOAD GAME loads the saved world
}

// START over a data directory that gives the save no files of its own (a save line refused,
// or a directory that stops reading after the start-up) tells the new game's refusal at once,
// as the play scene tells it, with no question asked and Save/ as it was; ○ closes the message
// over the title, and once the directory is mended START asks again.
TEST_F(ScenesTest, TitleStartTellsARefusedDirectoryAtOnce) {
    TitleScene title;
    SettleFadeIn(title, kSceneTitle);
    std::ofstream(folder_ + "/Save/world.txt", std::ios::binary) << "i,0\r\n";
    const auto saveFolder = [this] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/Save")) {
            const std::string name = entry.path().filename().string();
            files[name] = ReadFile("Save/" + name);
        }
        return files;
    };
    const std::map<std::string, std::string> saved = saveFolder();
    ASSERT_EQ(saved.size(), 2u) << "the world and the progress file";
    const std::string directory = ReadFile("Data/address.txt");
    const struct {
        const char* name;
        std::function<void()> put;
        ReplaceStep refusal;
    } cases[] = {
        {"the player data's line naming the world file",
         [&] { PutDataDirectory(WithLine(directory, kPlayerDataFileLine, "s,Save/world.txt")); },
         ReplaceStep::kNoFileNamed},
        {"a directory that cannot be read",
         [this] {
             std::filesystem::remove_all(folder_ + "/Data");
             std::filesystem::create_directories(folder_ + "/Data/address.txt");
         },
         ReplaceStep::kDirectoryNotRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.put();
        const SaveResult refusal = ReadSavePaths().Refusal();
        ASSERT_EQ(refusal.step, c.refusal);
        SaveNotice told;
        OpenSaveFailedNotice(told, refusal, NoticeChoice::kTitle);
        EXPECT_EQ(Tap(title, kSceneTitle, kKeyDecide), kSceneTitle);
        EXPECT_FALSE(title.ConfirmationShown());
        EXPECT_EQ(title.Notice().choice, NoticeChoice::kTitle);
        EXPECT_EQ(title.Notice().lines, told.lines);
        Tap(title, kSceneTitle, kKeyDown);  // no move under the message
        EXPECT_EQ(title.CursorItem(), TitleScene::kStart);
        EXPECT_EQ(Tap(title, kSceneTitle, kKeyDecide), kSceneTitle);
        EXPECT_FALSE(title.Notice().Open());
        EXPECT_FALSE(title.ConfirmationShown());
        EXPECT_EQ(RunUntilLeft(title, kSceneTitle, 60), kSceneTitle);
        EXPECT_EQ(saveFolder(), saved);
    }
    std::filesystem::remove_all(folder_ + "/Data");
    std::filesystem::create_directory_symlink(BRASK_DATASET_DIR "/Data", folder_ + "/Data");
    Tap(title, kSceneTitle, kKeyDecide);
    EXPECT_FALSE(title.Notice().Open());
    EXPECT_TRUE(title.ConfirmationWarns());
}

// A save killed once it was committed (a new game's, or one over a damaged file) leaves
// files to keep for the next read's finish: the title or the options, whichever reads first,
// say where they are kept, as the new game would have, and go on once the player has read it;
// the answer names the screen it goes back to.
TEST_F(ScenesTest, AFinishThatKeepsFilesSaysWhereOverTheTitleAndTheOptions) {
    const struct {
        const char* name;
        SceneId id;
        const char* label;
        const char* heading;
        NoticeChoice back;
    } cases[] = {
        {"title", kSceneTitle, kLostGameLabel, "THE LAST GAME'S FILES ARE KEPT",
         NoticeChoice::kTitle},
        {"options", kSceneOptions, kLostGameLabel, "THE LAST GAME'S FILES ARE KEPT",
         NoticeChoice::kOptions},
        {"title, a damaged file", kSceneTitle, kDamagedLabel,
         "FILES THAT COULD NOT BE USED ARE KEPT", NoticeChoice::kTitle},
    };
    std::filesystem::create_directories(folder_ + "/Save");
    ASSERT_FALSE(SaveData().WriteSaveData());
    const std::string progress = ReadFile("Save/progress.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept = std::string("Save/progress.txt.") + c.label + "-1";
        std::filesystem::remove(folder_ + "/" + kept);
        std::ofstream(folder_ + "/Save/progress.txt", std::ios::binary) << "last game";
        std::ofstream(folder_ + "/Save/progress.txt.next", std::ios::binary) << progress;
        std::ofstream(folder_ + "/Save/world.txt.saving", std::ios::binary)
            << kept << "\nSave/progress.txt.next\n";
        std::unique_ptr<Scene> scene;
        if (c.id == kSceneTitle)
            scene = std::make_unique<TitleScene>();
        else
            scene = std::make_unique<OptionScene>();
        SettleFadeIn(*scene, c.id);
        const SaveNotice& notice = c.id == kSceneTitle ? static_cast<TitleScene&>(*scene).Notice()
                                                       : static_cast<OptionScene&>(*scene).Notice();
        EXPECT_EQ(notice.choice, c.back);
        EXPECT_EQ(notice.lines.size(), 4u);
        if (notice.lines.size() == 4u) {
            EXPECT_EQ(notice.lines[0], c.heading);
            EXPECT_EQ(notice.lines[2], "  Save/progress.txt is kept as " + kept + ".");
        }
        EXPECT_EQ(ReadFile(kept), "last game");
        EXPECT_EQ(ReadFile("Save/progress.txt"), progress);
        EXPECT_FALSE(FileExists("Save/world.txt.saving"));
        EXPECT_EQ(Tap(*scene, c.id, kKeyDecide), c.id);
        EXPECT_FALSE(notice.Open());
        if (c.id == kSceneTitle) EXPECT_FALSE(static_cast<TitleScene&>(*scene).ConfirmationShown());
        EXPECT_EQ(RunUntilLeft(*scene, c.id, 60), c.id) << "the scene goes on";
    }
}

// A new game's save cut short once committed, which keeps the last game's progress file as
// "<file>.old-1" (with `worldBlocked`, a folder stands where its world file goes, and no finish
// can complete it). The line that tells where the file is kept.
std::string PutNewGameCutShort(const std::string& folder, bool worldBlocked) {
    std::filesystem::create_directories(folder + "/Save");
    const std::string progress = folder + "/Save/progress.txt";
    {
        std::ofstream(progress + ".next", std::ios::binary) << "i,40,60,10\r\n";
        std::ofstream(progress, std::ios::binary) << "last game";
    }
    std::ofstream(folder + "/Save/world.txt.next", std::ios::binary) << "new world";
    if (worldBlocked) std::filesystem::create_directories(folder + "/Save/world.txt/inside");
    std::ofstream(folder + "/Save/world.txt.saving", std::ios::binary)
        << "Save/progress.txt.old-1\nSave/progress.txt.next\nSave/world.txt.next\n";
    return "  Save/progress.txt is kept as Save/progress.txt.old-1.";
}

// Whether the scene's message tells `line`.
bool Tells(const SaveNotice& notice, const std::string& line) {
    return std::find(notice.lines.begin(), notice.lines.end(), line) != notice.lines.end();
}

// What a finish kept is told by the next run that shows a screen, until the player answers:
// a run quit at the splash after the start-up's finish kept the last game's file leaves it named
// beside the journal's place, and the next run's title tells it; so does the title of the run
// after, this one having been quit under the message; once the player has answered, no later
// run's title or options tell it again.
TEST_F(ScenesTest, KeptFilesAreToldByTheNextRunUntilThePlayerAnswers) {
    const std::string told = PutNewGameCutShort(folder_, false);
    {
        // The scenes are built at the start: the title's read of the save finishes it.
        SplashScene splash;
        TitleScene built;
        ASSERT_EQ(Frame(splash, kSceneSplash), kSceneSplash);
        SetKey(kKeyEscape, true);
        EXPECT_EQ(Frame(splash, kSceneSplash), kSceneQuit);
        SetKey(kKeyEscape, false);
    }
    EXPECT_EQ(ReadFile("Save/progress.txt.old-1"), "last game");
    EXPECT_FALSE(FileExists("Save/world.txt.saving"));
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "quit under the message");
        ResetSaveFileRunState();
        TitleScene title;
        SettleFadeIn(title, kSceneTitle);
        EXPECT_EQ(title.Notice().choice, NoticeChoice::kTitle);
        EXPECT_TRUE(Tells(title.Notice(), told));
        SetKey(answered ? kKeyDecide : kKeyEscape, true);
        EXPECT_EQ(Frame(title, kSceneTitle), answered ? kSceneTitle : kSceneQuit);
        SetKey(answered ? kKeyDecide : kKeyEscape, false);
        EXPECT_EQ(title.Notice().Open(), !answered);
    }
    ResetSaveFileRunState();
    TitleScene title;
    SettleFadeIn(title, kSceneTitle);
    EXPECT_FALSE(title.Notice().Open());
    OptionScene options;
    SettleFadeIn(options, kSceneOptions);
    EXPECT_FALSE(options.Notice().Open());
    EXPECT_EQ(ReadFile("Save/progress.txt.old-1"), "last game");
}

// A finish that cannot complete keeps what it could, and every read tries it again: the title
// tells where it kept the file, and neither the options, whose finish fails again, nor the next
// title, whose finish completes the set, tell it again.
TEST_F(ScenesTest, AFileKeptByAFinishIsToldOnceHoweverManyFinishesFindIt) {
    const std::string told = PutNewGameCutShort(folder_, true);
    {
        TitleScene title;
        SettleFadeIn(title, kSceneTitle);
        EXPECT_TRUE(Tells(title.Notice(), told));
        EXPECT_EQ(Tap(title, kSceneTitle, kKeyDecide), kSceneTitle);
        EXPECT_FALSE(title.Notice().Open());
    }
    EXPECT_TRUE(FileExists("Save/world.txt.saving"));
    {
        OptionScene options;
        SettleFadeIn(options, kSceneOptions);
        EXPECT_EQ(options.Notice().choice, NoticeChoice::kOptionsOrTitle) << "the settings unread";
        EXPECT_FALSE(Tells(options.Notice(), told));
    }
    std::filesystem::remove_all(folder_ + "/Save/world.txt");
    TitleScene title;
    SettleFadeIn(title, kSceneTitle);
    EXPECT_FALSE(FileExists("Save/world.txt.saving"));
    EXPECT_EQ(ReadFile("Save/world.txt"), "new world");
    EXPECT_FALSE(title.Notice().Open());
}

TEST_F(ScenesTest, OptionsChangeAVolumeAndAButtonAndSave) {
    OptionScene options;
    SettleFadeIn(options, kSceneOptions);
    const int before = options.WorkingVolume(OptionScene::kRowBgm);
    Tap(options, kSceneOptions, kKeyDown);  // BGM
    Tap(options, kSceneOptions, kKeyRight);
    EXPECT_EQ(options.WorkingVolume(OptionScene::kRowBgm), before + 1);
    Tap(options, kSceneOptions, kKeyUp);  // JOYPAD
    Tap(options, kSceneOptions, kKeyDecide);
    ASSERT_TRUE(options.JoypadShown());
    for (int row = 0; row < 3; ++row)
        Tap(options, kSceneOptions, kKeyDown);
    Tap(options, kSceneOptions, kKeyPadButton5);  // row 3 gets mask 256, the cursor row 4
    EXPECT_EQ(options.Save().keyConfiguration[3], 256);
    EXPECT_EQ(options.Row(), 4);
    // Decide and cancel never share a button: pad button 1 is cancel's.
    for (int row = 4; row < 11; ++row)
        Tap(options, kSceneOptions, kKeyDown);  // row 1
    ASSERT_EQ(options.Row(), 1);
    Tap(options, kSceneOptions, kKeyCancel);
    EXPECT_EQ(options.Save().keyConfiguration[1], 0);
    EXPECT_EQ(options.Row(), 1);
    SetKey(kKeyLeft, true);  // left leaves the JOYPAD screen
    Frame(options, kSceneOptions);
    SetKey(kKeyLeft, false);
    ASSERT_FALSE(options.JoypadShown());
    for (int row = 0; row < 4; ++row)
        Tap(options, kSceneOptions, kKeyDown);  // RETURN TITLE
    SetKey(kKeyDecide, true);
    EXPECT_EQ(RunUntilLeft(options, kSceneOptions), kSceneTitle);
    SetKey(kKeyDecide, false);
    SaveData saved;
    EXPECT_EQ(saved.bgmVolume.value, before + 1);
    EXPECT_EQ(saved.keyConfiguration[3], 256);
}

// Settings whose file cannot be written keep the options under a message naming the file:
// back in the options the player can try again; cancel leaves for the title unsaved.
TEST_F(ScenesTest, OptionsWhoseSaveFailsSaySoAndStay) {
    OptionScene options;
    SettleFadeIn(options, kSceneOptions);
    const std::string blocked = folder_ + "/Save/progress.txt.next";
    std::filesystem::create_directories(blocked);  // the file's replacement cannot be made
    for (int row = 0; row < 4; ++row)
        Tap(options, kSceneOptions, kKeyDown);  // RETURN TITLE
    EXPECT_EQ(Tap(options, kSceneOptions, kKeyDecide), kSceneOptions);
    ASSERT_EQ(options.Notice().choice, NoticeChoice::kOptionsOrTitle);
    EXPECT_EQ(options.Notice().lines[0], "THE SETTINGS COULD NOT BE SAVED");
    EXPECT_EQ(options.Notice().lines[1],
              "Save/progress.txt could not be written: another file is in the way.");
    EXPECT_EQ(RunUntilLeft(options, kSceneOptions, 60), kSceneOptions);

    EXPECT_EQ(Tap(options, kSceneOptions, kKeyDecide), kSceneOptions);
    EXPECT_FALSE(options.Notice().Open());
    EXPECT_EQ(options.Row(), OptionScene::kRowReturn);
    EXPECT_EQ(Tap(options, kSceneOptions, kKeyDecide), kSceneOptions);
    ASSERT_TRUE(options.Notice().Open());
    EXPECT_EQ(Tap(options, kSceneOptions, kKeyCancel), kSceneOptions);
    EXPECT_FALSE(options.Notice().Open());
    EXPECT_EQ(RunUntilLeft(options, kSceneOptions), kSceneTitle);
    std::filesystem::remove(blocked);
}

// Settings saved where a file stands in the place of the save's folder are told as such, not
// as a missing file: the player finds the file the message speaks of.
TEST_F(ScenesTest, OptionsOverAFileInTheSaveFoldersPlaceSaySo) {
    std::filesystem::remove_all(folder_ + "/Save");
    std::ofstream(folder_ + "/Save", std::ios::binary) << "mine";
    OptionScene options;
    SettleFadeIn(options, kSceneOptions);
    Tap(options, kSceneOptions, kKeyDown);  // BGM
    Tap(options, kSceneOptions, kKeyRight);
    EXPECT_EQ(DecideOnReturnTitle(options), kSceneOptions);
    ExpectNotice(options, NoticeChoice::kOptionsOrTitle,
                 {"THE SETTINGS COULD NOT BE SAVED",
                  "Save/progress.txt could not be written: a file is in the place of its folder."});
    EXPECT_EQ(ReadFile("Save"), "mine");
    std::filesystem::remove(folder_ + "/Save");
}

// Settings saved over a progress file that could not be used say at once that it was moved
// aside and the progress starts anew; the answer leaves for the title, as the save would.
TEST_F(ScenesTest, OptionsThatSetADamagedProgressFileAsideSaySo) {
    OptionScene options;
    SettleFadeIn(options, kSceneOptions);
    std::filesystem::create_directories(folder_ + "/Save");
    std::ofstream(folder_ + "/Save/progress.txt", std::ios::binary) << "i,1\r\n";
    for (int row = 0; row < 4; ++row)
        Tap(options, kSceneOptions, kKeyDown);  // RETURN TITLE
    EXPECT_EQ(Tap(options, kSceneOptions, kKeyDecide), kSceneOptions);
    ASSERT_EQ(options.Notice().choice, NoticeChoice::kTitle);
    EXPECT_EQ(options.Notice().lines[0], "THE SETTINGS ARE SAVED, AND THE PROGRESS STARTS ANEW");
    EXPECT_EQ(options.Notice().lines[1], "Save/progress.txt was damaged.");
    EXPECT_EQ(options.Notice().lines[2],
              "  Save/progress.txt is kept as Save/progress.txt.damaged-1.");
    EXPECT_EQ(ReadFile("Save/progress.txt.damaged-1"), "i,1\r\n");
    EXPECT_EQ(Tap(options, kSceneOptions, kKeyDecide), kSceneOptions);
    EXPECT_FALSE(options.Notice().Open());
    EXPECT_EQ(RunUntilLeft(options, kSceneOptions), kSceneTitle);
    // The progress starting anew is a new game's: it knows the recipes a new game knows.
    EXPECT_EQ(SaveData().progress.recipeLevel, kNewGameRecipeLevel);
}

// The options show what the progress file holds when they are entered, whatever an earlier
// read left in memory, and save only what the player changed: entered after the start-up
// could not read the file, they show the saved volumes, and leaving them unchanged writes
// them back unchanged.
TEST_F(ScenesTest, OptionsShowAndSaveWhatTheFileHolds) {
    const std::string progress = folder_ + "/Save/progress.txt";
    std::filesystem::create_directories(folder_ + "/Save");
    {
        SaveData saved;
        saved.bgmVolume.SetBoundedValue(5);
        saved.seVolume.SetBoundedValue(6);
        saved.se2Volume.SetBoundedValue(7);
        saved.progress.money = 321;
        ASSERT_FALSE(saved.WriteSaveData());
    }
    const std::string bytes = ReadFile("Save/progress.txt");
    // The start-up's read fails: the scene's memory holds the defaults.
    const int open = FileCallNumber(
        *host_, progress, [] { SaveData reading; }, "open " + progress);
    ASSERT_GT(open, 0);
    host_->PlanFileFaults({open, EIO, false, progress});
    OptionScene options;
    host_->ClearFileFaults();
    EXPECT_EQ(options.Save().bgmVolume.value, 40);
    SettleFadeIn(options, kSceneOptions);
    EXPECT_EQ(options.WorkingVolume(OptionScene::kRowBgm), 5);
    EXPECT_EQ(options.WorkingVolume(OptionScene::kRowSe), 6);
    EXPECT_EQ(options.WorkingVolume(OptionScene::kRowSe2), 7);
    for (int row = 0; row < 4; ++row)
        Tap(options, kSceneOptions, kKeyDown);  // RETURN TITLE
    SetKey(kKeyDecide, true);
    EXPECT_EQ(RunUntilLeft(options, kSceneOptions), kSceneTitle);
    SetKey(kKeyDecide, false);
    EXPECT_EQ(ReadFile("Save/progress.txt"), bytes);
}

// A progress file that is there but cannot be read may be whole: the options say so as they
// are entered (what they show are the defaults), refuse to save over it, say why, and move
// nothing aside; once it reads again, the settings the player changed are saved over what it
// holds, and nothing else is.
TEST_F(ScenesTest, OptionsKeepAProgressFileThatCannotBeRead) {
    const std::string progress = folder_ + "/Save/progress.txt";
    std::filesystem::create_directories(progress);  // a folder in the file's place
    OptionScene options;
    SettleFadeIn(options, kSceneOptions);
    ExpectNotice(
        options, NoticeChoice::kOptionsOrTitle,
        {"THE SETTINGS COULD NOT BE READ",
         "The volumes and buttons shown are the defaults, not the saved ones.",
         "Save/progress.txt, which holds them, could not be read: a folder is in its place."});
    EXPECT_EQ(options.WorkingVolume(OptionScene::kRowBgm), 40);
    EXPECT_EQ(Tap(options, kSceneOptions, kKeyDecide), kSceneOptions);  // on to the options
    ASSERT_FALSE(options.Notice().Open());
    Tap(options, kSceneOptions, kKeyDown);  // BGM
    Tap(options, kSceneOptions, kKeyDown);  // SE
    const int se = options.WorkingVolume(OptionScene::kRowSe);
    Tap(options, kSceneOptions, kKeyRight);
    Tap(options, kSceneOptions, kKeyDown);
    Tap(options, kSceneOptions, kKeyDown);  // RETURN TITLE
    EXPECT_EQ(Tap(options, kSceneOptions, kKeyDecide), kSceneOptions);
    ASSERT_EQ(options.Notice().choice, NoticeChoice::kOptionsOrTitle);
    EXPECT_EQ(options.Notice().lines[0], "THE SETTINGS COULD NOT BE SAVED");
    EXPECT_EQ(options.Notice().lines[1].rfind("Save/progress.txt, which holds them, could not be "
                                              "read: ",
                                              0),
              0u)
        << options.Notice().lines[1];
    EXPECT_TRUE(std::filesystem::is_directory(progress));
    EXPECT_FALSE(std::filesystem::exists(progress + ".unreadable-1"));

    // The file reads again: what the player changed is saved, the rest kept.
    std::filesystem::remove(progress);
    SaveData saved;
    saved.bgmVolume.SetBoundedValue(5);
    saved.progress.money = 321;
    saved.progress.recipeLevel = 60;
    ASSERT_FALSE(saved.WriteSaveData());
    EXPECT_EQ(Tap(options, kSceneOptions, kKeyDecide), kSceneOptions);  // back to the options
    ASSERT_FALSE(options.Notice().Open());
    SetKey(kKeyDecide, true);
    EXPECT_EQ(RunUntilLeft(options, kSceneOptions), kSceneTitle);
    SetKey(kKeyDecide, false);
    SaveData after;
    EXPECT_EQ(after.seVolume.value, se + 1);
    EXPECT_EQ(after.bgmVolume.value, 5);
    EXPECT_EQ(after.progress.money, 321);
    EXPECT_EQ(after.progress.recipeLevel, 60);
}

// The options entered while the save will not look at the progress file (a save cut short
// that cannot be finished, or a data directory whose save lines name one file) show the
// defaults and say so at once, with the cause; RETURN TITLE refuses with it, writing nothing.
TEST_F(ScenesTest, OptionsSayAtOnceWhyTheSettingsAreNotLookedAt) {
    std::filesystem::create_directories(folder_ + "/Save");
    {
        SaveData saved;
        saved.bgmVolume.SetBoundedValue(5);
        ASSERT_FALSE(saved.WriteSaveData());
    }
    const std::string progress = ReadFile("Save/progress.txt");
    const std::string directory = ReadFile("Data/address.txt");
    const struct {
        const char* name;
        std::function<void()> put;
        // The headings of the message as the options are entered and of the save refused.
        const char* entered;
        const char* refused;
        const char* told;
    } cases[] = {
        {"a journal that cannot be read",
         [this] { std::filesystem::create_directories(folder_ + "/Save/world.txt.saving"); },
         "THE SETTINGS COULD NOT BE READ", "THE SETTINGS COULD NOT BE SAVED",
         "Save/world.txt.saving, which tells whether a save was cut short, could not be read: a "
         "folder is in its place."},
        {"save lines that name one file",
         [&] {
             std::filesystem::remove(folder_ + "/Save/world.txt.saving");
             PutDataDirectory(WithLine(directory, kPlayerDataFileLine, "s,Save/world.txt"));
         },
         "DATA/ADDRESS.TXT NAMES THE SAVED FILES WRONGLY",
         "DATA/ADDRESS.TXT NAMES THE SAVED FILES WRONGLY",
         "Data/address.txt has \"Save/world.txt\" on its line 9, where the player data file "
         "belongs: that names the same file as \"Save/world.txt\" on its line 7, where the world "
         "file belongs."},
    };
    OptionScene options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.put();
        SettleFadeIn(options, kSceneOptions);
        ExpectNotice(
            options, NoticeChoice::kOptionsOrTitle,
            {c.entered, "The volumes and buttons shown are the defaults, not the saved ones.",
             c.told});
        EXPECT_EQ(options.WorkingVolume(OptionScene::kRowBgm), 40);
        EXPECT_EQ(Tap(options, kSceneOptions, kKeyDecide), kSceneOptions);  // on to the options
        ASSERT_FALSE(options.Notice().Open());
        Tap(options, kSceneOptions, kKeyDown);  // BGM
        Tap(options, kSceneOptions, kKeyRight);
        EXPECT_EQ(DecideOnReturnTitle(options), kSceneOptions);
        ExpectNotice(options, NoticeChoice::kOptionsOrTitle, {c.refused, c.told});
        EXPECT_EQ(Tap(options, kSceneOptions, kKeyCancel), kSceneOptions);
        EXPECT_EQ(RunUntilLeft(options, kSceneOptions), kSceneTitle);
        EXPECT_EQ(ReadFile("Save/progress.txt"), progress);
    }
}

// The options over a progress file missing beside a saved game write nothing before the
// player agrees that the game's progress starts anew: the question names the file and the
// copy kept earlier; cancel leaves for the title with the file still missing, decide saves.
TEST_F(ScenesTest, OptionsOverAProgressFileMissingBesideASavedGameAskFirst) {
    OptionScene options;
    std::filesystem::create_directories(folder_ + "/Save");
    std::ofstream(folder_ + "/Save/world.txt", std::ios::binary) << "i,0\r\n";
    std::ofstream(folder_ + "/Save/progress.txt.damaged-1", std::ios::binary) << "i,1\r\n";
    std::filesystem::remove(folder_ + "/Save/progress.txt");
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "not saved");
        SettleFadeIn(options, kSceneOptions);
        for (int row = 0; row < 4; ++row)
            Tap(options, kSceneOptions, kKeyUp);
        Tap(options, kSceneOptions, kKeyDown);  // BGM
        Tap(options, kSceneOptions, kKeyRight);
        EXPECT_EQ(DecideOnReturnTitle(options), kSceneOptions);
        ExpectNotice(options, NoticeChoice::kSaveOrTitle,
                     {"SAVING THE SETTINGS STARTS THE PROGRESS ANEW",
                      "Save/progress.txt, which holds them, is missing beside a saved game.",
                      "  A copy was kept earlier as Save/progress.txt.damaged-1."});
        EXPECT_FALSE(FileExists("Save/progress.txt"));
        EXPECT_EQ(Tap(options, kSceneOptions, save ? kKeyDecide : kKeyCancel), kSceneOptions);
        EXPECT_FALSE(options.Notice().Open());
        EXPECT_EQ(RunUntilLeft(options, kSceneOptions), kSceneTitle);
        EXPECT_EQ(FileExists("Save/progress.txt"), save);
    }
    SaveData after;
    EXPECT_EQ(after.bgmVolume.value, 41);
    EXPECT_EQ(after.progress.recipeLevel, kNewGameRecipeLevel);
}

// A volume out of range in the progress file plays clamped, and the options left as they
// were write it back as it was.
TEST_F(ScenesTest, OptionsLeftAsTheyWereKeepAVolumeOutOfRange) {
    std::filesystem::create_directories(folder_ + "/Save");
    {
        SaveData saved;
        ASSERT_FALSE(saved.WriteSaveData());
    }
    std::string bytes = ReadFile("Save/progress.txt");
    bytes.replace(0, bytes.find("\r\n"), "i,150,60,10");
    std::ofstream(folder_ + "/Save/progress.txt", std::ios::binary) << bytes;
    OptionScene options;
    SettleFadeIn(options, kSceneOptions);
    EXPECT_EQ(options.WorkingVolume(OptionScene::kRowBgm), 100);
    EXPECT_EQ(DecideOnReturnTitle(options), kSceneOptions);
    EXPECT_EQ(RunUntilLeft(options, kSceneOptions), kSceneTitle);
    EXPECT_EQ(ReadFile("Save/progress.txt"), bytes);
}

// The options table with another row count, in a data folder that is otherwise the
// generated one.
void UseOptionRowCount(const std::string& folder, const std::string& count) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(folder) / "Data";
    const fs::path generated = fs::path(BRASK_DATASET_DIR) / "Data";
    fs::remove_all(data);  // the link to the generated folder, or an earlier copy's links
    fs::create_directory(data);
    for (const fs::directory_entry& entry : fs::directory_iterator(generated))
        if (entry.path().filename() != "Scene")
            fs::create_symlink(entry.path(), data / entry.path().filename());
    fs::create_directory(data / "Scene");
    for (const fs::directory_entry& entry : fs::directory_iterator(generated / "Scene"))
        if (entry.path().filename() != "option.txt")
            fs::create_symlink(entry.path(), data / "Scene" / entry.path().filename());
    std::ifstream in(generated / "Scene/option.txt", std::ios::binary);
    std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string rows = "i,168,120,5\r\n";
    const std::size_t at = table.find(rows);
    ASSERT_NE(at, std::string::npos);
    table.replace(at, rows.size(), "i,168,120," + count + "\r\n");
    std::ofstream(data / "Scene/option.txt", std::ios::binary) << table;
}

// A row count the menu does not have (a damaged table) gives the menu's five rows: the
// cursor stops at "RETURN TITLE", and a huge count neither reads nor keeps that many help
// lines. A table may leave rows out. The cases run from small to huge, so that a scene
// taking the count as it stands stops the test before the huge one.
TEST_F(ScenesTest, OptionRowCountsAreBoundedByTheMenu) {
    const struct {
        const char* count;
        int lastRow;
    } kCases[] = {{"3", 2}, {"6", 4}, {"2000000000", 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.count);
        ASSERT_NO_FATAL_FAILURE(UseOptionRowCount(folder_, c.count));
        OptionScene options;
        SettleFadeIn(options, kSceneOptions);
        for (int k = 0; k < 8; ++k)
            Tap(options, kSceneOptions, kKeyDown);
        ASSERT_EQ(options.Row(), c.lastRow);
    }
}

// The frame that ends each scene's fade in (27 steps, then the frame that reads its end),
// against the pictures in golden/ (see tests/support/golden_picture.h to regenerate).
TEST_F(ScenesTest, GoldenFramesOfTheSplashTitleAndOptions) {
    constexpr int kFadeInFrames = 28;
    SplashScene splash;
    TitleScene title;
    OptionScene options;
    const struct {
        Scene* scene;
        SceneId id;
        const char* name;
    } kScenes[] = {{&splash, kSceneSplash, "splash"},
                   {&title, kSceneTitle, "title"},
                   {&options, kSceneOptions, "options"}};
    for (const auto& s : kScenes) {
        SettleFadeIn(*s.scene, s.id, kFadeInFrames);
        ExpectGolden(s.name);
    }
    // The new game's question over a saved world says that it will be replaced.
    std::filesystem::create_directories(folder_ + "/Save");
    std::ofstream(folder_ + "/Save/world.txt") << "i,0\r\n";
    Tap(title, kSceneTitle, kKeyDecide);
    ASSERT_TRUE(title.ConfirmationWarns());
    ExpectGolden("title_confirm");

    // A data directory that cannot be read leaves only the message that says so; any key
    // ends the run.
    std::filesystem::remove(folder_ + "/Data");
    std::filesystem::create_directories(folder_ + "/Data/address.txt");
    SceneSet scenes = BuildGameScenes();
    Scene& failure = *scenes.splash;
    EXPECT_EQ(Frame(failure, kSceneSplash), kSceneSplash);
    ExpectGolden("directory_failure");
    EXPECT_EQ(Tap(failure, kSceneSplash, kKeyDecide), kSceneQuit);
}

}  // namespace
