#include "game/framework/save_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/sync.h"

namespace {

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// Makes every missing folder on the way to the file.
void MakeFoldersFor(const std::string& path) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!IsPathSeparator(path[i]) || path[i - 1] == ':') continue;
        std::string folder = path.substr(0, i);
        if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
            CreateDirectoryA(folder.c_str(), nullptr);
    }
}

// Written through: the disk takes each piece while the next one is made, so that the sync at
// the end (72 MB for the world file) has little left to wait for.
bool WriteWholeFile(const std::string& path,
                    const std::function<bool(const FileChunkSink&)>& produce) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const FileChunkSink sink = [file](std::string_view bytes) {
        DWORD written = 0;
        return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    };
    bool ok = produce(sink) && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The first "<path>.<label>-<n>" that names no file.
std::string FreeKeptName(const std::string& path, const std::string& label) {
    for (int n = 1;; ++n) {
        std::string kept = path + "." + label + "-" + std::to_string(n);
        if (!FileExists(kept)) return kept;
    }
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char buffer[1 << 16];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return ok;
}

// The bytes a field of `width` digits is stored in at once: its digits, or its digits and
// comma, when they make a word of a little-endian machine (the first byte is the lowest);
// 0 for a width written a byte at a time.
constexpr std::size_t WordBytes(std::size_t width) {
    if (std::endian::native != std::endian::little) return 0;
    for (std::size_t word : {std::size_t{4}, std::size_t{8}})
        if (width == word || width + 1 == word) return word;
    return 0;
}

// Writes each value as a field of `width` digits (its lowest ones; 0 for a negative value)
// and steps over the comma behind it. The common widths take a body of their own, whose
// digit loop unrolls and which makes a field in a register and stores it at once: the
// lines hold thousands of values, and in code built with coverage tracing and address
// checks every comparison and every store is a call or a check.
template <std::size_t kWidth>
void WriteFields(char* field, std::span<const int> values, std::size_t width) {
    if constexpr (kWidth != 0) width = kWidth;
    constexpr std::size_t kWord = WordBytes(kWidth);
    for (int value : values) {
        unsigned rest = value < 0 ? 0u : static_cast<unsigned>(value);
        if constexpr (kWord != 0) {
            std::uint64_t word = kWord > kWidth ? std::uint64_t{','} << (8 * kWidth) : 0;
            for (std::size_t k = kWidth; k-- > 0;) {
                word |= std::uint64_t{'0' + rest % 10} << (8 * k);
                rest /= 10;
            }
            std::memcpy(field, &word, kWord);
        } else {
            for (std::size_t k = width; k-- > 0;) {
                field[k] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
        }
        field += width + 1;
    }
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes,
                           const std::function<void()>& beforeRename) {
    return ReplaceFileAtomicallyStreamed(
        path, [&bytes](const FileChunkSink& sink) { return sink(bytes); }, beforeRename);
}

bool ReplaceFileAtomicallyStreamed(const std::string& path,
                                   const std::function<bool(const FileChunkSink&)>& produce,
                                   const std::function<void()>& beforeRename) {
    if (!WriteReplacement(path, produce)) return false;
    if (beforeRename) beforeRename();
    return CommitReplacement(path);
}

bool WriteReplacement(const std::string& path,
                      const std::function<bool(const FileChunkSink&)>& produce) {
    MakeFoldersFor(path);
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (WriteWholeFile(path + ".new", produce)) return true;
    DropReplacement(path);
    return false;
}

bool CommitReplacement(const std::string& path) {
    const std::string temporary = path + ".new";
    if (MoveFileExA(temporary.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DropReplacement(path);
    return false;
}

void DropReplacement(const std::string& path) {
    DeleteFileA((path + ".new").c_str());
}

int ReplaceFilesTogether(const std::string& journal, std::span<const ReplacementFile> files) {
    std::vector<std::string> paths;
    for (const ReplacementFile& file : files)
        paths.push_back(file.path);
    FinishReplacingFiles(journal, paths);
    const auto dropAll = [&] {
        for (const std::string& path : paths)
            DropReplacement(path);
    };
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (files[k].path.empty() || !WriteReplacement(files[k].path, files[k].produce)) {
            dropAll();
            return static_cast<int>(k);
        }
    }
    std::string names;
    for (const std::string& path : paths)
        names += path + "\n";
    if (!ReplaceFileAtomically(journal, names)) {
        dropAll();
        return 0;
    }
    int failed = -1;
    for (std::size_t k = 0; k < files.size(); ++k)
        if (!CommitReplacement(paths[k]) && failed < 0) failed = static_cast<int>(k);
    DeleteFileA(journal.c_str());
    return failed;
}

void FinishReplacingFiles(const std::string& journal, std::span<const std::string> paths) {
    std::string names;
    if (ReadWholeFile(journal, names)) {
        // Every file named was written whole before the journal: the set goes on to the end.
        std::size_t from = 0;
        for (std::size_t end; (end = names.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string path = names.substr(from, end - from);
            // Only a file of this set: a damaged journal must not rename anything else.
            const bool ours = std::find(paths.begin(), paths.end(), path) != paths.end();
            if (ours && FileExists(path + ".new")) CommitReplacement(path);
        }
        DeleteFileA(journal.c_str());
    }
    DropReplacement(journal);
    for (const std::string& path : paths)
        DropReplacement(path);
}

std::string KeepFileAside(const std::string& path, const std::string& label) {
    if (path.empty() || !FileExists(path)) return {};
    const std::string kept = FreeKeptName(path, label);
    return MoveFileExA(path.c_str(), kept.c_str(), MOVEFILE_WRITE_THROUGH) ? kept : std::string();
}

std::string KeepFileCopy(const std::string& path, const std::string& label) {
    std::string bytes;
    if (path.empty() || !ReadWholeFile(path, bytes)) return {};
    const std::string kept = FreeKeptName(path, label);
    return ReplaceFileAtomically(kept, bytes) ? kept : std::string();
}

void AppendNumberLine(std::string& text, std::span<const int> values, int digits) {
    const std::size_t width = static_cast<std::size_t>(std::max(digits, 0));
    // Written in place, fields and commas alike: the player data file's lines hold hundreds
    // of thousands of values. The comma after the last field becomes the CR.
    const std::size_t start = text.size();
    text.resize(start + 2 + values.size() * (width + 1) + (values.empty() ? 2 : 1), ',');
    text[start] = 'i';
    char* fields = text.data() + start + 2;
    switch (width) {
        case 3:
            WriteFields<3>(fields, values, width);
            break;
        case 4:
            WriteFields<4>(fields, values, width);
            break;
        case 8:
            WriteFields<8>(fields, values, width);
            break;
        case 10:
            WriteFields<10>(fields, values, width);
            break;
        default:
            WriteFields<0>(fields, values, width);
            break;
    }
    text[text.size() - 2] = '\r';
    text[text.size() - 1] = '\n';
}

std::string NumberLine(std::span<const int> values, int digits) {
    std::string line;
    AppendNumberLine(line, values, digits);
    return line;
}
