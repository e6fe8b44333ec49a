// The game's drawable pictures. A Sprite is one image, or one image cut into a grid of
// cells, drawn at a bounded position with a current cell, optionally mirrored,
// alpha-blended or hidden; an AnimatedSprite steps its cell with its draw calls. Both are
// read from the game's asset tables.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "game/framework/bounded_value.h"

class TableReader;

class Sprite {
public:
    Sprite() = default;
    ~Sprite() { FreeSpriteImages(); }
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;
    // A moved sprite hands its images over (the one moved from is left without images), so
    // that a list of sprites may grow as it is read.
    Sprite(Sprite&& other) noexcept { *this = std::move(other); }
    Sprite& operator=(Sprite&& other) noexcept;

    // Loads the image (a 1 x 1 grid of size 0 x 0) or the image cut into cells; the
    // position bounds are stored as given. True when the cut image does not load.
    bool LoadSpriteImages(const char* path, int cellsAcross, int cellsDown, int cellWidth,
                          int cellHeight, int firstFrame, int x, int xUpper, int xLower, int y,
                          int yUpper, int yLower);
    // Reads a cell grid ('i' line of 11 values, then the path) or a single image (the path
    // alone). True when the lines cannot be read.
    bool LoadSpriteFromTable(TableReader& reader);
    // Draws the current cell at (x, y) with transparency, unless hidden.
    void DrawSprite() const;
    // Destroys the images this sprite owns (not those shared from another sprite).
    void FreeSpriteImages();
    // Makes `target` show this sprite's images (shared, not duplicated: the handle table
    // too, so that a thousand animations of one large grid cost one table), cell grid,
    // frame, position and hidden flag.
    void CopySprite(Sprite& target) const;

    void SetSpritePosition(int newX, int newY);
    // Puts the sprite exactly at a screen point, past its position bounds: a picture partly
    // off the left or top edge is drawn there rather than pushed onto the screen.
    void PlaceSprite(int newX, int newY) {
        x.value = newX;
        y.value = newY;
    }
    void MoveSpritePosition(int stepX, int stepY);
    // Shows the cell with the frame bounds cleared.
    void SetSpriteCell(int cell);

    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    int CellCount() const { return cellsAcross_ * cellsDown_; }
    int Handle(int cell) const;

    BoundedValue x;
    BoundedValue y;
    BoundedValue frame;
    bool hidden = false;
    bool blend = false;
    bool mirror = false;
    int blendParameter = 0;

private:
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int cellsAcross_ = 0;
    int cellsDown_ = 0;
    // Never changed once made: a new load makes a new table, and copies keep the old one.
    std::shared_ptr<const std::vector<int>> handles_;
    bool ownsImages_ = false;
};

// Animation types.
inline constexpr int kAnimateLoop = 0;        // every cell in a loop
inline constexpr int kAnimateBounce = 1;      // every cell back and forth
inline constexpr int kAnimateList = 2;        // the list in a loop
inline constexpr int kAnimateListBounce = 3;  // the list back and forth
inline constexpr int kAnimateListOnce = 4;    // the list in a loop, flagging each finish

class AnimatedSprite {
public:
    // Reads the animation line, then the sprite's lines, or shares `shared`'s images.
    // True on failure; also when the list cannot describe the frames (a list count that
    // the line does not hold, or an entry outside the sprite's cells).
    bool LoadAnimatedSprite(TableReader& reader, const AnimatedSprite* shared);
    // Makes this animation as a new one, its pictures freed, but keeps the room of its list:
    // a list loaded again over the same animations allocates nothing.
    void ClearKeepingRoom();
    // Draws, then steps the animation every `interval` draw calls.
    void DrawAnimatedSprite();

    bool Finished() const { return finished_; }
    // Reads the finish flag and clears it.
    bool TakeFinished() { return std::exchange(finished_, false); }
    // Draw calls since the last step. One animation shared by many drawings in a frame
    // takes its extra calls back so that it steps once per frame.
    int CallCounter() const { return callCounter_; }
    void AddToCallCounter(int delta) { callCounter_ += delta; }
    Sprite sprite;

private:
    void Step();

    std::vector<int> list_;
    int type_ = 0;
    int interval_ = 0;
    int callCounter_ = 0;
    int position_ = 0;
    int direction_ = 0;
    bool finished_ = false;
};

// Reads `count` animations into `animations`: the first with its own picture, each further
// one sharing it. Those already there are loaded over in place; each further one is given
// room as it is read, so a count that the list does not hold costs nothing. True on
// failure; `animations` then holds those read before it.
bool LoadAnimationList(TableReader& reader, int count, std::vector<AnimatedSprite>& animations);
