/*
 * Loads pictures from image files and asset tables, draws them through the engine, and steps
 * animations through their cells. The sprite that loads a cell table owns its images and destroys
 * them; CopySprite and shared animations only point at the same table. LoadAnimationList makes
 * every animation after the first share the first's images, reusing vector entries already there.
 */
#include "game/framework/sprite.h"

#include <array>
#include <limits>

#include "engine/engine.h"
#include "game/framework/table_reader.h"

namespace {

constexpr int kGridValues = 11;
constexpr int kAnimationValues = 23;
constexpr int kAnimationHeader = 3;
constexpr int kPathBytes = 256;
constexpr int kNotOnLine = std::numeric_limits<int>::min();

// Only learns whether the file is there, before any table is allocated.
bool PictureOpens(const char* path) {
    const DataFileHandle file = OpenDataFile(path, 0);
    if (file == 0) return false;
    CloseDataFile(file);
    return true;
}

}  // namespace

bool Sprite::LoadSpriteImages(const char* path, int cellsAcross, int cellsDown, int cellWidth,
                              int cellHeight, int firstFrame, int xValue, int xUpper, int xLower,
                              int yValue, int yUpper, int yLower) {
    FreeSpriteImages();
    // The product is taken in long long so a huge grid cannot overflow int.
    if (cellsAcross < 1 || cellsDown < 1 ||
        cellsAcross * static_cast<long long>(cellsDown) > 1024 * 1024)
        return true;
    x = {xValue, xUpper, xLower, kBoundClamp};
    y = {yValue, yUpper, yLower, kBoundClamp};
    cellsAcross_ = cellsAcross;
    cellsDown_ = cellsDown;
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    // A 4 x 2 grid gives frame bounds 0 to 7.
    frame = {firstFrame, CellCount() - 1, 0, kBoundClamp};
    // A 1 x 1 grid of 0 x 0 cells means the whole file as one picture.
    const bool single = CellCount() == 1 && cellWidth == 0 && cellHeight == 0;
    // A picture that is not there holds no cell table: a grid may name a million cells, each
    // of which would only say "no picture" (Handle says so without a table).
    if (!PictureOpens(path)) return !single;
    // Each cell starts at -1, what Handle gives with no table.
    auto handles = std::make_shared<std::vector<int>>(static_cast<std::size_t>(CellCount()), -1);
    handles_ = handles;
    ownsImages_ = true;
    if (single) {
        (*handles)[0] = LoadImageFileToGraph(path, 0);
        return false;
    }
    if (LoadDividedImageFile(path, CellCount(), cellsAcross, cellsDown, cellWidth, cellHeight,
                             handles->data(), 0) == -1) {
        // Without the table every cell reads -1 and nothing is destroyed later.
        handles_.reset();
        ownsImages_ = false;
        return true;
    }
    return false;
}

