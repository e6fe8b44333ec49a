// The title: its picture and a menu of five items ("START" after a confirmation, "LOAD
// GAME", "OPTION", "WEBSITE", "GAME END"). Every other scene returns here.
#pragma once

#include <string>

#include "game/framework/save_data.h"
#include "game/framework/save_notice.h"
#include "game/framework/scene.h"
#include "game/framework/sound_entry.h"
#include "game/framework/sprite.h"

class TitleScene : public Scene {
public:
    TitleScene();
    bool PollInput() override { return PollSceneInput(); }
    SceneId Update(SceneId current) override;
    void Draw() override;

    // Menu items, in the menu's order.
    static constexpr int kStart = 0;
    static constexpr int kLoadGame = 1;
    static constexpr int kOption = 2;
    static constexpr int kWebsite = 3;
    static constexpr int kGameEnd = 4;

    int CursorItem() const { return cursor_.value; }
    bool ConfirmationShown() const { return startConfirm_; }
    // The confirmation says that the saved world will be replaced: one is there (or could
    // not be looked at).
    bool ConfirmationWarns() const { return startConfirm_ && replacesWorld_; }
    // The message over the title: START refused by the data directory.
    const SaveNotice& Notice() const { return notice_; }

private:
    void Enter() override;
    void MoveCursor(int step);
    // Acts on decide; returns 0 when the game ends at once, else the id to stay with.
    SceneId Decide(SceneId current);
    // START's question, or at once why no new game can start.
    void AskToStart();
    void OpenWebsite() const;

    Sprite background_;
    Sprite confirmation_;
    Sprite overlay_;
    AnimatedSprite cursorSprite_;
    SoundEntry bgm_;
    SoundEntry moveSound_;
    SoundEntry decideSound_;
    int menuX_ = 0;
    int menuY_ = 0;
    BoundedValue cursor_;
    bool startConfirm_ = false;
    bool replacesWorld_ = false;
    SaveNotice notice_;
    SaveData save_;
    std::string website_;
};
