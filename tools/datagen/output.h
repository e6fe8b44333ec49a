// Where the data set goes: the run folder, the text tables in the game's line format
// (kind character, a comma, comma-separated fields, CR LF) and the files named by them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/datagen/canvas.h"

// One text table, built line by line.
class Table {
public:
    // An 'i' line of integers.
    void Ints(const std::vector<int>& values);
    void Ints(std::initializer_list<int> values) { Ints(std::vector<int>(values)); }
    // An 's' line of one text (no commas, no line ends).
    void Text(const std::string& text);
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// A picture cut into a grid of cells, as the sprite lines describe it: the 'i' line of
// the grid, its position bounds and the image path.
struct SpriteGrid {
    int across = 1, down = 1, cellWidth = 0, cellHeight = 0, firstFrame = 0;
    int x = 0, xUpper = 0, xLower = 0, y = 0, yUpper = 0, yLower = 0;
    std::string path;
};
// Writes the sprite lines: the 'i' grid line and the 's' path (or the path alone for a
// single image at (0, 0)).
void AddSprite(Table* table, const SpriteGrid& sprite);
void AddSingleImage(Table* table, const std::string& path);
// An animated sprite: the 'i' animation line, then the sprite lines unless shared.
void AddAnimation(Table* table, int type, int interval, const std::vector<int>& frames,
                  const SpriteGrid* sprite);
// A sound entry: {play type, from start, loop ms} and the path.
void AddSoundEntry(Table* table, int playType, int fromStart, int loopMs, const std::string& path);

// The output folder of one run: every file written goes below it, by the path the game
// uses ("Data/...").
class Output {
public:
    explicit Output(std::string root) : root_(std::move(root)) {}
    const std::string& Root() const { return root_; }
    std::string HostPath(const std::string& path) const { return root_ + "/" + path; }

    void WriteTable(const std::string& path, const Table& table);
    void WritePicture(const std::string& path, const Canvas& canvas);
    void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
    void WriteText(const std::string& path, const std::string& text);
    // Records a failure; the run reports every one and exits non-zero.
    void Fail(const std::string& message);
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    void MakeParent(const std::string& path);
    std::string root_;
    std::vector<std::string> failures_;
};
