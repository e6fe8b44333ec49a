#include "game/framework/table_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/files.h"

namespace {

constexpr int kFieldLimit = 127;
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr int kDirectoryLineBytes = 256;
// The data directory's lines that are read: the game's last is line 29.
constexpr std::size_t kDirectoryLinesKept = 64;
constexpr int kSkippedLineLimit = 253;
constexpr int kSkipBlockBytes = 4096;
constexpr int kSmallFileBytes = 16384;
// The longest exact number line (values and spare entry) read into a buffer on the stack.
constexpr std::size_t kShortExactLine = 32;

// The system's error of a call that failed, or `otherwise` where it left none.
DWORD ErrorOr(DWORD error, DWORD otherwise) {
    return error != 0 ? error : otherwise;
}

bool IsNumberFieldChar(char c) {
    return c >= '-' && c <= '9';
}

struct NumberField {
    int value;
    // The ',' behind the field, or where the line's fields end: its terminator or a "//".
    const char* end;
    // False for a character that no number line holds or more than kFieldLimit characters.
    bool ok;
};

// Reads one field of a number line as atoi reads the field with its tabs taken out: a sign
// where it leads, then digits up to the first other character; an empty field gives 0.
// Overflow wraps in 32 bits.
NumberField ReadNumberField(const char* p) {
    int length = 0;
    while (*p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (negative) {
        ++length;
        ++p;
    }
    // One comparison per digit: in code built with coverage tracing each one costs a
    // callback, and save lines run to thousands of digits.
    std::uint32_t value = 0;
    for (;; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit < 10) {
            value = value * 10u + digit;
            ++length;
        } else if (*p != '\t') {
            break;
        }
    }
    // The rest of the field counts towards its length but not its value.
    for (; *p != ',' && *p != '\0'; ++p) {
        if (*p == '\t') continue;
        if (!IsNumberFieldChar(*p)) return {0, p, false};
        if (p[0] == '/' && p[1] == '/') break;
        ++length;
    }
    if (negative) value = 0u - value;
    return {static_cast<int>(value), p, length <= kFieldLimit};
}

// True when the `bytes` low bytes of `word` are all '0'-'9', but the bytes of `skipped`,
// which must be 0 in `word`: their high nibbles are 3 and stay 3 with 6 added.
bool AllDigits(std::uint64_t word, int bytes, std::uint64_t skipped = 0) {
    const std::uint64_t kept = ~skipped;
    const std::uint64_t nibbles = 0xF0F0F0F0F0F0F0F0u >> (64 - 8 * bytes) & kept;
    const std::uint64_t threes = 0x3030303030303030u >> (64 - 8 * bytes) & kept;
    const std::uint64_t sixes = 0x0606060606060606u >> (64 - 8 * bytes) & kept;
    return ((word & nibbles) ^ threes) == 0 && (((word + sixes) & nibbles) ^ threes) == 0;
}

// ReadNumberField for the commonest fields of the saves, three digits and a comma (the
// discovered-item flags) or eight digits and a comma (the key configuration), tested a
// word at a time: one test instead of about a dozen per field, each a callback in code
// built with coverage tracing. `lineEnd` is one past the line's terminator: no byte from
// there on is read.
NumberField ReadWordField(const char* p, const char* lineEnd) {
    if (!kLittleEndian) return ReadNumberField(p);
    const std::ptrdiff_t room = lineEnd - p;
    if (room >= 4 && p[3] == ',') {
        std::uint32_t word;
        std::memcpy(&word, p, sizeof word);
        if (!AllDigits(word, 3)) return ReadNumberField(p);
        const auto digit = [&](int k) { return static_cast<int>((word >> (8 * k)) & 0x0Fu); };
        return {digit(0) * 100 + digit(1) * 10 + digit(2), p + 3, true};
    }
    if (room >= 9 && p[8] == ',') {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (!AllDigits(word, 8)) return ReadNumberField(p);
        // Pairs of digits, then pairs of pairs, then the two halves; the first byte is the
        // highest digit.
        word &= 0x0F0F0F0F0F0F0F0Fu;
        word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFu;
        word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFu;
        word = word * 10000 + (word >> 32);
        return {static_cast<int>(word & 0xFFFFFFFFu), p + 8, true};
    }
    return ReadNumberField(p);
}

// The values of two three-digit fields with their commas in the eight bytes at `p`, when
// the bytes are just that.
bool ReadThreeDigitPair(const char* p, int& first, int& second) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    constexpr std::uint64_t kCommas = 0xFF000000FF000000u;
    if ((word & kCommas) != 0x2C0000002C000000u || !AllDigits(word & ~kCommas, 8, kCommas))
        return false;
    const auto digit = [&](int k) { return static_cast<int>((word >> (8 * k)) & 0x0Fu); };
    first = digit(0) * 100 + digit(1) * 10 + digit(2);
    second = digit(4) * 100 + digit(5) * 10 + digit(6);
    return true;
}

