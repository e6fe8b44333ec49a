#include "game/framework/title_scene.h"

#include <array>
#include <cstdlib>

#include "engine/engine.h"
#include "game/framework/save_notice.h"
#include "game/framework/table_reader.h"
#include "platform/win32/shell.h"

namespace {

constexpr int kTitleAssetLine = 9;
constexpr int kMaskDown = 1;
constexpr int kMaskUp = 8;
constexpr std::array<const char*, 5> kItems = {"START", "LOAD GAME", "OPTION", "WEBSITE",
                                               "GAME END"};
constexpr int kConfirmationX = 160;
constexpr int kConfirmationY = 90;
constexpr int kConfirmationWidth = 320;
// The confirmation's middle line, drawn over the picture when a new game replaces a world.
constexpr const char* kReplacesWorldText = "The saved world will be replaced.";
constexpr int kReplacesWorldY = kConfirmationY + 70;
// Where "WEBSITE" leads when the data set names no address: the game's own README, one
// folder above the run folder.
constexpr const char* kDefaultWebsite = "../README.md";

// Whether a saved world is there for a new game to replace: a world file, or one that could
// not be looked at, which may be one.
bool SavedWorldThere(const SavePaths& paths) {
    return FileMayBeThere(paths.world);
}

std::string AbsoluteFileAddress(const char* relative) {
    char* resolved = realpath(relative, nullptr);
    if (!resolved) return relative;
    std::string address = std::string("file://") + resolved;
    std::free(resolved);
    return address;
}

}  // namespace

TitleScene::TitleScene() {
    TableReader reader;
    std::array<int, 3> menu{};
    if (OpenDirectoryTable(reader, kTitleAssetLine)) {
        background_.LoadSpriteFromTable(reader);
        confirmation_.LoadSpriteFromTable(reader);
        overlay_.LoadSpriteFromTable(reader);
        cursorSprite_.LoadAnimatedSprite(reader, nullptr);
        bgm_.LoadSoundEntry(reader);
        moveSound_.LoadSoundEntry(reader);
        decideSound_.LoadSoundEntry(reader);
        reader.ReadTableLine(menu);
        // The web address is an optional last line of the table.
        char address[256] = {};
        if (!reader.ReadTableLine({}, address)) website_ = address;
    }
    if (website_.empty()) website_ = AbsoluteFileAddress(kDefaultWebsite);
    menuX_ = menu[0];
    menuY_ = menu[1];
    const int items = menu[2] > 0 ? menu[2] : static_cast<int>(kItems.size());
    Sprite& cursor = cursorSprite_.sprite;
    cursor.x.SetBoundedValue(menuX_ - cursor.CellWidth());
    cursor.y = {menuY_, menuY_ + cursor.CellHeight() * (items - 1), menuY_, kBoundClamp};
    cursor_ = {0, items - 1, 0, kBoundClamp};
}

void TitleScene::Enter() {
    fader_.StartFade(kSceneTitle, kFadeIn);
    parameters_ = SceneParameters{};
    startConfirm_ = false;
    notice_.Close();
    confirmation_.SetSpritePosition(kConfirmationX, kConfirmationY);
    save_.LoadSaveData();
    // A save cut short that this read, or an earlier one of the run, finished may have kept
    // files aside: told over the title, which goes on under it.
    TellKeptByFinish(notice_, TakeKeptByFinishes(), NoticeChoice::kTitle);
    bgm_.SetVolumePercent(save_.bgmVolume.value);
    moveSound_.SetVolumePercent(save_.seVolume.value);
    decideSound_.SetVolumePercent(save_.seVolume.value);
    input_.ApplyKeyConfiguration(save_.keyConfiguration);
    bgm_.PlaySoundEntry();
}

void TitleScene::MoveCursor(int step) {
    cursor_.AddBoundedValue(step);
    cursorSprite_.sprite.y.AddBoundedValue(step * cursorSprite_.sprite.CellHeight());
    moveSound_.PlaySoundEntry();
}

SceneId TitleScene::Update(SceneId current) {
    if (std::optional<SceneId> shared = SharedUpdate(current)) return *shared;
    // The message waits for its answer, which leaves the title as it was.
    if (notice_.Open()) {
        if (ReadNoticeAnswer(notice_, input_) != NoticeAnswer::kNone) notice_.Close();
        return current;
    }
    if (!startConfirm_) {
        if (input_.QueryInput(kMaskDown, 0, kQueryPressed, 0)) MoveCursor(1);
        if (input_.QueryInput(kMaskUp, 0, kQueryPressed, 0)) MoveCursor(-1);
    }
    if (input_.QueryInput(input_.Mask(kActionDecide), 0, kQueryPressed, 0)) {
        if (Decide(current) == kSceneQuit) return kSceneQuit;
    }
    if (startConfirm_ && input_.QueryInput(input_.Mask(kActionCancel), 0, kQueryPressed, 0))
        startConfirm_ = false;
    return current;
}

SceneId TitleScene::Decide(SceneId current) {
    decideSound_.PlaySoundEntry();
    if (cursor_.value != kStart) bgm_.StopSoundEntry();
    switch (cursor_.value) {
        case kStart:
            if (!startConfirm_) {
                AskToStart();
            } else {
                bgm_.StopSoundEntry();
                fader_.StartFade(kScenePlay, kFadeOut);
            }
            break;
        case kLoadGame:
            parameters_.ints[0] = 1;
            fader_.StartFade(kScenePlay, kFadeOut);
            break;
        case kOption:
            fader_.StartFade(kSceneOptions, kFadeOut);
            break;
        case kWebsite:
            OpenWebsite();
            break;
        case kGameEnd:
            return kSceneQuit;
        default:
            break;
    }
    return current;
}

void TitleScene::AskToStart() {
    // A data directory that gives the save no files of its own (or cannot be read) would refuse
    // the new game once the player had agreed to it: it is told at once, as the play scene
    // tells it, and nothing is asked or done.
    const SavePaths paths = ReadSavePaths();
    if (const SaveResult refusal = paths.Refusal()) {
        OpenSaveFailedNotice(notice_, refusal, NoticeChoice::kTitle);
        return;
    }
    startConfirm_ = true;
    replacesWorld_ = SavedWorldThere(paths);
}

void TitleScene::OpenWebsite() const {
    auto result = reinterpret_cast<std::intptr_t>(
        ShellExecuteA(nullptr, "open", website_.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        LogWriteFormat("could not open %s (%d)", website_.c_str(), static_cast<int>(result));
}

void TitleScene::Draw() {
    ClearDrawTarget(nullptr);
    background_.DrawSprite();
    cursorSprite_.DrawAnimatedSprite();
    for (std::size_t i = 0; i < kItems.size(); ++i)
        menuFont_.DrawBitmapText(menuX_, menuY_ + static_cast<int>(i) * menuFont_.CellHeight(),
                                 kItems[i]);
    overlay_.DrawSprite();
    if (startConfirm_) confirmation_.DrawSprite();
    if (ConfirmationWarns()) {
        DrawFormattedText(kConfirmationX + (kConfirmationWidth - TextWidth(kReplacesWorldText)) / 2,
                          kReplacesWorldY, MakeScreenColour(255, 205, 117), "%s",
                          kReplacesWorldText);
    }
    DrawSaveNotice(notice_);
    fader_.StepFade();
    PresentScreen();
}
