// The options: the three volumes (BGM, SE, SE2; 0 to 100 percent) and the pad buttons of
// the ten reassignable actions ("JOYPAD"). "RETURN TITLE" saves and returns to the title;
// cancel returns without saving. A save that fails keeps the scene under a message that
// names the file, until the player goes back to the options or leaves without saving. A
// progress file that cannot be read is told on entry; one missing beside a saved game is
// made anew only once the player agrees that the game's progress starts anew.
#pragma once

#include <string>
#include <vector>

#include "game/framework/save_data.h"
#include "game/framework/save_notice.h"
#include "game/framework/scene.h"
#include "game/framework/sound_entry.h"
#include "game/framework/sprite.h"

class OptionScene : public Scene {
public:
    OptionScene();
    // The scene's input, then the second manager that counts left and right holds: the
    // window messages are processed twice a frame here.
    bool PollInput() override;
    SceneId Update(SceneId current) override;
    void Draw() override;

    // Menu rows.
    static constexpr int kRowJoypad = 0;
    static constexpr int kRowBgm = 1;
    static constexpr int kRowSe = 2;
    static constexpr int kRowSe2 = 3;
    static constexpr int kRowReturn = 4;

    // The text for a pad button mask ("PAD_1" to "PAD_10"), empty for any other mask.
    static const char* PadButtonName(int mask);

    int Row() const { return row_.value; }
    bool JoypadShown() const { return joypad_; }
    int WorkingVolume(int row) const;
    const SaveData& Save() const { return save_; }
    const SaveNotice& Notice() const { return notice_; }

private:
    void Enter() override;
    void UpdateRepeatInput();
    int FirstPressedPadButton();
    void UpdateJoypad();
    // Returns the id to give back.
    SceneId UpdateMenu(SceneId current);
    // Writes the settings and leaves for the title; a write that fails opens the message, and
    // so does one that would start a saved game's progress anew, until the player agrees
    // (`startAnew`).
    void SaveAndReturn(bool startAnew = false);
    void AnswerNotice();
    void StepVolume(int step);
    // The mask an action has now: its saved assignment, or its default.
    int AssignedMask(int action) const;
    bool AssignmentAllowed(int action, int mask) const;
    void ApplyVolumes();
    bool Pressed(int mask) { return input_.QueryInput(mask, 0, kQueryPressed, 0); }

    Sprite background_;
    Sprite rowLabels_;
    AnimatedSprite menuCursor_;
    AnimatedSprite decoration_;
    AnimatedSprite joypadCursor_;
    SoundEntry bgm_;
    SoundEntry moveSound_;
    SoundEntry decideSound_;
    SoundEntry cancelSound_;
    SoundEntry se2Sample_;
    SaveData save_;
    // The settings as the file held them when the options were entered: only what the player
    // changes from them is saved.
    SaveSettings entered_;
    SaveNotice notice_;
    int menuX_ = 0;
    int menuY_ = 0;
    int rows_ = 0;
    BoundedValue row_;
    bool joypad_ = false;
    std::vector<std::string> helpTexts_;
    BoundedValue bgmVolume_;
    BoundedValue seVolume_;
    BoundedValue se2Volume_;
    InputManager repeatInput_;
    ByteBoundedValue leftHeld_;
    ByteBoundedValue rightHeld_;
    std::int8_t repeatThreshold_ = 15;
};
