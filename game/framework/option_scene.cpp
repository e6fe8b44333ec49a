#include "game/framework/option_scene.h"

#include <array>
#include <cstdio>

#include "engine/engine.h"
#include "game/framework/table_reader.h"

namespace {

constexpr int kOptionAssetLine = 15;
constexpr int kMaskDown = 1;
constexpr int kMaskLeft = 2;
constexpr int kMaskRight = 4;
constexpr int kMaskUp = 8;
constexpr std::array<const char*, 10> kPadButtonNames = {
    "PAD_1", "PAD_2", "PAD_3", "PAD_4", "PAD_5", "PAD_6", "PAD_7", "PAD_8", "PAD_9", "PAD_10"};
constexpr int kNoPadButton = 999;
constexpr std::array<const char*, 5> kRowNames = {"JOYPAD", "BGM", "SE", "SE2", "RETURN TITLE"};
constexpr int kJoypadRows = 10;
constexpr int kJoypadHeadingCell = 15;
constexpr int kJoypadDrawnRows = 14;
constexpr int kHelpBytes = 256;

BoundedValue Percent(int value) {
    BoundedValue v{0, 100, 0, kBoundClamp};
    v.SetBoundedValue(value);
    return v;
}

}  // namespace

const char* OptionScene::PadButtonName(int mask) {
    for (std::size_t i = 0; i < kPadButtonMasks.size(); ++i)
        if (kPadButtonMasks[i] == mask) return kPadButtonNames[i];
    return "";
}

OptionScene::OptionScene() {
    TableReader reader;
    std::array<int, 3> menu{};
    if (OpenDirectoryTable(reader, kOptionAssetLine)) {
        background_.LoadSpriteFromTable(reader);
        menuCursor_.LoadAnimatedSprite(reader, nullptr);
        joypadCursor_.LoadAnimatedSprite(reader, nullptr);
        decoration_.LoadAnimatedSprite(reader, nullptr);
        rowLabels_.LoadSpriteFromTable(reader);
        for (SoundEntry* entry : {&bgm_, &moveSound_, &decideSound_, &cancelSound_, &se2Sample_})
            entry->LoadSoundEntry(reader);
        reader.ReadTableLine(menu);
    }
    background_.mirror = true;
    menuX_ = menu[0];
    menuY_ = menu[1];
    // The menu has its five rows, and a table may leave the last ones out; a count past
    // them (a damaged table) would give the cursor rows that are not there, and read as
    // many help lines.
    const int menuRows = static_cast<int>(kRowNames.size());
    rows_ = menu[2] >= 1 && menu[2] <= menuRows ? menu[2] : menuRows;
    Sprite& cursor = menuCursor_.sprite;
    cursor.x.SetBoundedValue(menuX_ - cursor.CellWidth());
    cursor.y = {menuY_, menuY_ + cursor.CellHeight() * (rows_ - 1), menuY_, kBoundClamp};
    row_ = {0, rows_ - 1, 0, kBoundClamp};
    for (int i = 0; i < rows_; ++i) {
        char help[kHelpBytes] = {};
        reader.ReadTableLine({}, help);
        helpTexts_.emplace_back(help);
    }
}

void OptionScene::Enter() {
    fader_.StartFade(kSceneOptions, kFadeIn);
    bgm_.PlaySoundEntry();
    // The sliders show what the file holds now, not what an earlier read left in memory.
    // A file that could not be read, or that the save would not look at, shows the defaults,
    // and the player hears of it at once.
    notice_.Close();
    const SaveFileRead read = save_.LoadSaveData();
    if (read == SaveFileRead::kUnreadable)
        OpenSettingsUnreadNotice(notice_,
                                 {ReplaceStep::kNotRead, save_.FilePath(), save_.ReadError()});
    else if (read == SaveFileRead::kNotLooked)
        OpenSettingsUnreadNotice(notice_, save_.Unwritable());
    // As over the title: where a save cut short that a read finished kept files.
    TellKeptByFinish(notice_, TakeKeptByFinishes(), NoticeChoice::kOptions);
    entered_ = save_.Settings();
    bgmVolume_ = Percent(save_.bgmVolume.value);
    seVolume_ = Percent(save_.seVolume.value);
    se2Volume_ = Percent(save_.se2Volume.value);
    leftHeld_ = {0, repeatThreshold_, 0, kBoundClamp};
    rightHeld_ = {0, repeatThreshold_, 0, kBoundClamp};
    bgm_.SetVolumePercent(save_.bgmVolume.value);
    for (const SoundEntry* entry : {&moveSound_, &decideSound_, &cancelSound_})
        entry->SetVolumePercent(save_.seVolume.value);
    se2Sample_.SetVolumePercent(save_.se2Volume.value);
    input_.ApplyKeyConfiguration(save_.keyConfiguration);
}