bool Sprite::LoadSpriteFromTable(TableReader& reader) {
    char path[kPathBytes] = {};
    const int kind = reader.PeekTableLineKind();
    // 'i' starts a grid of 11 values, 's' a single picture; any other kind fails.
    if (kind == 'i') {
        std::array<int, kGridValues> v{};
        if (reader.ReadTableLine(v) || reader.ReadTableLine({}, path)) return true;
        // Only unreadable lines fail; a picture that does not load still returns false.
        LoadSpriteImages(path, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
        return false;
    }
    if (kind == 's') {
        if (reader.ReadTableLine({}, path)) return true;
        LoadSpriteImages(path, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        return false;
    }
    return true;
}

int Sprite::Handle(int cell) const {
    if (!handles_ || cell < 0 || cell >= static_cast<int>(handles_->size())) return -1;
    return (*handles_)[static_cast<std::size_t>(cell)];
}

void Sprite::DrawSprite() const {
    if (hidden) return;
    if (blend) SetBlendMode(1, blendParameter);
    const int handle = Handle(frame.value);
    if (mirror) {
        BlitGraphMirrored(x.value, y.value, handle, 1);
    } else {
        BlitGraph(x.value, y.value, handle, 1);
    }
    if (blend) SetBlendMode(0, 0);
}

void Sprite::FreeSpriteImages() {
    if (ownsImages_ && handles_)
        for (int handle : *handles_)
            if (handle != -1) DestroyGraph(handle);
    handles_.reset();
    ownsImages_ = false;
}

Sprite& Sprite::operator=(Sprite&& other) noexcept {
    // Without this check FreeSpriteImages would destroy the images being kept.
    if (this == &other) return *this;
    FreeSpriteImages();
    x = other.x;
    y = other.y;
    frame = other.frame;
    hidden = other.hidden;
    blend = other.blend;
    mirror = other.mirror;
    blendParameter = other.blendParameter;
    cellWidth_ = other.cellWidth_;
    cellHeight_ = other.cellHeight_;
    cellsAcross_ = other.cellsAcross_;
    cellsDown_ = other.cellsDown_;
    handles_ = std::move(other.handles_);
    // The source loses ownership, so the images keep one owner.
    ownsImages_ = std::exchange(other.ownsImages_, false);
    return *this;
}

// Blend, mirror and blend parameter stay as the target had them.
void Sprite::CopySprite(Sprite& target) const {
    target.FreeSpriteImages();
    target.handles_ = handles_;
    target.ownsImages_ = false;
    target.cellsAcross_ = cellsAcross_;
    target.cellsDown_ = cellsDown_;
    target.cellWidth_ = cellWidth_;
    target.cellHeight_ = cellHeight_;
    target.frame = frame;
    target.x = x;
    target.y = y;
    target.hidden = hidden;
}

void Sprite::SetSpritePosition(int newX, int newY) {
    x.SetBoundedValue(newX);
    y.SetBoundedValue(newY);
}

void Sprite::MoveSpritePosition(int stepX, int stepY) {
    x.AddBoundedValue(stepX);
    y.AddBoundedValue(stepY);
}

void Sprite::SetSpriteCell(int cell) {
    frame = {cell, 0, 0, kBoundClamp};
}

bool AnimatedSprite::LoadAnimatedSprite(TableReader& reader, const AnimatedSprite* shared) {
    // Values the line does not hold read as a cell no sprite has.
    std::array<int, kAnimationValues> v;
    v.fill(kNotOnLine);
    // A missing type matches no animation type, so Step never changes the frame.
    if (reader.ReadTableLine(v)) return true;
    if (shared) {
        shared->sprite.CopySprite(sprite);
    } else if (sprite.LoadSpriteFromTable(reader)) {
        return true;
    }
    type_ = v[0];
    interval_ = v[1] == kNotOnLine ? 0 : v[1];
    const int count = v[2];
    callCounter_ = 0;
    direction_ = 0;
    finished_ = false;
    list_.clear();
    // Bounce instead relies on the clamped bounds from the load.
    if (type_ == kAnimateLoop) sprite.frame.mode = kBoundWrap;
    if (type_ < kAnimateList || type_ > kAnimateListOnce) return false;
    // A list must hold at least one entry, fit its line and name cells the sprite has.
    if (count < 1 || count > kAnimationValues - kAnimationHeader) return true;
    list_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int cell = v[static_cast<std::size_t>(kAnimationHeader + i)];
        // A count of 5 on a line of 3 entries fails at the fourth, which reads kNotOnLine.
        if (cell < 0 || cell >= sprite.CellCount()) return true;
        list_.push_back(cell);
    }
    sprite.frame.SetBoundedValue(list_[0]);
    // The first entry shows at once; steps carry on from position 1.
    position_ = 1;
    return false;
}

void AnimatedSprite::ClearKeepingRoom() {
    // The list is moved out and back so its capacity survives the reset, which frees the images
    // through the move assignment.
    std::vector<int> list = std::move(list_);
    list.clear();
    *this = AnimatedSprite{};
    list_ = std::move(list);
}

bool LoadAnimationList(TableReader& reader, int count, std::vector<AnimatedSprite>& animations) {
    std::size_t loaded = 0;
    bool failed = false;
    for (int i = 0; i < count && !failed; ++i) {
        const AnimatedSprite* shared = loaded == 0 ? nullptr : &animations[0];
        if (loaded < animations.size()) {
            AnimatedSprite& animation = animations[loaded];
            animation.ClearKeepingRoom();
            failed = animation.LoadAnimatedSprite(reader, shared);
        } else {
            // Room only for an animation that loads.
            AnimatedSprite animation;
            failed = animation.LoadAnimatedSprite(reader, shared);
            // Pushed only after loading, so the pointer to element 0 stays valid during the load.
            if (!failed) animations.push_back(std::move(animation));
        }
        if (!failed) ++loaded;
    }
    // Also drops an in-place animation that failed: 5 animations and a failure at the second leave
    // 1.
    animations.erase(animations.begin() + static_cast<std::ptrdiff_t>(loaded), animations.end());
    return failed;
}

void AnimatedSprite::DrawAnimatedSprite() {
    sprite.DrawSprite();
    // With an interval of 2, the first step comes on the third draw, then one every second draw.
    if (callCounter_ == interval_) {
        callCounter_ = 0;
        Step();
    }
    ++callCounter_;
}

void AnimatedSprite::Step() {
    const int count = static_cast<int>(list_.size());
    BoundedValue& frame = sprite.frame;
    switch (type_) {
        case kAnimateLoop:
            frame.AddBoundedValue(1);
            break;
        case kAnimateBounce:
            // position_ serves as the direction here: 0 climbs, 1 falls.
            if (frame.value == frame.upper) position_ = 1;
            if (frame.value == frame.lower) position_ = 0;
            frame.AddBoundedValue(position_ == 0 ? 1 : -1);
            break;
        case kAnimateList:
            if (count == 0) break;
            if (position_ >= count) position_ = 0;
            frame.SetBoundedValue(list_[static_cast<std::size_t>(position_++)]);
            break;
        case kAnimateListBounce:
            if (count == 0) break;
            // A 3-entry list, left at position 1 by the load, shows entries 2, 1, 0, 1, 2 and so
            // on.
            if (position_ <= 0) direction_ = 0;
            if (position_ >= count - 1) direction_ = 1;
            position_ += direction_ == 0 ? 1 : -1;
            if (position_ < 0 || position_ >= count) position_ = 0;
            frame.SetBoundedValue(list_[static_cast<std::size_t>(position_)]);
            break;
        case kAnimateListOnce:
            if (count == 0) break;
            // Set on the step that wraps to the start and cleared on the next, so it must be read
            // between them.
            finished_ = position_ >= count;
            if (finished_) position_ = 0;
            frame.SetBoundedValue(list_[static_cast<std::size_t>(position_++)]);
            break;
        default:
            break;
    }
}