// The fields of an 'i' line from `p` on, stored into `values` in order from *stored on
// (nothing is stored when it is empty); true on failure. What was stored before a field
// that fails stays stored.
bool ReadNumberFields(const char* p, const char* lineEnd, std::span<int> values,
                      std::size_t* stored) {
    for (;;) {
        // A run of three-digit fields (the flags line is one of a thousand) is read two
        // fields a test.
        while (kLittleEndian && values.size() - *stored >= 2 && lineEnd - p >= 8 &&
               ReadThreeDigitPair(p, values[*stored], values[*stored + 1])) {
            *stored += 2;
            p += 8;
        }
        const NumberField field = ReadWordField(p, lineEnd);
        if (!field.ok) return true;
        if (!values.empty()) {
            if (*stored == values.size()) return true;
            values[(*stored)++] = field.value;
        }
        if (*field.end != ',') return false;
        p = field.end + 1;
    }
}

// The text of an 's' line from `p` on: its last field with the tabs taken out, into `text`
// with a terminator (nothing when `text` is empty); true on failure. Every field counts
// towards the field limit, the ones before the last too.
bool ReadTextField(const char* p, std::span<char> text) {
    const char* field = p;
    std::ptrdiff_t tabs = 0;
    for (;;) {
        p += std::strcspn(p, "\t,/");
        if (*p == '\t') {
            ++tabs;
            ++p;
            continue;
        }
        if (*p == '/' && p[1] != '/') {
            ++p;
            continue;
        }
        // A ',', a "//" or the terminator.
        if (p - field - tabs > kFieldLimit) return true;
        if (*p != ',') break;
        field = ++p;
        tabs = 0;
    }
    if (text.empty()) return false;
    const auto length = static_cast<std::size_t>(p - field - tabs);
    if (length + 1 > text.size()) return true;
    std::copy_if(field, p, text.begin(), [](char c) { return c != '\t'; });
    text[length] = '\0';
    return false;
}

