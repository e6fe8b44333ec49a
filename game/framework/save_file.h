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

// "i," and the values, each as exactly `digits` decimal digits (leading zeros kept,
// higher digits dropped), joined by ",", and CR LF. A negative value has no such form and
// is written as zeros.
std::string NumberLine(std::span<const int> values, int digits);
// The same line added to the end of `text`.
void AppendNumberLine(std::string& text, std::span<const int> values, int digits);
