/*
 * Draws text with a bitmap font whose image path and cell size come from the data directory's
 * first line, one cell image per byte, and fades the draw tint between 0 and 255 in steps of ten.
 * The cells stay -1 whenever loading fails, and the destructor frees only cells that hold a
 * handle.
 */
#include "game/framework/bitmap_font.h"

#include <algorithm>

#include "game/framework/table_reader.h"

namespace {

constexpr int kFontLine = 0;
constexpr int kFirstDrawnByte = 30;
constexpr int kLastDrawnByte = 127;
// The last drawn cell (127 - 30), so any byte outside 30..127 is drawn as byte 127.
constexpr int kStandInCell = 97;
constexpr int kFadeStep = 10;

}  // namespace

BitmapFont::BitmapFont() {
    cells_.fill(-1);
    TableReader reader;
    char path[256] = {};
    // Any failed read returns with every cell still -1, and the destructor then frees nothing.
    if (!OpenDirectoryTable(reader, kFontLine) || reader.ReadTableLine({}, path) ||
        reader.ReadTableLine({&cellWidth_, 1}) || reader.ReadTableLine({&cellHeight_, 1}))
        return;
    if (LoadDividedImageFile(path, kCells, kCellsAcross, kCellsDown, cellWidth_, cellHeight_,
                             cells_.data(), 0) == -1)
        cells_.fill(-1);
}

BitmapFont::~BitmapFont() {
    for (int handle : cells_)
        if (handle != -1) DestroyGraph(handle);
}

// Example: 'A' (65) gives cell 35.
int BitmapFont::CellOf(unsigned char byte) {
    if (byte < kFirstDrawnByte || byte > kLastDrawnByte) return kStandInCell;
    return byte - kFirstDrawnByte;
}

void BitmapFont::DrawBitmapText(int x, int y, const char* text) const {
    for (const char* p = text; *p != '\0'; ++p, x += cellWidth_)
        BlitGraph(x, y, cells_[static_cast<std::size_t>(CellOf(static_cast<unsigned char>(*p)))],
                  1);
}

void FontFader::ResetFade() {
    target_ = 0;
    state_ = FadeState::kIdle;
    direction_ = -1;
    level_ = 0;
}

void FontFader::StartFade(int target, int direction) {
    target_ = target;
    direction_ = direction;
    state_ = FadeState::kFading;
    level_ = direction == kFadeOut ? 255 : 0;
}

void FontFader::StepFade() {
    if (state_ != FadeState::kFading) return;
    if (direction_ == kFadeOut) FadeOutStep();
    if (direction_ == kFadeIn) FadeInStep();
}

void FontFader::FadeOutStep() {
    // Done is set only on the step after the level reaches 0, so that step still applies tint 0:
    // from 255 a fade out takes 27 steps.
    if (level_ == 0) state_ = FadeState::kDone;
    SetDrawTint(level_, level_, level_);
    level_ = std::max(level_ - kFadeStep, 0);
}

void FontFader::FadeInStep() {
    // Same as the fade out: from 0 the level reaches 255 after 26 steps, and the 27th step marks
    // it done.
    if (level_ == 255) state_ = FadeState::kDone;
    SetDrawTint(level_, level_, level_);
    level_ = std::min(level_ + kFadeStep, 255);
}
