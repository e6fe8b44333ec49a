// The play scene on the headless host with the generated data set when it saves on the way
// out and when its save files fail the player: Escape, the window's close, the pause screen
// and a LOAD GAME whose files cannot be read. The
// messages are compared with their golden pictures in golden/ (regenerate with
// BRASK_REGENERATE_GOLDEN=1, see tests/support/golden_picture.h); the drawn frames are also
// left as save_notice_*_drawn.png in the build folder.
#include "game/framework/save_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/fonts/font_handle.h"
#include "game/framework/startup_settings.h"
#include "game/framework/table_reader.h"
#include "game/framework/title_scene.h"
#include "game/play/creature_spawning.h"
#include "game/play/play_scene.h"
#include "game/play/player_data.h"
#include "game/play/world_start.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "tests/support/dataset_scene.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/golden_picture.h"

namespace {

using Key = TestKey;
constexpr Key kKeyEscape = kTestKeyEscape;
constexpr Key kKeyDecide = kTestKeyDecide;
constexpr Key kKeyCancel = kTestKeyCancel;
constexpr Key kKeyUse{0x44, 0x20};  // D: pad button 5, the use action

constexpr std::uint64_t kFrameNanoseconds = 16'666'667;
constexpr const char* kSaveFiles[] = {"Save/progress.txt", "Save/world.txt", "Save/player.txt"};

class SaveNoticeTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A new run: nothing an earlier test finished is left to tell.
        ResetSaveFileRunState();
        if (!std::filesystem::exists(BRASK_DATASET_DIR "/Data/Play/play.txt"))
            GTEST_SKIP() << "no generated data set";
        buildFolder_ = std::filesystem::current_path().string();
        host_->SetAudioDevicePresent(false);
        EnterFolder();
        StartInDatasetFolder(folder_, BRASK_DATASET_DIR "/Data");
        started_ = true;
        scene_ = std::make_unique<PlayScene>();
        ASSERT_TRUE(scene_->AssetsLoaded());
    }
    void TearDown() override {
        scene_.reset();
        if (started_) EndEngine();
        ResetWindowManager();
        ResetD3D9StandIn();
        EngineFixture::TearDown();
    }

    PlayState& S() { return scene_->State(); }

    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
    }
    // The next replacement of `name` fails: its temporary file cannot be made.
    void Block(const std::string& name) const {
        std::filesystem::create_directories(folder_ + "/" + name + ".next");
    }
    // Every save file holds "old", and nothing written beside one is left.
    void ExpectOldFilesOnly() const {
        for (const char* name : kSaveFiles) {
            EXPECT_EQ(ReadFile(name), "old") << name;
            EXPECT_FALSE(std::filesystem::is_regular_file(folder_ + "/" + name + ".next")) << name;
        }
    }

    // A running overworld of plain grass around the player, without a start: what a visit
    // holds once it has started.
    void EnterSmallWorld() {
        for (const char* name : kSaveFiles)
            Put(name, "old");
        PlayState& s = S();
        s.inventory.ResetInventoryData();
        s.world.AllocateLayers();
        std::fill(s.world.terrain.begin(), s.world.terrain.end(), 2);
        s.worldStarted = 1;
        s.playerX = s.cameraX = 48'000;
        s.playerY = s.cameraY = 48'000;
        s.world.clock.dayFlag = 1;
        s.world.clock.timeOfDay = 300;
        s.inventory.helpFlag = 0;
        s.inventory.inventoryIds[48] = 40;  // a sword in the hotbar
        s.inventory.inventoryCounts[48] = 59;
        GetLocalDateTime(&s.world.clock.sample);
    }

    void SetKey(Key key, bool down) { PushKey(*host_, key, down); }
    // The window's close button, seen at the next message pass.
    void AskToCloseTheWindow() {
        host::Event close;
        close.kind = host::EventKind::kClose;
        host_->Push(close);
    }
    // One pass of the scene loop: poll, update, and draw when the scene stays.
    SceneId Frame(SceneId id = kScenePlay) {
        host_->Advance(kFrameNanoseconds);
        scene_->PollInput();
        const SceneId next = scene_->Update(id);
        if (next == id) scene_->Draw();
        return next;
    }
    // Holds a key for one frame, then releases it for one.
    SceneId Tap(Key key) {
        SetKey(key, true);
        const SceneId next = Frame();
        SetKey(key, false);
        return next != kScenePlay ? next : Frame();
    }
    // The saved world and player data files as given, then the first 40 frames of a visit:
    // LOAD GAME (`loadSaved` 1) or START (0).
    void StartVisitOver(const std::string& world, const std::string& player, int loadSaved) {
        Put("Save/world.txt", world);
        Put("Save/player.txt", player);
        scene_->Parameters().ints[0] = loadSaved;
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(Frame(), kScenePlay);
    }
    SceneId RunUntilLeft(int limit = 200) {
        for (int i = 0; i < limit; ++i)
            if (const SceneId next = Frame(); next != kScenePlay) return next;
        return kScenePlay;
    }
    bool NoticeSays(const std::string& text) {
        const std::vector<std::string>& lines = S().notice.lines;
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    void ExpectGolden(const std::string& name) {
        const host::HeadlessHost::Frame frame = host_->LastFrame();
        const RgbaPicture drawn = PictureFromXrgb(frame.width, frame.height, frame.pixels);
        WritePng(buildFolder_ + "/save_notice_" + name + "_drawn.png", drawn);
        ExpectGoldenPicture(drawn,
                            BRASK_SOURCE_DIR "/tests/game/play/golden/save_notice_" + name + ".png",
                            buildFolder_, "save_notice_" + name);
    }

    std::string buildFolder_;
    bool started_ = false;
    std::unique_ptr<PlayScene> scene_;
};

