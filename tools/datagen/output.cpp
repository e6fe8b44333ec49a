/*
 * Builds text tables line by line into one string and writes tables, pictures and raw bytes below
 * the run folder, recording each failure in a list instead of stopping. Table collects 'i' lines
 * of integers and 's' lines of text, and the Add helpers compose them into sprite, animation and
 * sound records. Output maps every game path under the root, creates the parent folders before
 * each write, and appends failures to a list guarded by one lock.
 */
#include "tools/datagen/output.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// Pictures and sounds are written from several threads.
std::mutex gFailureLock;

}  // namespace

// Example: {3, 40} becomes "i,3,40\r\n", and an empty vector becomes "i,\r\n".
void Table::Ints(const std::vector<int>& values) {
    bytes_ += "i,";
    for (std::size_t k = 0; k < values.size(); ++k) {
        // The comma goes only before the second and later values, so the line never ends in a
        // comma.
        if (k) bytes_ += ',';
        bytes_ += std::to_string(values[k]);
    }
    bytes_ += "\r\n";
}

// The text is appended unchanged, so callers must keep commas and line ends out of it or the line
// would split.
void Table::Text(const std::string& text) {
    bytes_ += "s," + text + "\r\n";
}

// The 'i' line holds the grid, the cell size, the first frame, then x with its upper and lower
// bounds and y likewise; the path follows on its own 's' line.
void AddSprite(Table* table, const SpriteGrid& s) {
    table->Ints({s.across, s.down, s.cellWidth, s.cellHeight, s.firstFrame, s.x, s.xUpper, s.xLower,
                 s.y, s.yUpper, s.yLower});
    table->Text(s.path);
}

void AddSingleImage(Table* table, const std::string& path) {
    table->Text(path);
}

void AddAnimation(Table* table, int type, int interval, const std::vector<int>& frames,
                  const SpriteGrid* sprite) {
    // The frame count comes before the frames: type 2, interval 100 and frames {4, 5, 6} give
    // "i,2,100,3,4,5,6".
    std::vector<int> line{type, interval, static_cast<int>(frames.size())};
    line.insert(line.end(), frames.begin(), frames.end());
    table->Ints(line);
    if (sprite) AddSprite(table, *sprite);
}

void AddSoundEntry(Table* table, int playType, int fromStart, int loopMs, const std::string& path) {
    table->Ints({playType, fromStart, loopMs});
    table->Text(path);
}

void Output::MakeParent(const std::string& path) {
    // Folder errors are ignored here; a missing folder then surfaces as a failed write that Fail
    // records.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(HostPath(path)).parent_path(),
                                        ignored);
}

void Output::WriteTable(const std::string& path, const Table& table) {
    WriteText(path, table.Bytes());
}

void Output::WriteText(const std::string& path, const std::string& text) {
    MakeParent(path);
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::trunc);
    out << text;
    // The stream state after writing catches a failed open as well as a failed write.
    if (!out) Fail("cannot write " + path);
}

void Output::WritePicture(const std::string& path, const Canvas& canvas) {
    MakeParent(path);
    if (!WritePng(HostPath(path), canvas)) Fail("cannot write " + path);
}

void Output::WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    MakeParent(path);
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + path);
}

void Output::Fail(const std::string& message) {
    // failures_ is the state that concurrent writers share, so the push_back happens under the
    // lock.
    std::lock_guard<std::mutex> hold(gFailureLock);
    failures_.push_back(message);
}
