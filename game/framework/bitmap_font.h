// The game's menu font: one picture of 10 x 10 character cells, cut into 100 graphs, and
// the screen fade that every scene change runs through (the engine's draw tint raised from
// 0 to 255 or lowered from 255 to 0 in steps of 10 a frame).
#pragma once

#include <array>

#include "engine/engine.h"

class BitmapFont {
public:
    // Loads the font that data directory line 0 names.
    BitmapFont();
    ~BitmapFont();
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Draws the text's bytes left to right, one cell each, from (x, y).
    void DrawBitmapText(int x, int y, const char* text) const;
    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    // The cell that draws a byte: 30 to 127 map to cells 0 to 97, every other byte to 97.
    static int CellOf(unsigned char byte);

private:
    static constexpr int kCellsAcross = 10;
    static constexpr int kCellsDown = 10;
    static constexpr int kCells = kCellsAcross * kCellsDown;

    int cellWidth_ = 0;
    int cellHeight_ = 0;
    std::array<int, kCells> cells_;
};

inline constexpr int kFadeOut = 0;
inline constexpr int kFadeIn = 1;

enum class FadeState { kIdle = 0, kFading = 1, kDone = 2 };

class FontFader {
public:
    FontFader() { ResetFade(); }

    void ResetFade();
    // Starts a fade toward `target`: out (kFadeOut) from 255, in (kFadeIn) from 0.
    void StartFade(int target, int direction);
    // One step of a running fade; sets the draw tint for the next frame.
    void StepFade();

    FadeState State() const { return state_; }
    int Target() const { return target_; }
    int Level() const { return level_; }
    BitmapFont& Font() { return font_; }

private:
    void FadeOutStep();
    void FadeInStep();

    BitmapFont font_;
    int target_ = 0;
    FadeState state_ = FadeState::kIdle;
    int direction_ = -1;
    int level_ = 0;
};