// A save that fails keeps the player in the game with a message naming the file; the files
// stay as they were, with nothing written beside them. Escape held on does not save again;
// the program ends only when the player confirms leaving without saving.
TEST_F(SaveNoticeTest, EscapeWhoseSaveFailsShowsItsGoldenMessageAndStaysUntilThePlayerConfirms) {
    EnterSmallWorld();
    Block("Save/world.txt");
    SetKey(kKeyEscape, true);
    EXPECT_EQ(Frame(), kScenePlay);
    ASSERT_EQ(S().notice.choice, NoticeChoice::kBackOrQuit);
    EXPECT_TRUE(NoticeSays("Save/world.txt could not be written: another file is in the way."));
    EXPECT_TRUE(NoticeSays("The last good save is kept"));
    std::filesystem::remove(folder_ + "/Save/world.txt.next");
    ExpectOldFilesOnly();
    ExpectGolden("save_failed");

    // Held on, Escape neither saves (the world file could be written now) nor leaves.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Frame(), kScenePlay);
    ExpectOldFilesOnly();
    SetKey(kKeyEscape, false);
    EXPECT_EQ(Frame(), kScenePlay);
    EXPECT_TRUE(S().notice.Open());

    // Back in the game; Escape again tries the save again and fails again.
    Block("Save/world.txt");
    EXPECT_EQ(Tap(kKeyDecide), kScenePlay);
    EXPECT_FALSE(S().notice.Open());
    EXPECT_EQ(Tap(kKeyEscape), kScenePlay);
    EXPECT_EQ(S().notice.choice, NoticeChoice::kBackOrQuit);
    EXPECT_EQ(Tap(kKeyCancel), kSceneQuit);
    std::filesystem::remove(folder_ + "/Save/world.txt.next");
    ExpectOldFilesOnly();
}

// Escape and the window's close leave the game alike: it is saved first, in a sub-map with
// what the player carries (the player data and the progress, never the world file), and a
// save that fails keeps the window open under its message until the player leaves without
// saving.
TEST_F(SaveNoticeTest, EscapeAndTheWindowsCloseSaveBeforeTheGameEnds) {
    struct Case {
        const char* name;
        bool close;  // the window's close, else Escape
        int subMap;
        const char* blocked;  // the file that cannot be written, or none
    };
    const Case cases[] = {
        {"close in the overworld", true, 0, nullptr},
        {"close in the overworld, world not written", true, 0, "Save/world.txt"},
        {"Escape in a sub-map", false, 2, nullptr},
        {"close in a sub-map, player data not written", true, 2, "Save/player.txt"},
        {"Escape in a sub-map, progress not written", false, 2, "Save/progress.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnterSmallWorld();
        scene_->Parameters().ints[kParamSubMap] = c.subMap;
        S().inventory.money.SetBoundedValue(700);
        if (c.blocked) Block(c.blocked);
        ASSERT_EQ(Frame(), kScenePlay);
        if (c.close) {
            AskToCloseTheWindow();
        } else {
            SetKey(kKeyEscape, true);
        }
        const SceneId left = Frame();
        SetKey(kKeyEscape, false);
        if (!c.blocked) {
            EXPECT_EQ(left, kSceneQuit);
            auto saved = std::make_unique<InventoryData>();
            ASSERT_EQ(LoadPlayerData(*saved, DataDirectoryPath(kPlayerDataFileLine)),
                      PlayerDataLoad::kLoaded);
            EXPECT_EQ(saved->inventoryIds[48], 40);
            EXPECT_EQ(saved->inventoryCounts[48], 59);
            EXPECT_EQ(SaveData().progress.money, 700);
            EXPECT_EQ(std::filesystem::file_size(folder_ + "/Save/world.txt") == 3, c.subMap != 0)
                << "the world file is the overworld's only";
            continue;
        }
        EXPECT_EQ(left, kScenePlay);
        EXPECT_TRUE(host_->WindowOpen());
        EXPECT_EQ(S().notice.choice, NoticeChoice::kBackOrQuit);
        EXPECT_TRUE(NoticeSays(std::string(c.blocked) +
                               " could not be written: another file is in the way."));
        EXPECT_EQ(ReadFile(c.blocked), "old");
        EXPECT_EQ(Frame(), kScenePlay) << "the message waits";
        EXPECT_EQ(Tap(kKeyCancel), kSceneQuit);
        std::filesystem::remove(folder_ + "/" + c.blocked + ".next");
    }
}

// A night's sleep saves: when that fails the night still ends, and the message says what
// was not written.
TEST_F(SaveNoticeTest, ASleepWhoseSaveFailsSaysSo) {
    EnterSmallWorld();
    PlayState& s = S();
    s.world.clock.dayFlag = 0;
    // A bed where the cursor points once a frame has placed it.
    EXPECT_EQ(Frame(), kScenePlay);
    s.world.objects[static_cast<std::size_t>(CursorCellIndex(s.cursorX.value, s.cursorY.value))] =
        55;
    Block("Save/world.txt");
    EXPECT_EQ(Tap(kKeyUse), kScenePlay);
    EXPECT_EQ(s.world.clock.timeOfDay, 600) << "the bed was used";
    EXPECT_EQ(S().notice.choice, NoticeChoice::kBack);
    EXPECT_TRUE(NoticeSays("Save/world.txt could not be written: another file is in the way."));
    std::filesystem::remove(folder_ + "/Save/world.txt.next");
    ExpectOldFilesOnly();
}

// A save that sets aside a file the load could not read names the copy: a night's sleep at once,
// over the game, which goes on after ○; Escape, which ends the program once it has saved, by the
// title of the next run.
TEST_F(SaveNoticeTest, ASaveThatSetsAnUnreadFileAsideNamesTheCopy) {
    EnterSmallWorld();
    PlayState& s = S();
    s.playerDataAside = kUnreadableLabel;  // as a load leaves a file it could not read
    s.world.clock.dayFlag = 0;
    EXPECT_EQ(Frame(), kScenePlay);
    s.world.objects[static_cast<std::size_t>(CursorCellIndex(s.cursorX.value, s.cursorY.value))] =
        55;
    EXPECT_EQ(Tap(kKeyUse), kScenePlay);
    EXPECT_EQ(s.notice.choice, NoticeChoice::kBack);
    EXPECT_TRUE(NoticeSays("FILES THAT COULD NOT BE USED ARE KEPT"));
    EXPECT_TRUE(NoticeSays("  Save/player.txt is kept as Save/player.txt.unreadable-1."));
    EXPECT_EQ(ReadFile("Save/player.txt.unreadable-1"), "old");
    EXPECT_EQ(Tap(kKeyDecide), kScenePlay);
    EXPECT_FALSE(s.notice.Open());

    EnterSmallWorld();
    s.playerDataAside = kUnreadableLabel;
    SetKey(kKeyEscape, true);
    EXPECT_EQ(Frame(), kSceneQuit);
    SetKey(kKeyEscape, false);
    EXPECT_EQ(ReadFile("Save/player.txt.unreadable-2"), "old");
    ResetSaveFileRunState();
    TitleScene title;
    for (int i = 0; i < 30; ++i) {
        host_->Advance(kFrameNanoseconds);
        title.PollInput();
        ASSERT_EQ(title.Update(kSceneTitle), kSceneTitle);
        title.Draw();
    }
    const std::vector<std::string>& lines = title.Notice().lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  Save/player.txt is kept as Save/player.txt.unreadable-2."),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(),
                        "  Save/player.txt is kept as Save/player.txt.unreadable-1."),
              lines.end())
        << "told before";
}

