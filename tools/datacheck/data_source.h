// Reading a data set the way the game does: files through the engine's archive-aware
// data-file calls (a folder "Data" or its archive "Data.dat"), tables parsed by the rules
// of the game's table lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One table line: its kind ('i' or 's'), the converted values or the text.
struct TableLine {
    int number = 0;  // from 1, for messages
    char kind = 0;
    std::vector<int> values;
    std::string text;
    std::string error;  // why the game's reader would fail on it; empty when valid
    bool Valid() const { return error.empty(); }
};

// Splits bytes into lines (only CR LF ends a line) and parses each; lines longer than
// maxLength are outside the format (the map lines are read with a larger buffer).
inline constexpr std::size_t kTableLineLimit = 2045;
std::vector<TableLine> ParseTable(const std::string& bytes,
                                  std::size_t maxLength = kTableLineLimit);

class DataSource {
public:
    // runFolder: a host path; the game's relative paths are read below it.
    explicit DataSource(const std::string& runFolder);
    ~DataSource();
    // The whole file, or nothing when it does not open.
    std::optional<std::string> Read(const std::string& gamePath) const;

private:
    std::string windowsRoot_;
};
