// The game's text tables: lines whose first character is 'i' (a list of integers) or 's'
// (one text), read through the engine's data-file calls, so they come from plain files or
// archives alike. Every data file of the game is named by one line of the data directory,
// "Data/address.txt".
//
// A reader never writes past the arrays it is given: a line with more values than the
// values array holds, a text longer than the text array, a field longer than 127
// characters or a line longer than the reader's line limit is refused (the read reports a
// failure) instead of being cut into a wrong value.
#pragma once

#include <climits>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"

// A buffer kept from use to use that only grows; what it holds is neither kept when it grows
// nor set when it is made. A buffer given up goes to its thread's one spare, which the next
// buffer that must grow takes when it is large enough: a reader is made for every table
// read, and its lines reuse the room of the readers before it.
template <typename T>
class ScratchBuffer {
public:
    ScratchBuffer() = default;
    ~ScratchBuffer() { Spare().Offer(data_, size_); }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // At least `size` entries.
    T* Reserve(std::size_t size) {
        if (size > size_ && !Spare().Take(size, data_, size_)) {
            data_ = std::make_unique_for_overwrite<T[]>(size);
            size_ = size;
        }
        return data_.get();
    }
    T* Data() { return data_.get(); }

private:
    // The larger of two buffers is kept, up to a limit: a long line's megabytes are not
    // held for the rest of the run.
    struct SpareRoom {
        static constexpr std::size_t kLimitBytes = 64 * 1024;
        std::unique_ptr<T[]> data;
        std::size_t size = 0;

        void Offer(std::unique_ptr<T[]>& offered, std::size_t offeredSize) {
            if (offeredSize > size && offeredSize * sizeof(T) <= kLimitBytes) {
                data = std::move(offered);
                size = offeredSize;
            }
        }
        // Swaps the spare in for `held` when it holds `wanted` entries.
        bool Take(std::size_t wanted, std::unique_ptr<T[]>& held, std::size_t& heldSize) {
            if (size < wanted) return false;
            std::swap(data, held);
            std::swap(size, heldSize);
            if (size * sizeof(T) > kLimitBytes) {
                data.reset();
                size = 0;
            }
            return true;
        }
    };
    static SpareRoom& Spare() {
        thread_local SpareRoom spare;
        return spare;
    }

    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

class TableReader {
public:
    TableReader() = default;
    // Opens the file at once (see OpenTable).
    explicit TableReader(const char* path) { OpenTable(path); }
    ~TableReader() { CloseTableIfOpen(); }
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // Opens the file for reading; when it does not open, every read fails.
    void OpenTable(const char* path);
    // The same, for files that may be missing (the caller checks Failed()).
    void OpenTableClearFirst(const char* path);
    void CloseTable();
    void CloseTableIfOpen();
    bool Failed() const { return failed_; }
    // Whether a read stopped before the end of the file: a file that is there but could not
    // be read whole, not one that ends early (a damaged one).
    bool ReadFailed() const { return readFailed_; }

    // Reads the next line: an 'i' line's values into `values`, an 's' line's text into
    // `text` (NUL-terminated). An empty span stores nothing. True on failure: no file, the
    // end of the file, a line of another kind, a character an 'i' line may not hold, or a
    // line, field, value list or text that does not fit. The file is past the line anyway.
    bool ReadTableLine(std::span<int> values, std::span<char> text = {});
    // Rewinds, skips `line` whole lines, then reads one like ReadTableLine.
    bool ReadTableLineAt(int line, std::span<int> values, std::span<char> text = {});
    // ReadTableLine for lines up to lineLimit characters (the long number lines of saves).
    bool ReadLongTableLine(std::span<int> values, std::span<char> text, int lineLimit);
    // The first character of the next line without consuming it, or -1 at the end, or when
    // the read failed before it (ReadFailed() then says so).
    int PeekTableLineKind();
    // The kind (first character) of the line the last read took, whether or not it was
    // refused: 0 for an empty line, -1 when the read took no line.
    int LastLineKind() const { return lastKind_; }
    // The bytes from the read position to the end of the file, or -1 when unknown. A line
    // of n values holds at least n + 1 of them ("i," and the commas between empty fields).
    int BytesLeft() const;

private:
    friend bool ReadExactNumberLine(TableReader& reader, std::span<int> values, int lineLimit,
                                    int least);
    // ReadLongTableLine that also counts the values stored (from *stored on).
    bool ReadLine(std::span<int> values, std::span<char> text, int lineLimit, std::size_t* stored);

