// Writing the game's own files: whole files replaced in one step, and the fixed-width
// number lines of the save, world and player files.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

// Replaces the file at `path` (a Windows path, as the data directory names it) with
// `bytes`: writes a temporary file beside it, syncs it, then renames it over the old one,
// so that the file is either the old one or the new one whatever happens in between. A
// missing folder is made first; a read-only file is made writable. False on failure, with
// the previous file left as it was. `beforeRename` runs just before the rename (tests use
// it to stop the writer there).
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes,
                           const std::function<void()>& beforeRename = {});

// Takes the next piece of a file being written; false when the write failed.
using FileChunkSink = std::function<bool(std::string_view)>;
// ReplaceFileAtomically for files too large to hold twice: `produce` hands the file's
// bytes to the sink piece by piece and returns false to give up (the previous file stays).
bool ReplaceFileAtomicallyStreamed(const std::string& path,
                                   const std::function<bool(const FileChunkSink&)>& produce,
                                   const std::function<void()>& beforeRename = {});

// The two steps of the replacement, for files that must be replaced together: all of them
// are written first, and only when every one is there do they replace the old ones.
// WriteReplacement writes and syncs "<path>.new" (false on failure, with nothing left
// behind); CommitReplacement renames it over the file (false on failure, with "<path>.new"
// deleted); DropReplacement deletes it.
bool WriteReplacement(const std::string& path,
                      const std::function<bool(const FileChunkSink&)>& produce);
bool CommitReplacement(const std::string& path);
void DropReplacement(const std::string& path);

// A file of a set that is replaced together, and how its bytes are made.
struct ReplacementFile {
    std::string path;
    std::function<bool(const FileChunkSink&)> produce;
};
// Replaces every file of the set, or none: each is written beside itself first; only when
// all are there is the set named in the journal file `journal`, then each renamed over its
// file, then the journal deleted. A program killed during the renames leaves the journal, and
// FinishReplacingFiles completes them. The index of the first file that could not be written
// or renamed, or -1 when all were replaced; nothing written beside a file is left behind.
int ReplaceFilesTogether(const std::string& journal, std::span<const ReplacementFile> files);
// Completes a replacement cut short between its renames (the journal names its files), or
// drops what a replacement cut short before them wrote beside `paths`: afterwards every file
// is the old or the new one of a whole set.
void FinishReplacingFiles(const std::string& journal, std::span<const std::string> paths);

// Keeps the file at `path` beside itself as "<path>.<label>-<n>", n the first number from 1
// that no file has, so that no later copy replaces it: KeepFileAside moves the file (for one
// that the game will write anew), KeepFileCopy copies it (for one that is read again). The
// copy's path, or empty when there is no such file or it could not be kept.
std::string KeepFileAside(const std::string& path, const std::string& label);
std::string KeepFileCopy(const std::string& path, const std::string& label);

// "i," and the values, each as exactly `digits` decimal digits (leading zeros kept,
// higher digits dropped), joined by ",", and CR LF. A negative value has no such form and
// is written as zeros.
std::string NumberLine(std::span<const int> values, int digits);
// The same line added to the end of `text`.
void AppendNumberLine(std::string& text, std::span<const int> values, int digits);