// The pause screen's way to the title: a failed save leaves the player on the pause screen
// under the message; leaving without saving is the player's choice.
TEST_F(SaveNoticeTest, ThePauseScreensWayToTheTitleWaitsForASaveOrTheAnswer) {
    EnterSmallWorld();
    Block("Save/player.txt");
    S().inventory.windowKind = kWindowPause;
    S().inventory.returnToTitle = 1;
    EXPECT_EQ(Frame(), kScenePlay);
    EXPECT_EQ(S().notice.choice, NoticeChoice::kBackOrTitle);
    EXPECT_TRUE(NoticeSays("Save/player.txt could not be written: another file is in the way."));
    EXPECT_EQ(S().inventory.returnToTitle, 0);
    // No fade toward the title runs under the message.
    EXPECT_EQ(RunUntilLeft(60), kScenePlay);
    EXPECT_EQ(Tap(kKeyDecide), kScenePlay);
    EXPECT_EQ(S().inventory.windowKind, kWindowPause);
    EXPECT_EQ(RunUntilLeft(60), kScenePlay);

    S().inventory.returnToTitle = 1;
    EXPECT_EQ(Frame(), kScenePlay);
    ASSERT_TRUE(S().notice.Open());
    EXPECT_EQ(Tap(kKeyCancel), kScenePlay);
    EXPECT_EQ(RunUntilLeft(), kSceneTitle);
    std::filesystem::remove(folder_ + "/Save/player.txt.next");
    ExpectOldFilesOnly();
}

// The ending's last picture sets the flag that the ending was seen, and the ending map's
// way home writes the player data: each write that fails says so. The way home waits in the
// ending map, trying again after each answer, until it is written or the player leaves for
// the title.
TEST_F(SaveNoticeTest, TheEndingsWritesThatFailSaySo) {
    EnterSmallWorld();
    PlayState& s = S();
    scene_->Parameters().ints[kParamSubMap] = kEndingSubMap;
    Block("Save/progress.txt");
    s.inventory.endingSlide = 3;  // the last picture has been shown
    EXPECT_EQ(Frame(), kScenePlay);
    EXPECT_EQ(s.notice.choice, NoticeChoice::kBack);
    EXPECT_TRUE(NoticeSays("Save/progress.txt could not be written: another file is in the way."));
    EXPECT_EQ(s.save.progress.endingSeen, 1);
    EXPECT_EQ(Tap(kKeyDecide), kScenePlay);
    EXPECT_FALSE(s.notice.Open());
    std::filesystem::remove(folder_ + "/Save/progress.txt.next");

    s.inventory.windowKind = kWindowNone;
    Block("Save/player.txt");
    s.endingCountdown = -1;
    EXPECT_EQ(Frame(), kScenePlay);
    EXPECT_EQ(s.notice.choice, NoticeChoice::kBackOrTitle);
    EXPECT_TRUE(NoticeSays("Save/player.txt could not be written: another file is in the way."));
    EXPECT_EQ(RunUntilLeft(30), kScenePlay);
    EXPECT_EQ(Tap(kKeyDecide), kScenePlay);
    EXPECT_TRUE(s.notice.Open()) << "tried again, and failed again";
    EXPECT_EQ(s.endingCountdown, -1);
    ExpectOldFilesOnly();

    std::filesystem::remove(folder_ + "/Save/player.txt.next");
    EXPECT_EQ(Tap(kKeyDecide), kScenePlay);
    EXPECT_EQ(RunUntilLeft(), kScenePlayAgain);
    EXPECT_NE(ReadFile("Save/player.txt"), "old");
}