void OptionScene::ApplyVolumes() {
    bgm_.SetVolumePercent(bgmVolume_.value);
    for (const SoundEntry* entry : {&moveSound_, &decideSound_, &cancelSound_})
        entry->SetVolumePercent(seVolume_.value);
    se2Sample_.SetVolumePercent(se2Volume_.value);
}

int OptionScene::WorkingVolume(int row) const {
    if (row == kRowBgm) return bgmVolume_.value;
    if (row == kRowSe) return seVolume_.value;
    if (row == kRowSe2) return se2Volume_.value;
    return 0;
}

bool OptionScene::PollInput() {
    bool quit = PollSceneInput();
    UpdateRepeatInput();
    return quit;
}

void OptionScene::UpdateRepeatInput() {
    repeatInput_.UpdateInput();
    if (repeatInput_.QueryInput(kMaskLeft, 0, kQueryDown, 0)) leftHeld_.AddByteBoundedValue(1);
    if (repeatInput_.QueryInput(kMaskRight, 0, kQueryDown, 0)) rightHeld_.AddByteBoundedValue(1);
    if (repeatInput_.QueryInput(kMaskLeft, 0, kQueryReleased, 0)) leftHeld_.value = 0;
    if (repeatInput_.QueryInput(kMaskRight, 0, kQueryReleased, 0)) rightHeld_.value = 0;
}

int OptionScene::FirstPressedPadButton() {
    for (int mask : kPadButtonMasks)
        if (Pressed(mask)) return mask;
    return kNoPadButton;
}

SceneId OptionScene::Update(SceneId current) {
    if (std::optional<SceneId> shared = SharedUpdate(current)) return *shared;
    // While the message about the settings is open the menu stands still.
    if (notice_.Open()) {
        AnswerNotice();
        return current;
    }
    if (joypad_) {
        UpdateJoypad();
        return current;
    }
    return UpdateMenu(current);
}

void OptionScene::UpdateJoypad() {
    if (Pressed(kMaskDown)) {
        row_.AddBoundedValue(1);
        moveSound_.PlaySoundEntry();
    }
    if (Pressed(kMaskUp)) {
        row_.AddBoundedValue(-1);
        moveSound_.PlaySoundEntry();
    }
    const int mask = FirstPressedPadButton();
    if (mask != kNoPadButton) {
        if (AssignmentAllowed(row_.value, mask)) {
            save_.keyConfiguration[static_cast<std::size_t>(row_.value)] = mask;
            row_.AddBoundedValue(1);
        } else {
            cancelSound_.PlaySoundEntry();
        }
    }
    if (Pressed(kMaskLeft)) {
        joypad_ = false;
        row_ = {0, rows_ - 1, 0, kBoundClamp};
    }
}

int OptionScene::AssignedMask(int action) const {
    const std::size_t entry = static_cast<std::size_t>(action);
    if (entry < save_.keyConfiguration.size() && save_.keyConfiguration[entry] != 0)
        return save_.keyConfiguration[entry];
    return DefaultActionMask(action);
}

bool OptionScene::AssignmentAllowed(int action, int mask) const {
    if (action < 0 || static_cast<std::size_t>(action) >= save_.keyConfiguration.size())
        return false;
    // Decide and cancel on one button would leave a menu that can only go one way.
    if (action == kActionDecide) return AssignedMask(kActionCancel) != mask;
    if (action == kActionCancel) return AssignedMask(kActionDecide) != mask;
    return true;
}

void OptionScene::StepVolume(int step) {
    switch (row_.value) {
        case kRowBgm:
            bgmVolume_.AddBoundedValue(step);
            break;
        case kRowSe:
            moveSound_.PlaySoundEntryIfIdle();
            seVolume_.AddBoundedValue(step);
            break;
        case kRowSe2:
            se2Sample_.PlaySoundEntryIfIdle();
            se2Volume_.AddBoundedValue(step);
            break;
        default:
            return;
    }
    ApplyVolumes();
}

SceneId OptionScene::UpdateMenu(SceneId current) {
    for (int step : {1, -1}) {
        if (!Pressed(step == 1 ? kMaskDown : kMaskUp)) continue;
        row_.AddBoundedValue(step);
        menuCursor_.sprite.y.AddBoundedValue(step * menuCursor_.sprite.CellHeight());
        moveSound_.PlaySoundEntry();
    }
    if (Pressed(kMaskLeft) || leftHeld_.value >= repeatThreshold_) StepVolume(-1);
    if (Pressed(kMaskRight) || rightHeld_.value >= repeatThreshold_) StepVolume(1);
    if (Pressed(input_.Mask(kActionDecide))) {
        decideSound_.PlaySoundEntry();
        if (row_.value == kRowJoypad) {
            joypad_ = true;
            row_ = {0, kJoypadRows - 1, 0, kBoundWrap};
        } else if (row_.value == kRowReturn) {
            SaveAndReturn();
        }
    } else if (Pressed(input_.Mask(kActionCancel))) {
        cancelSound_.PlaySoundEntry();
        bgm_.StopSoundEntry();
        fader_.StartFade(kSceneTitle, kFadeOut);
    }
    return current;
}

