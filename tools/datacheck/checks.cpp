/*
 * Checks the data directory table and every table it names against the game's reading rules, and
 * records each violation in a shared Report as "file:line: message". Run first fills address from
 * the directory table. Each Check method then opens one named table, wraps its parsed lines in a
 * TableCursor and takes them in order with Next, so a table's lines must be consumed in exactly
 * the order the checks expect. Sprite, Animation, SoundEntry and Picture read line groups that
 * recur across tables; they report into the cursor's file and return false when a group cannot be
 * read, and the caller then stops walking that table. The play scene's checks run last, through
 * CheckPlayData.
 */
#include "tools/datacheck/checks.h"

#include <cstring>

namespace {

constexpr int kAddressLines = 30;
// Data directory lines the game reads, and the ones whose files the game writes itself.
constexpr int kReadLines[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 15, 16,
                              18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
// These lines name files the game need not find yet. CheckAddress skips the existence test for
// them but still requires a non-empty name.
constexpr int kSaveLines[] = {5, 6, 8};

// Linear scan of kSaveLines.
bool IsSaveLine(int line) {
    for (int s : kSaveLines)
        if (s == line) return true;
    return false;
}

// Each char is cast to unsigned char before widening, so bytes above 0x7F do not sign-extend into
// the upper bits. The caller must keep at + 3 inside b. Example: bytes 00 00 01 40 give 320.
std::uint32_t BigEndian32(const std::string& b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

}  // namespace

// A line of 0 or less marks a whole-file problem and leaves out ":line". For example, ("a.txt", 0,
// "x") gives "a.txt: x".
void Report::Error(const std::string& file, int line, const std::string& message) {
    std::string text = file;
    if (line > 0) {
        text += ':';
        text += std::to_string(line);
    }
    messages_.push_back(text + ": " + message);
}

// The cursor advances even when the line is invalid or of the wrong kind. One bad line therefore
// yields one message, and later reads continue past it. At the end, the message carries the number
// one past the last line.
const TableLine* TableCursor::Next(char kind, const std::string& what) {
    if (index_ >= lines_.size()) {
        report_->Error(path_, static_cast<int>(index_) + 1, "missing line: " + what);
        return nullptr;
    }
    const TableLine& line = lines_[index_++];
    // An invalid line is reported with the parser's reason, followed by what was expected in
    // parentheses.
    if (!line.Valid()) {
        report_->Error(path_, line.number, line.error + " (" + what + ")");
        return nullptr;
    }
    if (line.kind != kind) {
        report_->Error(path_, line.number, std::string("expected an '") + kind + "' line: " + what);
        return nullptr;
    }
    return &line;
}

// 0 matches no valid kind. At the end, optional-group tests such as Sprite's 'i' check therefore
// take the other branch.
char TableCursor::PeekKind() const {
    return index_ < lines_.size() ? lines_[index_].kind : 0;
}

// index_ is used directly as the line number. After a Next it is the 1-based number of the line
// just taken, so the message points at the last line read.
void TableCursor::Error(const std::string& message) const {
    report_->Error(path_, static_cast<int>(index_), message);
}

void TableCursor::ErrorAt(const TableLine* line, const std::string& message) const {
    report_->Error(path_, line ? line->number : 0, message);
}

// A missing file is reported against the referring file and line (from, fromLine), not against
// path itself. maxLength is passed on to ParseTable as the longest line allowed.
bool Checker::OpenTable(const std::string& path, const std::string& from, int fromLine,
                        std::vector<TableLine>* lines, std::size_t maxLength) {
    std::optional<std::string> bytes = source_.Read(path);
    if (!bytes) {
        report_->Error(from, fromLine, "missing file " + path);
        return false;
    }
    *lines = ParseTable(*bytes, maxLength);
    return true;
}

// Only the header is inspected; no pixels are decoded. The file needs the 8-byte signature and
// then a first chunk whose type, at offset 12, is IHDR. Width and height are the big-endian words
// at 16 and 20. The 33-byte minimum is the signature (8) plus one IHDR chunk (4 length + 4 type +
// 13 data + 4 CRC).
bool Checker::Picture(const std::string& path, const TableCursor& from, int* width, int* height) {
    std::optional<std::string> bytes = source_.Read(path);
    if (!bytes) {
        from.Error("missing picture " + path);
        return false;
    }
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes->size() < 33 || bytes->compare(0, 8, kSignature, 8) != 0 ||
        bytes->compare(12, 4, "IHDR") != 0) {
        from.Error("not a PNG picture: " + path);
        return false;
    }
    *width = static_cast<int>(BigEndian32(*bytes, 16));
    *height = static_cast<int>(BigEndian32(*bytes, 20));
    return true;
}

// Reads an optional 'i' grid line of 11 values, whose first two multiply to the cell count, and
// then the 's' picture path. Without a grid line the sprite is one cell as large as the picture.
// info is reset first, so nothing from an earlier call leaks through when the caller reuses one
// SpriteInfo.
bool Checker::Sprite(TableCursor* t, SpriteInfo* info) {
    *info = SpriteInfo{};
    if (t->PeekKind() == 'i') {
        const TableLine* grid = t->Next('i', "sprite grid");
        if (!grid) return false;
        if (grid->values.size() != 11) {
            t->ErrorAt(grid, "a sprite grid line holds 11 values");
            return false;
        }
        const std::vector<int>& v = grid->values;
        // A grid of more than one cell needs positive cell sizes. A single cell may give 0 and
        // take the picture's size further down.
        if (v[0] < 1 || v[1] < 1 || v[2] < 0 || v[3] < 0 ||
            (v[0] * v[1] > 1 && (v[2] < 1 || v[3] < 1))) {
            t->ErrorAt(grid, "bad cell grid");
            return false;
        }
        // This is reported but does not fail the group.
        if (v[4] < 0 || v[4] >= v[0] * v[1]) t->ErrorAt(grid, "first frame outside the grid");
        info->cells = v[0] * v[1];
        info->cellWidth = v[2];
        info->cellHeight = v[3];
    } else {
        info->cells = 1;
    }
    const TableLine* path = t->Next('s', "sprite picture path");
    if (!path) return false;
    info->path = path->text;
    if (!Picture(path->text, *t, &info->imageWidth, &info->imageHeight)) return false;
    // A cell width of 0 means either that there was no grid line or that a one-cell grid left the
    // size at 0. In both cases the whole picture is the cell.
    if (info->cellWidth == 0) {
        info->cellWidth = info->imageWidth;
        info->cellHeight = info->imageHeight;
    }
    // The test is needed only when there are several cells or the cell is narrower than the
    // picture.
    if (info->cells > 1 || info->cellWidth != info->imageWidth) {
        // Every cell's top-left corner must lie inside the picture (the engine cuts the
        // cells from it).
        int columns = info->imageWidth / std::max(info->cellWidth, 1);
        int rows = info->imageHeight / std::max(info->cellHeight, 1);
        // Example: a 64 x 32 picture with 16 x 16 cells gives 4 columns and 2 rows, room for 8
        // cells. A grid of 9 cells is then reported.
        if (columns * rows < info->cells)
            t->ErrorAt(nullptr, path->text + " is too small for its cell grid");
    }
    return true;
}

// Reads one line {type, interval, list count, list...}. Unless shared is given, its own sprite
// group follows; with shared, that sprite is copied into info and no sprite lines are read. The
// size test ties the count to the list: {2, 5, 3, 0, 1, 2} has 6 = 3 + 3 values. Range faults
// found after that are reported, but the function still returns true. Only unreadable lines return
// false.
bool Checker::Animation(TableCursor* t, const SpriteInfo* shared, SpriteInfo* info, int* type) {
    const TableLine* line = t->Next('i', "animation line");
    if (!line) return false;
    const std::vector<int>& v = line->values;
    if (v.size() < 3 || v.size() > 23 || static_cast<int>(v.size()) != 3 + v[2]) {
        t->ErrorAt(line,
                   "an animation line holds type, interval, list count and the list (at most 20)");
        return false;
    }
    *type = v[0];
    if (v[0] < 0 || v[0] > 4) t->ErrorAt(line, "animation type outside 0..4");
    if (v[1] < 0) t->ErrorAt(line, "negative animation interval");
    // Types 2 and above are held to a non-empty frame list.
    if (v[0] >= 2 && v[2] == 0) t->ErrorAt(line, "a list animation with an empty list");
    if (shared) {
        *info = *shared;
    } else if (!Sprite(t, info)) {
        return false;
    }
    // Every listed frame must be a cell of whichever sprite was used, own or shared.
    for (std::size_t k = 3; k < v.size(); ++k)
        if (v[k] < 0 || v[k] >= info->cells)
            t->ErrorAt(line, "animation frame " + std::to_string(v[k]) + " outside the picture's " +
                                 std::to_string(info->cells) + " cells");
    return true;
}

// Both lines of the entry are taken before either is tested. The cursor therefore stays aligned to
// the two-line entry even when the first line is bad. The sound file only has to open and start
// with a RIFF or OggS tag; its content is not decoded.
bool Checker::SoundEntry(TableCursor* t, int* playType) {
    const TableLine* how = t->Next('i', "sound entry {play type, from start, loop ms}");
    const TableLine* path = t->Next('s', "sound path");
    if (!how || !path) return false;
    if (how->values.size() != 3) t->ErrorAt(how, "a sound entry line holds 3 values");
    *playType = how->values.empty() ? -1 : how->values[0];
    if (*playType != 0 && *playType != 1 && *playType != 3)
        t->ErrorAt(how, "play type other than 0, 1 or 3");
    if (how->values.size() == 3 && how->values[2] < 0) t->ErrorAt(how, "negative loop position");
    std::optional<std::string> bytes = source_.Read(path->text);
    if (!bytes) {
        t->ErrorAt(path, "missing sound " + path->text);
        return false;
    }
    if (bytes->compare(0, 4, "RIFF") != 0 && bytes->compare(0, 4, "OggS") != 0)
        t->ErrorAt(path, "not a WAVE or Ogg sound: " + path->text);
    return true;
}

// Reads the directory table with a 253-character line limit and keeps each line's text in address
// by 0-based index. For the lines the game reads, it requires a name and, except for save lines, a
// file that opens. A directory that does not open leaves address empty, and Run takes that as the
// signal to stop.
void Checker::CheckAddress() {
    const std::string file = "Data/address.txt";
    std::vector<TableLine> lines;
    // Lines skipped on the way to line N are read with a 256-byte buffer.
    if (!OpenTable(file, "data set", 0, &lines, 253)) return;
    // This is reported at the last line present, and checking continues with the lines there are.
    if (lines.size() < kAddressLines)
        report_->Error(file, static_cast<int>(lines.size()), "the data directory needs 30 lines");
    // Every address entry exists from here on. Bad lines stay empty, and each later check skips a
    // table whose entry is empty.
    address.assign(kAddressLines, "");
    for (std::size_t n = 0; n < lines.size() && n < kAddressLines; ++n) {
        const TableLine& line = lines[n];
        bool read = false;
        for (int r : kReadLines)
            read = read || r == static_cast<int>(n);
        // Bad lines are reported even when the game does not read them, and their entry stays
        // empty.
        if (!line.Valid() || line.kind != 's') {
            report_->Error(file, line.number, "every data directory line is an 's' line");
            continue;
        }
        address[n] = line.text;
        if (!read) continue;
        if (line.text.empty()) {
            report_->Error(file, line.number, "line " + std::to_string(n) + " names no file");
        } else if (!IsSaveLine(static_cast<int>(n)) && !FileExists(line.text)) {
            report_->Error(file, line.number, "missing file " + line.text);
        }
    }
}

// Reads the font table in order: picture path, cell width, cell height. The picture must hold 10
// by 10 cells; for example, 8 x 16 cells need at least 80 x 160 pixels.
void Checker::CheckFont() {
    std::vector<TableLine> lines;
    if (address[0].empty() || !OpenTable(address[0], "Data/address.txt", 1, &lines)) return;
    TableCursor t(address[0], lines, report_);
    const TableLine* path = t.Next('s', "font picture");
    const TableLine* w = t.Next('i', "cell width");
    const TableLine* h = t.Next('i', "cell height");
    if (!path || !w || !h) return;
    int width = 0, height = 0;
    if (!Picture(path->text, t, &width, &height)) return;
    if (w->values[0] < 1 || h->values[0] < 1 || width < 10 * w->values[0] ||
        height < 10 * h->values[0])
        t.Error("the font picture must hold 10 x 10 cells of the cell size");
}

// The input table needs a device count in 1..16, and devices times buttons must reach 14. For
// example, 2 devices of 7 buttons is just enough.
void Checker::CheckInput() {
    std::vector<TableLine> lines;
    if (address[1].empty() || !OpenTable(address[1], "Data/address.txt", 2, &lines)) return;
    TableCursor t(address[1], lines, report_);
    const TableLine* devices = t.Next('i', "device count");
    const TableLine* buttons = t.Next('i', "buttons per device");
    if (!devices || !buttons) return;
    // Next returned valid 'i' lines, and the parser always adds a value for the last field, so
    // values[0] exists.
    int d = devices->values[0], b = buttons->values[0];
    if (d < 1 || d > 16) t.ErrorAt(devices, "device count outside 1..16");
    if (d * b < 14) t.ErrorAt(buttons, "fewer than 14 action masks in all");
}

// All three sound tables share one layout: a count, then that many two-line sound entries. least
// is each list's minimum count. In the BGM list (directory index 4), the first seven entries must
// use play type 3.
void Checker::CheckSoundLists() {
    struct List {
        int line;
        const char* name;
        int least;
    };
    for (const List& list : {List{2, "SE", 100}, List{3, "SE2", 1}, List{4, "BGM", 7}}) {
        std::vector<TableLine> lines;
        const std::string& path = address[list.line];
        if (path.empty() || !OpenTable(path, "Data/address.txt", list.line + 1, &lines)) continue;
        TableCursor t(path, lines, report_);
        const TableLine* count = t.Next('i', "entry count");
        if (!count) continue;
        int n = count->values[0];
        if (n < list.least)
            t.ErrorAt(count, std::string(list.name) + " list needs at least " +
                                 std::to_string(list.least) + " entries");
        // The AtEnd test ends the loop quietly when the table holds fewer entries than its count.
        for (int k = 0; k < n && !t.AtEnd(); ++k) {
            int type = 0;
            // The loop rule is tested only when the entry read; short-circuiting skips it
            // otherwise.
            if (SoundEntry(&t, &type) && list.line == 4 && k < 7 && type != 3)
                t.Error("world music track " + std::to_string(k) + " must loop (play type 3)");
        }
    }
}

// The splash table is a single sprite group, and its faults are reported inside Sprite.
void Checker::CheckSplash() {
    std::vector<TableLine> lines;
    if (address[16].empty() || !OpenTable(address[16], "Data/address.txt", 17, &lines)) return;
    TableCursor t(address[16], lines, report_);
    SpriteInfo info;
    Sprite(&t, &info);
}

// Reads the title table in order: three sprite groups, one animation with its own sprite, three
// sound entries, and a menu line whose third value must be 5. An unreadable group stops the walk,
// since the lines after it can no longer be matched to their roles.
void Checker::CheckTitle() {
    std::vector<TableLine> lines;
    if (address[9].empty() || !OpenTable(address[9], "Data/address.txt", 10, &lines)) return;
    TableCursor t(address[9], lines, report_);
    SpriteInfo info;
    int type = 0;
    if (!Sprite(&t, &info) || !Sprite(&t, &info) || !Sprite(&t, &info)) return;
    if (!Animation(&t, nullptr, &info, &type)) return;
    for (int k = 0; k < 3; ++k)
        if (!SoundEntry(&t, &type)) return;
    const TableLine* menu = t.Next('i', "menu {x, y, item count}");
    if (menu && (menu->values.size() != 3 || menu->values[2] != 5))
        t.ErrorAt(menu, "the title menu line is {x, y, 5}");
}

// Reads the options table in order: a sprite group, three animations with their own sprites, the
// row-label sprite, five sound entries, the menu line, and five help texts.
void Checker::CheckOptions() {
    std::vector<TableLine> lines;
    if (address[15].empty() || !OpenTable(address[15], "Data/address.txt", 16, &lines)) return;
    TableCursor t(address[15], lines, report_);
    SpriteInfo info;
    int type = 0;
    if (!Sprite(&t, &info)) return;
    for (int k = 0; k < 3; ++k)
        if (!Animation(&t, nullptr, &info, &type)) return;
    if (!Sprite(&t, &info)) return;
    // info now holds the row-label sprite, the last group read into it.
    if (info.cells < 16) t.Error("the row labels need 16 cells (rows 0..13 and the heading 15)");
    for (int k = 0; k < 5; ++k)
        if (!SoundEntry(&t, &type)) return;
    const TableLine* menu = t.Next('i', "menu {x, y, row count}");
    if (!menu) return;
    // A wrong menu line ends the check before the help texts.
    if (menu->values.size() != 3 || menu->values[2] != 5) {
        t.ErrorAt(menu, "the options menu line is {x, y, 5}");
        return;
    }
    // Each row has one 's' help line. A missing line is reported by Next, and the loop still tries
    // the rest.
    for (int k = 0; k < 5; ++k) {
        const TableLine* help = t.Next('s', "help text of row " + std::to_string(k));
        if (help && help->text.size() > 255) t.ErrorAt(help, "help text longer than 255 bytes");
    }
}

// Order matters: CheckAddress fills address, which every later check indexes. If it leaves address
// empty, nothing else runs. Each message counts as one violation, so the returned count is the
// number of violations.
int Checker::Run() {
    CheckAddress();
    if (address.empty()) return report_->Count();
    CheckFont();
    CheckInput();
    CheckSoundLists();
    CheckSplash();
    CheckTitle();
    CheckOptions();
    CheckPlayData(this);
    return report_->Count();
}