// LOAD GAME with a damaged world and player data file: the message names both and where
// they are kept, nothing of the world is shown or saved, and the title leaves every other
// file as it was.
TEST_F(SaveNoticeTest, ALoadWithDamagedFilesShowsItsGoldenMessageAndWaits) {
    const std::string progress = ReadFile("Save/progress.txt");
    ASSERT_FALSE(progress.empty());
    StartVisitOver("i,1\r\n", "i,1,2\r\n", 1);
    ASSERT_EQ(S().notice.choice, NoticeChoice::kNewGameOrTitle);
    EXPECT_TRUE(NoticeSays("Save/world.txt is damaged."));
    EXPECT_TRUE(NoticeSays("It is kept as Save/world.txt.damaged-1."));
    EXPECT_TRUE(NoticeSays("Save/player.txt is damaged."));
    EXPECT_TRUE(NoticeSays("It is kept as Save/player.txt.damaged-1."));
    EXPECT_EQ(ReadFile("Save/world.txt.damaged-1"), "i,1\r\n");
    EXPECT_EQ(ReadFile("Save/player.txt.damaged-1"), "i,1,2\r\n");
    ExpectGolden("damaged_save");

    // Escape ends the program without writing anything.
    SetKey(kKeyEscape, true);
    EXPECT_EQ(Frame(), kSceneQuit);
    SetKey(kKeyEscape, false);
    EXPECT_EQ(Frame(), kScenePlay);
    EXPECT_EQ(Tap(kKeyCancel), kScenePlay);
    EXPECT_EQ(RunUntilLeft(), kSceneTitle);
    EXPECT_EQ(ReadFile("Save/progress.txt"), progress);
    EXPECT_FALSE(FileExists("Save/world.txt"));
    EXPECT_FALSE(FileExists("Save/player.txt"));
}

// START over a saved game keeps its files and says where over the new game, which is started
// underneath and stands still until ○; then the game goes on.
TEST_F(SaveNoticeTest, ANewGameOverASavedGameShowsItsGoldenMessageOfTheKeptFiles) {
    const std::string progress = ReadFile("Save/progress.txt");
    ASSERT_FALSE(progress.empty());
    StartVisitOver("old", "old", 0);
    ASSERT_EQ(S().notice.choice, NoticeChoice::kBack);
    EXPECT_EQ(S().worldStarted, 1);
    for (const char* name : kSaveFiles)
        EXPECT_TRUE(NoticeSays(std::string("  ") + name + " is kept as " + name + ".old-1."));
    EXPECT_EQ(ReadFile("Save/world.txt.old-1"), "old");
    EXPECT_EQ(ReadFile("Save/player.txt.old-1"), "old");
    EXPECT_EQ(ReadFile("Save/progress.txt.old-1"), progress);
    ExpectGolden("kept_files");
    EXPECT_EQ(Tap(kKeyDecide), kScenePlay);
    EXPECT_FALSE(S().notice.Open());
    EXPECT_EQ(S().playerX, kNewGameStartX);
}

}  // namespace