void OptionScene::SaveAndReturn(bool startAnew) {
    // The key configuration is changed in memory as the player assigns the buttons.
    const SaveSettings chosen = {{bgmVolume_.value, seVolume_.value, se2Volume_.value},
                                 save_.keyConfiguration};
    const SaveResult result = save_.WriteSettings(entered_, chosen, startAnew);
    // Nothing is written yet: the player says first whether the saved game's progress may
    // start anew (once said, a refusal is told as the failure it is).
    if (!startAnew && StartsProgressAnew(result)) {
        OpenProgressAnewNotice(notice_, result.file, KeptCopyOfMissingFile(result.file));
        return;
    }
    if (result) {
        OpenSaveFailedNotice(notice_, result, NoticeChoice::kOptionsOrTitle);
        return;
    }
    // A file that could not be read and was moved aside took the saved game's progress with
    // it: the player hears of it now, not at the next load.
    if (!result.kept.empty()) {
        OpenSettingsKeptNotice(notice_, result);
        return;
    }
    bgm_.StopSoundEntry();
    fader_.StartFade(kSceneTitle, kFadeOut);
}

void OptionScene::AnswerNotice() {
    const NoticeAnswer answer = ReadNoticeAnswer(notice_, input_);
    if (answer == NoticeAnswer::kNone) return;
    const NoticeChoice choice = notice_.choice;
    notice_.Close();
    if (answer == NoticeAnswer::kDecide) {
        // Only a failed save (or a file that could not be read), and the word of where files
        // were kept, go back to the options; a save that worked leaves as it would have.
        if (choice == NoticeChoice::kOptionsOrTitle || choice == NoticeChoice::kOptions) return;
        if (choice == NoticeChoice::kSaveOrTitle) {
            SaveAndReturn(true);
            return;
        }
    }
    bgm_.StopSoundEntry();
    fader_.StartFade(kSceneTitle, kFadeOut);
}

void OptionScene::Draw() {
    ClearDrawTarget(nullptr);
    background_.DrawSprite();
    SetBlendMode(1, 200);
    DrawRectangle(0, 0, 640, 360, MakeScreenColour(0, 0, 0), 1);
    if (joypad_) {
        SetBlendMode(0, 0);
        rowLabels_.SetSpritePosition(0, 0);
        rowLabels_.SetSpriteCell(kJoypadHeadingCell);
        rowLabels_.DrawSprite();
        menuFont_.DrawBitmapText(48, 0, "RETURN");
        for (int i = 0; i < kJoypadDrawnRows; ++i) {
            const int y = 16 + 32 * i;
            if (i == row_.value) {
                joypadCursor_.sprite.SetSpritePosition(236, y);
                joypadCursor_.DrawAnimatedSprite();
            }
            rowLabels_.SetSpritePosition(300, y);
            rowLabels_.SetSpriteCell(i);
            rowLabels_.DrawSprite();
            const std::size_t entry = static_cast<std::size_t>(i);
            const int mask =
                entry < save_.keyConfiguration.size() ? save_.keyConfiguration[entry] : 0;
            menuFont_.DrawBitmapText(350, y, PadButtonName(mask));
        }
    } else {
        DrawRectangle(0, 316, 640, 340, MakeScreenColour(0, 122, 161), 1);
        SetBlendMode(0, 0);
        const std::size_t help = static_cast<std::size_t>(row_.value);
        if (help < helpTexts_.size())
            DrawTextWithDefaultFont(32, 320, helpTexts_[help].c_str(),
                                    MakeScreenColour(255, 255, 255), 0);
        menuCursor_.DrawAnimatedSprite();
        for (std::size_t k = 0; k < kRowNames.size(); ++k) {
            const int y = menuY_ + static_cast<int>(k) * menuFont_.CellHeight();
            menuFont_.DrawBitmapText(menuX_, y, kRowNames[k]);
            if (k >= kRowBgm && k <= kRowSe2) {
                char digits[8];
                std::snprintf(digits, sizeof digits, "%03d", WorkingVolume(static_cast<int>(k)));
                menuFont_.DrawBitmapText(menuX_ + 300, y, digits);
            }
        }
    }
    DrawSaveNotice(notice_);
    fader_.StepFade();
    PresentScreen();
}
