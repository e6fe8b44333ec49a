// The rules a data set must keep for the game to read it: every file the data directory
// names, in the reading order of its loader, with the ids and ranges the game relies on.
// Every violation is reported with the file and line.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/datacheck/data_source.h"

// Collects the violations.
class Report {
public:
    void Error(const std::string& file, int line, const std::string& message);
    int Count() const { return static_cast<int>(messages_.size()); }
    const std::vector<std::string>& Messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
};

// Reads one table in order, the way a loader does.
class TableCursor {
public:
    TableCursor(std::string path, std::vector<TableLine> lines, Report* report)
        : path_(std::move(path)), lines_(std::move(lines)), report_(report) {}
    // The next line, which must be valid and of the kind; null (reported) otherwise.
    const TableLine* Next(char kind, const std::string& what);
    // The next line's kind without taking it (0 at the end).
    char PeekKind() const;
    const std::string& Path() const { return path_; }
    int LineNumber() const { return index_ + 1; }
    void Error(const std::string& message) const;
    void ErrorAt(const TableLine* line, const std::string& message) const;
    bool AtEnd() const { return index_ >= lines_.size(); }

private:
    std::string path_;
    std::vector<TableLine> lines_;
    std::size_t index_ = 0;
    Report* report_;
};

// What a sprite's lines said: its cell grid and the picture's size.
struct SpriteInfo {
    int cells = 0;
    int cellWidth = 0, cellHeight = 0;
    int imageWidth = 0, imageHeight = 0;
    std::string path;
};

class Checker {
public:
    Checker(const DataSource& source, Report* report) : source_(source), report_(report) {}
    // Checks the whole set; the number of violations.
    int Run();

    // The table a data directory line names, or null (reported) when it does not open.
    bool OpenTable(const std::string& path, const std::string& from, int fromLine,
                   std::vector<TableLine>* lines, std::size_t maxLength = kTableLineLimit);
    // Sprite lines; false when they could not be read.
    bool Sprite(TableCursor* t, SpriteInfo* info);
    // Animated-sprite lines (with the sprite unless shared); the animation type and list.
    bool Animation(TableCursor* t, const SpriteInfo* shared, SpriteInfo* info, int* type);
    bool SoundEntry(TableCursor* t, int* playType);
    // A picture file: it must be a PNG; its size.
    bool Picture(const std::string& path, const TableCursor& from, int* width, int* height);
    bool FileExists(const std::string& path) const { return source_.Read(path).has_value(); }
    Report* Errors() { return report_; }
    const DataSource& Source() const { return source_; }

    std::vector<std::string> address;  // the data directory's texts by line

private:
    void CheckAddress();
    void CheckFont();
    void CheckInput();
    void CheckSoundLists();
    void CheckSplash();
    void CheckTitle();
    void CheckOptions();
    const DataSource& source_;
    Report* report_;
};

// The play scene's data (asset lists, item table, recipes, creatures, maps).
void CheckPlayData(Checker* checker);