namespace {

// A set that is committed but not yet put in place is saved: its message says so, that the
// next read of the saved files finishes it, and where each file it keeps aside goes, and no
// answer calls leaving "without saving".
TEST(SaveNoticeText, ACommittedSaveIsNotToldAsNotSaved) {
    const SaveResult unfinished = {
        ReplaceStep::kUnfinished,
        "Save/world.txt.saving",
        ERROR_IO_DEVICE,
        {{"Save/progress.txt", "Save/progress.txt.damaged-2", kDamagedLabel}}};
    const struct {
        NoticeChoice choice;
        const char* heading;
    } cases[] = {
        {NoticeChoice::kOptionsOrTitle, "THE SETTINGS ARE SAVED, BUT NOT YET IN PLACE"},
        {NoticeChoice::kBackOrQuit, "THE GAME IS SAVED, BUT NOT YET IN PLACE"},
        {NoticeChoice::kBackOrTitle, "THE GAME IS SAVED, BUT NOT YET IN PLACE"},
        {NoticeChoice::kTitle, "THE NEW GAME IS SAVED, BUT NOT YET IN PLACE"},
    };
    for (const auto& c : cases) {
        SaveNotice notice;
        OpenSaveFailedNotice(notice, unfinished, c.choice);
        ASSERT_EQ(notice.lines.size(), 5u);
        EXPECT_EQ(notice.lines[0], c.heading);
        EXPECT_EQ(notice.lines[1],
                  "Save/world.txt.saving could not be stored safely: the disk reported an error.");
        EXPECT_EQ(notice.lines[2],
                  "Everything is written: the save is finished the next time the saved files are "
                  "read.");
        // The finish may make the keeping too.
        EXPECT_EQ(notice.lines[3],
                  "  Save/progress.txt is kept as Save/progress.txt.damaged-2 by then.");
        EXPECT_EQ(notice.lines[4].find("WITHOUT SAVING"), std::string::npos) << notice.lines[4];
    }
}

// A save refused because the end of the last one, whole, could not be made to last on the disk
// says so: the last save is whole, nothing is saved until the disk keeps its end, and the saved
// game loads as it is. It is no save cut short.
TEST(SaveNoticeText, AWholeSaveWhoseEndWasNotKeptIsToldAsWhole) {
    FinishOutcome outcome{false, {"Save/world.txt.saving"}, ERROR_DISK_FULL};
    outcome.endNotLasting = true;
    const SaveResult refusal = EarlierSetRefusal(outcome);
    for (NoticeChoice choice :
         {NoticeChoice::kBackOrQuit, NoticeChoice::kOptionsOrTitle, NoticeChoice::kTitle}) {
        SaveNotice notice;
        OpenSaveFailedNotice(notice, refusal, choice);
        ASSERT_EQ(notice.lines.size(), 4u);
        EXPECT_EQ(notice.lines[1],
                  "The last save is whole, but the disk could not be made to keep its end: the "
                  "disk is full.");
        EXPECT_EQ(notice.lines[2],
                  "Nothing is saved until it can be; the saved game loads as it is.");
    }
}

// A line of the data directory that gives the save no file is the directory's fault, whichever
// way it was met (a load, a save, a new game, the options): the heading says so, and the line is
// told by its number as an editor counts lines (from 1) and by its text as the directory has it,
// with what belongs there and why it gives none: the line another names too (its text told as
// well), the file the save writes or keeps a name beside, the file or folder it lies in, a form
// that names no file. The line after it says that nothing was written or read.
TEST(SaveNoticeText, ADirectoryLineIsToldAsAnEditorCountsIt) {
    using enum DirectoryLineFault;
    // A long line is quoted by its first and last 64 bytes, cut between characters: the
    // double-byte characters ("\x83\x41") that 64 bytes from each end would cut are left out.
    const std::string start(63, 'a');
    const std::string end(63, 'c');
    const std::string longText = start + "\x83\x41" + std::string(40, 'b') + "\x83\x41" + end;
    const std::string quoted = start + "..." + end;
    const struct {
        DirectoryLineFault why;
        int line;
        std::string text;
        int other;
        std::string otherText;
        std::string told;
    } cases[] = {
        {kMissing, kPlayerDataFileLine, "", -1, "",
         "Data/address.txt ends before its line 9, where the player data file belongs."},
        {kBlank, kWorldFileLine, "", -1, "",
         "Data/address.txt has no name on its line 7, where the world file belongs."},
        {kNotText, kProgressFileLine, "", -1, "",
         "Data/address.txt has no text line on its line 6, where the progress file belongs: a "
         "text line starts with \"s,\"."},
        {kTooLong, kWorldFileLine, "", -1, "",
         "Data/address.txt has a name too long to read on its line 7, where the world file "
         "belongs."},
        {kSameFile, kPlayerDataFileLine, "save\\PROGRESS.txt", kProgressFileLine,
         "Save/progress.txt",
         "Data/address.txt has \"save\\PROGRESS.txt\" on its line 9, where the player data file "
         "belongs: that names the same file as \"Save/progress.txt\" on its line 6, where the "
         "progress file belongs."},
        {kBeside, kProgressFileLine, "Save/world.txt.saving", kWorldFileLine, "Save/world.txt",
         "Data/address.txt has \"Save/world.txt.saving\" on its line 6, where the progress file "
         "belongs: the save writes a file of that name beside the world file."},
        {kOtherLine, kWorldFileLine, "Data/Play/play.txt", 11, "Data/Play/./play.txt",
         "Data/address.txt has \"Data/Play/play.txt\" on its line 7, where the world file "
         "belongs: that names the same file as \"Data/Play/./play.txt\" on its line 12, a file "
         "of the game's data."},
        {kBesideOther, kPlayerDataFileLine, "Save/player.txt", 2, "Save/player.txt.next",
         "Data/address.txt has \"Save/player.txt\" on its line 9, where the player data file "
         "belongs: \"Save/player.txt.next\" on its line 3, a file of the game's data, is a name "
         "the save writes beside the player data file."},
        {kDirectory, kProgressFileLine, "data/ADDRESS.TXT", -1, "",
         "Data/address.txt has \"data/ADDRESS.TXT\" on its line 6, where the progress file "
         "belongs: that names Data/address.txt itself."},
        {kKept, kProgressFileLine, "Save/world.txt.old-1", kWorldFileLine, "Save/world.txt",
         "Data/address.txt has \"Save/world.txt.old-1\" on its line 6, where the progress file "
         "belongs: the save keeps the world file under that name."},
        {kInside, kPlayerDataFileLine, "Save/world.txt/player.txt", kWorldFileLine,
         "Save/world.txt",
         "Data/address.txt has \"Save/world.txt/player.txt\" on its line 9, where the player "
         "data file belongs: that names a file in a folder where the save puts the world file or "
         "a name beside it."},
        {kKeptOther, kProgressFileLine, "Save/progress.txt", 7, "Save/progress.txt.damaged-2",
         "Data/address.txt has \"Save/progress.txt\" on its line 6, where the progress file "
         "belongs: \"Save/progress.txt.damaged-2\" on its line 8, a file of the game's data, is a "
         "name the save keeps the progress file under."},
        {kInsideOther, kWorldFileLine, "Data/bgm.txt/world.txt", 0, "Data/bgm.txt",
         "Data/address.txt has \"Data/bgm.txt/world.txt\" on its line 7, where the world file "
         "belongs: that names a file inside \"Data/bgm.txt\" on its line 1, a file of the game's "
         "data."},
        {kHoldsOther, kPlayerDataFileLine, "Data", 7, "Data/bgm.txt",
         "Data/address.txt has \"Data\" on its line 9, where the player data file belongs: "
         "\"Data/bgm.txt\" on its line 8, a file of the game's data, lies in a folder where the "
         "save puts the player data file or a name beside it."},
        {kInsideDirectory, kProgressFileLine, "Data/address.txt/progress.txt", -1, "",
         "Data/address.txt has \"Data/address.txt/progress.txt\" on its line 6, where the "
         "progress file belongs: that names a file inside Data/address.txt itself."},
        {kHoldsDirectory, kWorldFileLine, "data", -1, "",
         "Data/address.txt has \"data\" on its line 7, where the world file belongs: "
         "Data/address.txt itself lies in a folder where the save puts the world file or a name "
         "beside it."},
        {kNoFileForm, kProgressFileLine, "Save/save.dat/", -1, "",
         "Data/address.txt has \"Save/save.dat/\" on its line 6, where the progress file "
         "belongs: that names a folder, not a file."},
        {kNoFileForm, kWorldFileLine, "Save\\..", -1, "",
         "Data/address.txt has \"Save\\..\" on its line 7, where the world file belongs: that "
         "names a folder, not a file."},
        {kNoFileForm, kPlayerDataFileLine, "\\\\host\\share/player.txt", -1, "",
         "Data/address.txt has \"\\\\host\\share/player.txt\" on its line 9, where the player "
         "data file belongs: that is a network path, where the save writes no file."},
        {kNoFileForm, kPlayerDataFileLine, "Save/\x82", -1, "",
         "Data/address.txt has \"Save/\x82\" on its line 9, where the player data file belongs: "
         "that holds half a double-byte character."},
        {kNoFileForm, kProgressFileLine, "Save/\x83\x7F.dat", -1, "",
         "Data/address.txt has \"Save/\x83\x7F.dat\" on its line 6, where the progress file "
         "belongs: that holds half a double-byte character."},
        {kNoFileForm, kWorldFileLine, "Save/\x87\x90.txt", -1, "",
         "Data/address.txt has \"Save/\x87\x90.txt\" on its line 7, where the world file "
         "belongs: that holds characters a file name does not keep as written: save the file in "
         "the game's encoding."},
        {kNoFileForm, kProgressFileLine, "Save/a:b.dat", -1, "",
         "Data/address.txt has \"Save/a:b.dat\" on its line 6, where the progress file belongs: "
         "that holds \":\", a character a file name may not hold."},
        {kSameFile, kPlayerDataFileLine, longText, kProgressFileLine, "Save/" + longText,
         "Data/address.txt has \"" + quoted +
             "\" on its line 9, where the player data file "
             "belongs: that names the same file as \"Save/" +
             std::string(59, 'a') + "..." + end +
             "\" on its line 6, where the progress file belongs."},
    };
    constexpr const char* kHeading = "DATA/ADDRESS.TXT NAMES THE SAVED FILES WRONGLY";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        SaveResult result{ReplaceStep::kNoFileNamed, kDataDirectoryPath};
        result.line = c.line;
        result.lineFault = c.why;
        result.otherLine = c.other;
        result.lineText = c.text;
        result.otherLineText = c.otherText;
        // Each way the message is reached, and where the line stands in it.
        const struct {
            std::function<void(SaveNotice&)> open;
            std::size_t at;
            const char* after;
        } ways[] = {
            {[&](SaveNotice& n) { OpenDirectoryNotice(n, result); }, 1,
             "Every file is kept as it is; nothing is played or saved."},
            {[&](SaveNotice& n) { OpenSettingsUnreadNotice(n, result); }, 2,
             "Nothing was written; the last good save is kept as it was."},
            {[&](SaveNotice& n) { OpenSaveFailedNotice(n, result, NoticeChoice::kBackOrQuit); }, 1,
             "Nothing was written; the last good save is kept as it was."},
            {[&](SaveNotice& n) { OpenSaveFailedNotice(n, result, NoticeChoice::kTitle); }, 1,
             "Nothing was written; the last good save is kept as it was."},
            {[&](SaveNotice& n) { OpenSaveFailedNotice(n, result, NoticeChoice::kOptionsOrTitle); },
             1, "Nothing was written; the last good save is kept as it was."},
        };
        for (const auto& way : ways) {
            SaveNotice notice;
            way.open(notice);
            ASSERT_GE(notice.lines.size(), way.at + 3);
            EXPECT_EQ(notice.lines[0], kHeading);
            EXPECT_EQ(notice.lines[way.at], c.told);
            EXPECT_EQ(notice.lines[way.at + 1], way.after);
        }
    }
}