// Moves past the CR LF that ends the current line (or to the end of the file) and returns
// how many bytes lay behind the piece already read, or -1 when a read stopped before the end
// of the file (`fileSize`, -1 when unknown): the rest of the line is then unknown, and so is
// where the next one starts. Starts one byte back, so that a CR that ended that piece is seen
// with its LF. Reads a block at a time and goes back to just after the LF: a line of megabytes
// (a damaged save) costs one read per block, not per byte.
int SkipRestOfLine(DataFileHandle file, int fileSize) {
    SeekDataFile(file, -1, 1);
    const int start = TellDataFile(file);
    char block[kSkipBlockBytes];
    int skipped = -1;
    bool afterCr = false;
    for (;;) {
        const std::size_t got = ReadDataFile(block, 1, sizeof block, file);
        WaitDataFileIdle(file);
        if (got == 0)
            return fileSize >= 0 && TellDataFile(file) < fileSize ? -1 : std::max(skipped, 0);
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
// is the file's size, -1 when unknown; where it is known, *cutShort is set when a read
// stopped before the file's end (a read that failed: the data-file calls report one as the
// end).
bool ReadWholeLine(DataFileHandle file, int fileSize, int limit, ScratchBuffer<char>& buffer,
                   bool* tooLong, int* lineLength = nullptr, bool* cutShort = nullptr) {
    const int start = TellDataFile(file);
    // Room for the line, its CR LF and the terminator, so that a line of exactly `limit`
    // characters is found whole; but no more than the rest of the file and a terminator
    // need, since ReadDataLine reads no further either way. The buffer is kept from line
    // to line and only grows: what ReadDataLine stores ends in a terminator, and nothing
    // behind it is read.
    std::int64_t room = static_cast<std::int64_t>(limit) + 3;
    std::int64_t reserve = room;
    if (fileSize >= 0 && start >= 0 && start <= fileSize) {
        const std::int64_t rest = fileSize - start + 2;
        room = std::min(room, rest);
        // A small file's first line makes room for all of it: its lines take one allocation.
        reserve = rest <= kSmallFileBytes ? rest : room;
    }
    char* line = buffer.Reserve(static_cast<std::size_t>(reserve));
    const auto stoppedShort = [&] { return fileSize >= 0 && TellDataFile(file) < fileSize; };
    int length = ReadDataLine(line, static_cast<int>(room), file);
    if (length < 0) {
        if (cutShort && stoppedShort()) *cutShort = true;
        return false;
    }
    if (lineLength) *lineLength = length;
    *tooLong = length > limit;
    // A line ended at its CR LF consumed two bytes more than it holds; one that ended at
    // the end of the file has nothing behind it. Anything else did not fit, or was cut
    // short by a read that failed.
    if (TellDataFile(file) - start != length + 2) {
        const int skipped = SkipRestOfLine(file, fileSize);
        if (skipped > 0)
            *tooLong = true;
        else if (cutShort && (skipped < 0 || stoppedShort()))
            *cutShort = true;
    }
    return true;
}

// Why a line of the data directory that the reader took (`failed` when it refused it, `kind`
// its first character) names no file, from the text read (`path`): kNone when it names one.
// A text line is refused only for a name or a line too long.
DirectoryLineFault UnnamedWhy(bool failed, int kind, const char* path) {
    if (kind == 0) return DirectoryLineFault::kBlank;
    if (kind != 's') return DirectoryLineFault::kNotText;
    if (failed) return DirectoryLineFault::kTooLong;
    return *path == '\0' ? DirectoryLineFault::kBlank : DirectoryLineFault::kNone;
}

}  // namespace

void TableReader::OpenTable(const char* path) {
    CloseTableIfOpen();
    file_ = OpenDataFile(path, 0);
    failed_ = file_ == 0;
    readFailed_ = false;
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
    std::size_t stored = 0;
    return ReadLine(values, text, lineLimit, &stored);
}

bool TableReader::ReadLine(std::span<int> values, std::span<char> text, int lineLimit,
                           std::size_t* stored) {
    lastKind_ = -1;
    if (failed_) return true;
    bool tooLong = false;
    int length = 0;
    if (!ReadWholeLine(file_, size_, lineLimit, line_, &tooLong, &length, &readFailed_))
        return true;
    const char* line = line_.Data();
    const char kind = line[0];
    lastKind_ = static_cast<unsigned char>(kind);
    if (tooLong) return true;
    if (kind != 'i' && kind != 's') return true;
    // The second character is a separator that the format ignores.
    const char* fields = line + (line[1] != '\0' ? 2 : 1);
    // The terminator is the last byte the fields may read.
    return kind == 'i' ? ReadNumberFields(fields, line + length + 1, values, stored)
                       : ReadTextField(fields, text);
}

bool TableReader::ReadTableLineAt(int line, std::span<int> values, std::span<char> text) {
    if (failed_) return true;
    if (SeekDataFile(file_, 0, 0) == -1) return true;
    bool tooLong = false;
    for (int i = 0; i < line; ++i)
        if (!ReadWholeLine(file_, size_, kSkippedLineLimit, line_, &tooLong, nullptr, &readFailed_))
            return true;
    return ReadTableLine(values, text);
}

int TableReader::BytesLeft() const {
    if (failed_ || size_ < 0) return -1;
    const int position = TellDataFile(file_);
    return position < 0 || position > size_ ? -1 : size_ - position;
}

int TableReader::PeekTableLineKind() {
    if (failed_) return -1;
    const int before = TellDataFile(file_);
    const int byte = ReadDataByte(file_);
    if (TellDataFile(file_) == before) {
        // Nothing was read: the end of the file, or a read that failed before it.
        const bool beforeTheEnd = size_ >= 0 ? before < size_ : !IsDataFileAtEnd(file_);
        if (beforeTheEnd) readFailed_ = true;
        return -1;
    }
    SeekDataFile(file_, -1, 1);
    return byte;
}

DataDirectory DataDirectory::Read() {
    DataDirectory directory;
    TableReader reader(kDataDirectoryPath);
    if (reader.Failed()) {
        directory.error_ = ErrorOr(GetLastError(), ERROR_FILE_NOT_FOUND);
        return directory;
    }
    // A line that is not a text line names nothing; a read that stops short of the file's end
    // is a failure of the whole.
    while (directory.lines_.size() < kDirectoryLinesKept) {
        char path[kDirectoryLineBytes] = {};
        const bool failed = reader.ReadTableLine({}, path);
        // A read that took no line is at the end, or failed.
        const int kind = reader.LastLineKind();
        const bool atEnd = failed && kind == -1;
        if (reader.ReadFailed()) {
            directory.error_ = ErrorOr(GetLastError(), ERROR_READ_FAULT);
            directory.lines_.clear();
            break;
        }
        if (atEnd) break;
        directory.lines_.push_back({failed ? "" : path, UnnamedWhy(failed, kind, path)});
    }
    return directory;
}

const DataDirectory::Line* DataDirectory::At(int line) const {
    if (line < 0 || line >= Lines()) return nullptr;
    return &lines_[static_cast<std::size_t>(line)];
}

std::string DataDirectory::Path(int line) const {
    const Line* at = At(line);
    return at ? at->path : std::string();
}

DirectoryLineFault DataDirectory::Fault(int line) const {
    const Line* at = At(line);
    return at ? at->fault : DirectoryLineFault::kMissing;
}

std::string DataDirectoryPath(int line) {
    return DataDirectory::Read().Path(line);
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
    // One spare entry shows a line with more values. A short line's entries lie on the
    // stack, a long one's in a buffer the reader keeps from line to line.
    std::array<int, kShortExactLine> shortLine;
    const std::size_t entries = values.size() + 1;
    const std::span<int> line(
        entries <= shortLine.size() ? shortLine.data() : reader.exactValues_.Reserve(entries),
        entries);
    std::size_t count = 0;
    if (reader.ReadLine(line, {}, lineLimit, &count)) return false;
    // INT_MIN stands for a value the line does not hold, as a sentinel once did: a line
    // whose last value is INT_MIN counts as short, a spare INT_MIN as none.
    const auto missing = [&](std::size_t i) { return i >= count || line[i] == INT_MIN; };
    if (values.empty() || missing(values.size() - 1) || !missing(values.size())) return false;
    const auto read = std::span<const int>(line).first(values.size());
    if (std::any_of(read.begin(), read.end(), [least](int v) { return v < least; })) return false;
    std::copy(read.begin(), read.end(), values.begin());
    return true;
}
