#include "game/framework/table_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

constexpr int kFieldLimit = 127;
constexpr int kDirectoryLineBytes = 256;
constexpr int kSkippedLineLimit = 253;
constexpr int kSkipBlockBytes = 4096;

bool IsNumberFieldChar(char c) {
    return c >= '-' && c <= '9';
}

// atoi of a field made of '-', '.', '/' and digits: an optional sign, then digits up to
// the first other character; an empty field gives 0. Overflow wraps in 32 bits.
int FieldToInt(const std::string& field) {
    std::size_t i = 0;
    bool negative = false;
    if (i < field.size() && field[i] == '-') {
        negative = true;
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(field[i] - '0');
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

// Moves past the CR LF that ends the current line (or to the end of the file) and returns
// how many bytes lay behind the piece already read. Starts one byte back, so that a CR
// that ended that piece is seen with its LF. Reads a block at a time and goes back to just
// after the LF: a line of megabytes (a damaged save) costs one read per block, not per byte.
int SkipRestOfLine(DataFileHandle file) {
    SeekDataFile(file, -1, 1);
    const int start = TellDataFile(file);
    char block[kSkipBlockBytes];
    int skipped = -1;
    bool afterCr = false;
    for (;;) {
        const std::size_t got = ReadDataFile(block, 1, sizeof block, file);
        WaitDataFileIdle(file);
        if (got == 0) return std::max(skipped, 0);
        for (std::size_t i = 0; i < got; ++i) {
            ++skipped;
            if (afterCr && block[i] == '\n') {
                SeekDataFile(file, start + skipped + 1, 0);
                return skipped;
            }
            afterCr = block[i] == '\r';
        }
    }
}

// Reads one whole line into `buffer`. When the line holds more than `limit` characters
// the rest of it is skipped and *tooLong is set. False at the end of the file. `fileSize`
// is the file's size, -1 when unknown.
bool ReadWholeLine(DataFileHandle file, int fileSize, int limit, std::vector<char>& buffer,
                   bool* tooLong) {
    const int start = TellDataFile(file);
    // Room for the line, its CR LF and the terminator, so that a line of exactly `limit`
    // characters is found whole; but no more than the rest of the file and a terminator
    // need, since ReadDataLine reads no further either way. The buffer is kept from line
    // to line and only grows: what ReadDataLine stores ends in a terminator, and nothing
    // behind it is read.
    std::int64_t room = static_cast<std::int64_t>(limit) + 3;
    if (fileSize >= 0 && start >= 0 && start <= fileSize)
        room = std::min<std::int64_t>(room, fileSize - start + 2);
    if (buffer.size() < static_cast<std::size_t>(room))
        buffer.resize(static_cast<std::size_t>(room));
    int length = ReadDataLine(buffer.data(), static_cast<int>(room), file);
    if (length < 0) return false;
    *tooLong = length > limit;
    // A line ended at its CR LF consumed two bytes more than it holds; one that ended at
    // the end of the file has nothing behind it. Anything else did not fit.
    if (TellDataFile(file) - start != length + 2 && SkipRestOfLine(file) > 0) *tooLong = true;
    return true;
}

}  // namespace

void TableReader::OpenTable(const char* path) {
    CloseTableIfOpen();
    file_ = OpenDataFile(path, 0);
    failed_ = file_ == 0;
    // The size bounds the buffer a line needs.
    size_ = -1;
    if (!failed_ && SeekDataFile(file_, 0, 2) == 0) {
        size_ = TellDataFile(file_);
        if (SeekDataFile(file_, 0, 0) != 0) size_ = -1;
    }
}

void TableReader::OpenTableClearFirst(const char* path) {
    file_ = 0;
    failed_ = true;
    OpenTable(path);
}

void TableReader::CloseTable() {
    CloseDataFile(file_);
    file_ = 0;
    failed_ = true;
}

void TableReader::CloseTableIfOpen() {
    if (file_ != 0) CloseTable();
}

bool TableReader::ReadTableLine(std::span<int> values, std::span<char> text) {
    return ReadLongTableLine(values, text, kTableLineLimit);
}

bool TableReader::ReadLongTableLine(std::span<int> values, std::span<char> text, int lineLimit) {
    if (failed_) return true;
    bool tooLong = false;
    if (!ReadWholeLine(file_, size_, lineLimit, line_, &tooLong) || tooLong) return true;
    const std::vector<char>& buffer = line_;
    const char kind = buffer[0];
    if (kind != 'i' && kind != 's') return true;
    const bool numbers = kind == 'i';

    std::size_t stored = 0;
    std::string field;
    auto storeValue = [&]() {
        if (values.empty()) return true;
        if (stored == values.size()) return false;
        values[stored++] = FieldToInt(field);
        return true;
    };
    // The second character is a separator that the format ignores.
    for (const char* p = buffer.data() + (buffer[1] != '\0' ? 2 : 1); *p != '\0'; ++p) {
        if (*p == '\t') continue;
        if (p[0] == '/' && p[1] == '/') break;
        if (*p == ',') {
            if (numbers && !storeValue()) return true;
            field.clear();
            continue;
        }
        if (numbers && !IsNumberFieldChar(*p)) return true;
        if (static_cast<int>(field.size()) == kFieldLimit) return true;
        field.push_back(*p);
    }
    if (numbers) return !storeValue();
    if (text.empty()) return false;
    if (field.size() + 1 > text.size()) return true;
    std::copy(field.begin(), field.end(), text.begin());
    text[field.size()] = '\0';
    return false;
}

bool TableReader::ReadTableLineAt(int line, std::span<int> values, std::span<char> text) {
    if (failed_) return true;
    if (SeekDataFile(file_, 0, 0) == -1) return true;
    bool tooLong = false;
    for (int i = 0; i < line; ++i)
        if (!ReadWholeLine(file_, size_, kSkippedLineLimit, line_, &tooLong)) return true;
    return ReadTableLine(values, text);
}

int TableReader::BytesLeft() const {
    if (failed_ || size_ < 0) return -1;
    const int position = TellDataFile(file_);
    return position < 0 || position > size_ ? -1 : size_ - position;
}

int TableReader::PeekTableLineKind() {
    if (failed_) return -1;
    int byte = ReadDataByte(file_);
    if (byte == -1 && IsDataFileAtEnd(file_)) return -1;
    SeekDataFile(file_, -1, 1);
    return byte;
}

std::string DataDirectoryPath(int line) {
    TableReader directory(kDataDirectoryPath);
    char path[kDirectoryLineBytes] = {};
    if (directory.ReadTableLineAt(line, {}, path)) return {};
    return path;
}

bool OpenDirectoryTable(TableReader& reader, int line) {
    std::string path = DataDirectoryPath(line);
    if (path.empty()) {
        reader.CloseTableIfOpen();
        return false;
    }
    reader.OpenTable(path.c_str());
    return !reader.Failed();
}

bool ReadExactNumberLine(TableReader& reader, std::span<int> values, int lineLimit, int least) {
    // One spare entry shows a line with more values; the sentinel shows one with fewer.
    std::vector<int> line(values.size() + 1, INT_MIN);
    if (reader.ReadLongTableLine(line, {}, lineLimit)) return false;
    if (values.empty() || line[values.size() - 1] == INT_MIN || line[values.size()] != INT_MIN)
        return false;
    const auto read = std::span<const int>(line).first(values.size());
    if (std::any_of(read.begin(), read.end(), [least](int v) { return v < least; })) return false;
    std::copy(read.begin(), read.end(), values.begin());
    return true;
}