// Every message the save files can open, with the longest names the game gives its files and
// the longest lines of the data directory, fits its box on the 640 x 360 screen: each drawn
// line within the text's room, the box within the screen's height, and every character of the
// message drawn, in order (a line breaks at a space, which it drops, or inside a word too wide
// for a whole line).
TEST_F(SaveNoticeTest, EveryMessageFitsItsBox) {
    const std::string journal = "Save/world.txt.saving";
    const std::string kept = "Save/progress.txt.unreadable-12";
    std::vector<SaveNotice> notices;
    const auto add = [&notices](const std::function<void(SaveNotice&)>& open) {
        open(notices.emplace_back());
    };
    // The longest cause the messages give, and every file of the save moved aside.
    constexpr DWORD kLongestCause = 0xFFFFFFFF;
    std::vector<KeptFile> allKept;
    for (const char* file : kSaveFiles)
        allKept.push_back({file, std::string(file) + ".unreadable-12", kUnreadableLabel});
    for (NoticeChoice choice :
         {NoticeChoice::kBack, NoticeChoice::kBackOrQuit, NoticeChoice::kBackOrTitle,
          NoticeChoice::kOptionsOrTitle, NoticeChoice::kTitle})
        for (ReplaceStep step : {ReplaceStep::kDirectoryNotRead, ReplaceStep::kNoFileNamed,
                                 ReplaceStep::kEarlierUnfinished, ReplaceStep::kEndNotLasting,
                                 ReplaceStep::kJournalUnread, ReplaceStep::kNotRead,
                                 ReplaceStep::kNotWritten, ReplaceStep::kNotKeptAside,
                                 ReplaceStep::kJournalNotWritten, ReplaceStep::kUnfinished})
            for (const std::string& file : {std::string("Save/progress.txt"), journal, kept}) {
                SaveResult result{step, file};
                result.line = kPlayerDataFileLine;
                add([&](SaveNotice& n) { OpenSaveFailedNotice(n, result, choice); });
                result = {step, file, kLongestCause, allKept};
                result.line = kPlayerDataFileLine;
                add([&](SaveNotice& n) { OpenSaveFailedNotice(n, result, choice); });
                // A name too long, with the line to shorten.
                result = {step, file, ERROR_FILENAME_EXCED_RANGE, allKept};
                result.fileLine = kPlayerDataFileLine;
                add([&](SaveNotice& n) { OpenSaveFailedNotice(n, result, choice); });
            }
    add([&](SaveNotice& n) {
        OpenUnfinishedSaveNotice(
            n, {false,
                {"Save/player.txt", "Save/world.txt", "Save/progress.txt", journal},
                kLongestCause});
    });
    add([&](SaveNotice& n) {
        OpenUnfinishedSaveNotice(n, {false, {journal}, kLongestCause, true});
    });
    add([](SaveNotice& n) { OpenNoMemoryNotice(n); });
    const SaveResult directory = {ReplaceStep::kDirectoryNotRead, kDataDirectoryPath,
                                  kLongestCause};
    add([&](SaveNotice& n) { OpenDirectoryNotice(n, directory); });
    // Every reason a line of the directory gives the save no file, with the longest line
    // numbers, contents and texts (the longest a line of the directory holds, in wide letters
    // and without a space to break at), from a load and from each writer.
    const std::string longestText = "Save/" + std::string(250, 'W');
    // The longest of the reasons a name has no form is told of a line of that length.
    const std::string notKept = "Save/" + std::string(248, 'W') + "\x87\x90";
    for (int fault = 0; fault <= static_cast<int>(DirectoryLineFault::kNoFileForm) + 1; ++fault) {
        using enum DirectoryLineFault;
        SaveResult unnamed{ReplaceStep::kNoFileNamed, kDataDirectoryPath};
        unnamed.line = kPlayerDataFileLine;
        const bool last = fault > static_cast<int>(kNoFileForm);
        unnamed.lineFault = last ? kNoFileForm : static_cast<DirectoryLineFault>(fault);
        unnamed.lineText = unnamed.otherLineText = last ? notKept : longestText;
        const DirectoryLineFault meetsASaveLine[] = {kSameFile, kBeside, kKept, kInside};
        unnamed.otherLine =
            std::ranges::find(meetsASaveLine, unnamed.lineFault) != std::end(meetsASaveLine)
                ? kProgressFileLine
                : 63;
        add([&](SaveNotice& n) { OpenDirectoryNotice(n, unnamed); });
        add([&](SaveNotice& n) { OpenSettingsUnreadNotice(n, unnamed); });
        for (NoticeChoice choice :
             {NoticeChoice::kBackOrQuit, NoticeChoice::kOptionsOrTitle, NoticeChoice::kTitle})
            add([&](SaveNotice& n) { OpenSaveFailedNotice(n, unnamed, choice); });
    }
    add([](SaveNotice& n) { OpenStartFailedNotice(n, kLongestCause); });
    add([](SaveNotice& n) {
        OpenSavedFilesUnreadNotice(n, {std::begin(kSaveFiles), std::end(kSaveFiles)},
                                   kLongestCause);
    });
    add([&](SaveNotice& n) {
        OpenSettingsKeptNotice(
            n, {ReplaceStep::kReplaced,
                {},
                0,
                {{"Save/progress.txt", "Save/progress.txt.damaged-12", kDamagedLabel}}});
    });
    for (const std::string& file : {std::string("Save/progress.txt"), kept}) {
        for (ReplaceStep step : {ReplaceStep::kNotRead, ReplaceStep::kDirectoryNotRead,
                                 ReplaceStep::kEarlierUnfinished, ReplaceStep::kJournalUnread})
            add([&](SaveNotice& n) { OpenSettingsUnreadNotice(n, {step, file, kLongestCause}); });
        add([&](SaveNotice& n) { OpenProgressAnewNotice(n, file, kept); });
    }
    for (const char* loss : {kInventoryLoss, kProgressLoss}) {
        for (bool worldLost : {false, true}) {
            for (SavedFileState state : {SavedFileState::kMissing, SavedFileState::kUnreadable,
                                         SavedFileState::kDamaged}) {
                // Kept aside, or (an unreadable file, or one that could not be moved) where it
                // is.
                for (const std::string& keptAs : {kept, std::string()}) {
                    std::vector<SavedFileProblem> problems;
                    for (const char* file : kSaveFiles)
                        problems.push_back({file, state, keptAs, loss, kLongestCause});
                    add([&](SaveNotice& n) { OpenLoadNotice(n, problems, worldLost, 0); });
                }
            }
        }
    }
    // A new game's keeping: alone over the started game, and in the message of a new world
    // that could not be read back.
    add([&](SaveNotice& n) { TellGameKept(n, allKept); });
    for (SavedFileState state :
         {SavedFileState::kMissing, SavedFileState::kUnreadable, SavedFileState::kDamaged}) {
        const std::vector<SavedFileProblem> problems = {
            {"Save/world.txt", state, kept, "", kLongestCause}};
        add([&](SaveNotice& n) {
            OpenLoadNotice(n, problems, true, 0);
            TellGameKept(n, allKept);
        });
    }
    const auto characters = [](const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines)
            std::ranges::copy_if(line, std::back_inserter(all), [](char c) { return c != ' '; });
        return all;
    };
    for (const SaveNotice& notice : notices) {
        SCOPED_TRACE(notice.lines[0] + " / " + notice.lines[1]);
        const std::vector<std::string> drawn = NoticeDisplayLines(notice);
        for (const std::string& line : drawn)
            EXPECT_LE(GetTextWidthWithFont(line.c_str(), static_cast<int>(line.size()),
                                           QueryDefaultFontHandle()),
                      NoticeTextWidthLimit())
                << line;
        EXPECT_LE(NoticeBoxHeight(drawn.size()), 360);
        EXPECT_EQ(characters(drawn), characters(notice.lines));
    }
    // The tallest of them, as it is drawn: the broken lines keep their colours and indents.
    const auto tallest = std::max_element(
        notices.begin(), notices.end(), [](const SaveNotice& a, const SaveNotice& b) {
            return NoticeDisplayLines(a).size() < NoticeDisplayLines(b).size();
        });
    EnterSmallWorld();
    S().notice = *tallest;
    ASSERT_EQ(Frame(), kScenePlay);
    ExpectGolden("tallest");
}