    DataFileHandle file_ = 0;
    bool failed_ = true;
    bool readFailed_ = false;
    // The file's size, -1 when unknown.
    int size_ = -1;
    // See LastLineKind.
    int lastKind_ = -1;
    // The line being read, kept for the next one: a file's lines take one allocation.
    ScratchBuffer<char> line_;
    // What ReadExactNumberLine reads a line into before it takes the values.
    ScratchBuffer<int> exactValues_;
};

// Reads the next 'i' line into `values`, which it must fill exactly: false, with `values`
// as they were, when the line is missing, not a number line, holds fewer or more values, or
// a value below `least`.
bool ReadExactNumberLine(TableReader& reader, std::span<int> values, int lineLimit,
                         int least = INT_MIN);

// The longest line ReadTableLine takes, CR LF not counted.
inline constexpr int kTableLineLimit = 2045;
// The data directory: line N names data file N.
inline constexpr const char* kDataDirectoryPath = "Data/address.txt";

// What a line of the data directory gives the save: a file (kNone), or why it gives none. The
// first kinds are the line's own (DataDirectory tells them); the rest are a file named where
// the save may not take it (see SavePaths), and SaveResult::otherLine says which line's file
// it meets.
enum class DirectoryLineFault : int {
    kNone,
    kMissing,          // the directory ends before the line
    kBlank,            // an empty line, or a text line without a text
    kNotText,          // a line of another kind than a text ('s') line
    kTooLong,          // a name longer than its field, or a line longer than the reader takes
    kSameFile,         // the file another of the save's lines names
    kBeside,           // a name the save writes beside another of its files (the journal beside the
                       // world file, or what a file is written as before it is put in place)
    kOtherLine,        // the file a line that is not the save's names
    kBesideOther,      // the file of a line that is not the save's is one the save writes
                       // beside this line's file
    kDirectory,        // the data directory itself
    kKept,             // a name the save keeps another of its files under ("<file>.<label>-<n>")
    kInside,           // a file inside a folder in the place of another of the save's files or of a
                       // name the save takes beside one (its journal, what it writes, a kept name)
    kKeptOther,        // the file of a line that is not the save's is a name the save keeps this
                       // line's file under
    kInsideOther,      // a file inside the file a line that is not the save's names
    kHoldsOther,       // the file of a line that is not the save's lies inside a folder in the
                       // place of this line's file or of a name the save takes beside it
    kInsideDirectory,  // a file inside the data directory
    kHoldsDirectory,   // the data directory lies inside a folder in the place of this line's
                       // file or of a name the save takes beside it
    kNoFileForm,       // a name that ends in a separator, "." or "..", one that holds half a
                       // double-byte character, one the file layer does not give back as it is
                       // written, one with a ':' past its drive, or a network path: no file the
                       // save can write (see NoFileForm)
};

// The data directory as one reading found it. An operation that takes several of its lines
// (a load takes the three save files' and the journal's place from it) reads it once, so
// that it never sees two answers; and a directory that could not be read is its own outcome,
// apart from a line that names nothing.
class DataDirectory {
public:
    // Reads the directory file to its end (or to the last line the game uses).
    static DataDirectory Read();
    // Whether the file was opened and read whole.
    bool Readable() const { return error_ == 0; }
    // Why it could not be: the system's error of the open or the read that failed.
    DWORD Error() const { return error_; }
    // The path line `line` names; empty when the line names none, or the directory could not
    // be read.
    std::string Path(int line) const;
    // Why line `line` names no file (kMissing, kBlank, kNotText or kTooLong); kNone when it
    // names one. Every line is missing from a directory that could not be read.
    DirectoryLineFault Fault(int line) const;
    // The lines read: the ones after them are missing.
    int Lines() const { return static_cast<int>(lines_.size()); }

private:
    struct Line {
        std::string path;
        DirectoryLineFault fault = DirectoryLineFault::kNone;
    };
    // The line read as `line`; null for one after the last.
    const Line* At(int line) const;

    std::vector<Line> lines_;
    DWORD error_ = 0;
};

// The path that line `line` of the data directory names; empty when the directory or the
// line cannot be read.
std::string DataDirectoryPath(int line);
// Opens the data file that line `line` of the data directory names; false when it does
// not open (the reader then fails every read).
bool OpenDirectoryTable(TableReader& reader, int line);