// The message's box hides what the screen held: inside it, between its red edges, every pixel
// is the same over bright stripes as over black, the box's black wherever no text is drawn.
TEST_F(SaveNoticeTest, TheMessageBoxHidesWhatIsBehindIt) {
    SaveNotice notice;
    OpenStartFailedNotice(notice, ERROR_ACCESS_DENIED);
    constexpr std::uint32_t kStripe = 0xFFFFFF;
    const auto shown = [&notice, this](bool stripes) {
        ClearDrawTarget(nullptr);
        SetBlendMode(0, 0);
        for (int x = 0; stripes && x < 640; x += 4)
            DrawRectangle(x, 0, x + 2, 360, MakeScreenColour(255, 255, 255), 1);
        DrawSaveNotice(notice);
        PresentScreen();
        return host_->LastFrame();
    };
    const host::HeadlessHost::Frame black = shown(false);
    const host::HeadlessHost::Frame striped = shown(true);
    ASSERT_EQ(striped.width, 640);
    ASSERT_EQ(striped.height, 360);
    ASSERT_EQ(striped.pixels[0], kStripe) << "the stripes are drawn";
    const int height = NoticeBoxHeight(NoticeDisplayLines(notice).size());
    const int top = 180 - height / 2;
    int differing = 0;
    for (int y = top + 2; y < top + height - 2; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * 640 + x);
            if (striped.pixels[at] != black.pixels[at] && differing++ == 0)
                ADD_FAILURE() << "first at (" << x << ", " << y << "): " << std::hex
                              << striped.pixels[at] << " over the stripes, " << black.pixels[at]
                              << " over black";
        }
    }
    EXPECT_EQ(differing, 0);
    // The margin left of the text, over a stripe, is the box alone.
    EXPECT_EQ(striped.pixels[static_cast<std::size_t>((top + 2) * 640)], 0u);
}

}  // namespace
