#include "game/framework/save_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game/framework/save_names.h"
#include "platform/win32/files.h"
#include "platform/win32/sync.h"

namespace {

// Makes every missing folder on the way to the file, each made to last (its name synced in
// the folder that holds it) before anything is written in it; false when one could not be. A
// file in a folder's place fails with ERROR_DIRECTORY: the file beside it could not be made,
// and "no such file" would send the player looking for what is there.
bool MakeFoldersFor(const std::string& path) {
    for (const std::string& folder : FoldersOnTheWay(path)) {
        if (const DWORD attributes = GetFileAttributesA(folder.c_str());
            attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            SetLastError(ERROR_DIRECTORY);
            return false;
        }
        if (!CreateDirectoryA(folder.c_str(), nullptr) || !SyncFolderOf(folder)) return false;
    }
    return true;
}

// Written through: the disk takes each piece while the next one is made, so that the sync at
// the end (72 MB for the world file) has little left to wait for. A file left at the name
// (by a writer killed before) is removed first, and the file is created anew: whatever was
// planted at the name, a link among them, is never written through.
bool WriteWholeFile(const std::string& path, const FileProducer& produce) {
    DeleteFileA(path.c_str());
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Closed however the producer leaves (a world too large for memory throws); what it
    // wrote is left for the next FinishReplacingFiles, which drops it.
    const struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{file};
    // A producer that gives up by itself leaves no system error to report; one whose write
    // failed leaves the write's.
    DWORD writeError = 0;
    const FileChunkSink sink = [file, &writeError](std::string_view bytes) {
        DWORD written = 0;
        if (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size())
            return true;
        writeError = GetLastError();
        return false;
    };
    if (!produce(sink)) {
        SetLastError(writeError);
        return false;
    }
    return FlushFileBuffers(file);
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether the call that failed last found that no file has the name: none is there, or the name
// is too long for the disk, which no file's is.
bool LastErrorSaysNoFile() {
    return LastErrorSaysMissing() || GetLastError() == ERROR_FILENAME_EXCED_RANGE;
}

std::string KeptName(const std::string& path, const std::string& label, int n) {
    return path + "." + label + "-" + std::to_string(n);
}

// The largest n of a kept name: the most digits a journal's kept name may hold.
constexpr int kLargestKeptNumber = 999'999'999;

// Whether `digits` is the n of a kept name: 1 to kLargestKeptNumber in decimal without leading
// zeros.
bool IsKeptNumber(std::string_view digits) {
    return !digits.empty() && digits.size() <= 9 && digits.front() != '0' &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The highest n of the files "<path>.<label>-<n>" (IsKeptNumber); 0 when there is none, and
// -1, with the search's error left, when the folder could not be searched: a search that failed
// has not found that there is none.
int HighestKeptNumber(const std::string& path, const std::string& label) {
    const std::string prefix = path + "." + label + "-";
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return LastErrorSaysMissing() ? 0 : -1;
    // Where the search cut the pattern: the found names are the last component's. The pattern
    // finds more than the copies (a '?' or '*' of the file's name matches any name there, and
    // the second byte of a double-byte character is matched without its case): a name is one
    // only when it starts with the file's, as the file layer takes names.
    const std::string_view start = std::string_view(prefix).substr(NameStart(prefix));
    int highest = 0;
    do {
        const std::string_view name(found.cFileName);
        const std::string_view digits = name.substr(std::min(start.size(), name.size()));
        if (!IsKeptNumber(digits) || !SameName(name.substr(0, start.size()), start)) continue;
        highest = std::max(highest, std::stoi(std::string(digits)));
    } while (highest < kLargestKeptNumber && FindNextFileA(search, &found));
    const bool whole = highest == kLargestKeptNumber || GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return whole ? highest : -1;
}

// The name a file is kept under next: one above the highest kept before, so that the copy
// kept last is the one with the highest number, whatever the player removed in between. The
// name is then looked up as the move to it looks it up: an entry the search could not number
// (its name longer than a search can give) takes it, a link that leads nowhere too, and the
// next number is tried. Empty, with the error left, when the folder could not be searched, when
// a name cannot be looked at or made (too long for the disk: the move would fail once its set is
// committed, and at every finish after), or when no name is free up to kLargestKeptNumber
// (ERROR_CANNOT_MAKE): a name past it is one no journal may hold.
std::string FreeKeptName(const std::string& path, const std::string& label) {
    const int highest = HighestKeptNumber(path, label);
    if (highest < 0) return {};
    for (int n = highest + 1; n <= kLargestKeptNumber; ++n) {
        std::string name = KeptName(path, label, n);
        if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        return LastErrorSaysMissing() ? name : std::string();
    }
    SetLastError(ERROR_CANNOT_MAKE);
    return {};
}

// The size of an open file; false when the system cannot tell it.
bool SizeOf(HANDLE file, std::uint64_t& size) {
    DWORD high = 0;
    SetLastError(0);
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != 0) return false;
    size = std::uint64_t{high} << 32 | low;
    return true;
}

// Hands an open file's bytes to `take` a piece at a time, from where the file stands to its
// end; false when a read failed, or `take` gave up (its error is left). A read that ends
// before the file's size is a read that failed, whatever the system said of it: the bytes
// behind it are unknown, and a file read so is not the file (ERROR_READ_FAULT).
bool ReadPieces(HANDLE file, const FileChunkSink& take) {
    std::uint64_t size = 0;
    if (!SizeOf(file, size)) return false;
    char piece[1 << 16];
    std::uint64_t read = 0;
    for (DWORD got = 0;; read += got) {
        if (!ReadFile(file, piece, sizeof piece, &got, nullptr)) return false;
        if (got == 0) break;
        if (!take(std::string_view(piece, got))) return false;
    }
    if (read >= size) return true;
    SetLastError(ERROR_READ_FAULT);
    return false;
}

// The file's bytes; false when it could not be opened or read whole, or holds more than
// `limit` bytes (then the last error says the file is too large).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit) {
    HANDLE opened = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const std::unique_ptr<void, BOOL (*)(HANDLE)> file(opened, &CloseHandle);
    bytes.clear();
    return ReadPieces(file.get(), [&bytes, limit](std::string_view piece) {
        if (bytes.size() + piece.size() > limit) {
            SetLastError(ERROR_FILE_TOO_LARGE);
            return false;
        }
        bytes.append(piece);
        return true;
    });
}

// What a file of a set is written as beside itself, and what a file replaced alone is: the
// two never share a name, so that a journal can never commit what another writer left.
constexpr const char* kSetSuffix = ".next";
constexpr const char* kAloneSuffix = ".new";
// What a copy of a file was made as, beside the file, by a version that kept copies: a
// copy cut short is dropped with the rest.
constexpr const char* kCopySuffix = ".copy";
// A journal names a few paths; anything longer is not one.
constexpr std::size_t kLongestJournal = 1 << 16;

}  // namespace

std::array<std::string, 3> NamesWrittenBeside(const std::string& path) {
    return {path + kSetSuffix, path + kAloneSuffix, path + kCopySuffix};
}

namespace {

// Runs `cleanUp` after a call that failed, keeping the call's error for the caller.
template <typename CleanUp>
DWORD KeepingError(CleanUp cleanUp) {
    const DWORD error = GetLastError();
    cleanUp();
    SetLastError(error);
    return error;
}

// Writes and syncs `temporary`, the new bytes of `path`; false, with nothing left behind,
// when it could not. A missing folder is made first.
bool WriteBeside(const std::string& path, const std::string& temporary,
                 const FileProducer& produce) {
    if (!MakeFoldersFor(path)) return false;
    if (WriteWholeFile(temporary, produce)) return true;
    KeepingError([&temporary] { DeleteFileA(temporary.c_str()); });
    return false;
}

// Renames `temporary` over `path` and syncs the folder; false when either failed (after a
// failed sync the rename has happened, but may not last). A read-only file is made writable
// first, since only then may it be replaced, and read-only again when it was not replaced.
bool PutInPlace(const std::string& temporary, const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly && !SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        return false;
    if (MoveFileExA(temporary.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    KeepingError([&] {
        if (readOnly && FileExists(temporary)) SetFileAttributesA(path.c_str(), attributes);
    });
    return false;
}

// Moves a file to the name it is kept under, never over another file; true once the move
// lasts. False with the call's error, also for a move whose folder sync failed: it has
// happened, but a loss of the power may drop it and keep a later rename over the path, and the
// file would be nowhere. Nothing may take the path until a sync of the folder works.
bool MovedAside(const std::string& path, const std::string& kept) {
    return MoveFileExA(path.c_str(), kept.c_str(), MOVEFILE_WRITE_THROUGH);
}

// What this module notes of the disk for the program's run. It lives here, and not with a
// caller: every replacement and finish of a set goes through this module, whichever part of the
// game asks, and what it notes is the disk's, which outlives every other state.
struct SaveFileRunState {
    // The journals whose removal may not have lasted: removed, but the sync of their folder
    // failed. Such a journal may come back after a crash and name the files of its set; until a
    // sync of its folder makes the removal last, nothing may be written or removed under those
    // names, or a journal brought back would put an unfinished set's file in place beside the
    // last set's. A sync of the folder by SyncFolderOf clears it.
    std::vector<std::string> journals;
    // The journal and the files of the last finish: whose note TakeKeptByFinishes reads. A
    // finish happens in whichever reader or writer comes first, and the player must learn where
    // the files went from the next screen that can say it, whichever scene that is.
    std::string journal;
    std::vector<std::string> files;
    // The kept names a screen has told in this run: a finish that fails again finds the same
    // kept files, which the note names until the player answers, and each is told once. A set
    // that keeps a file under one of these names anew clears it.
    std::vector<std::string> told;
};
SaveFileRunState gRun;

// Whether the paths `a` and `b` name one file: a kept name is told under whichever spelling of
// its line the save or the finish had (the data directory may be edited between the two).
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::string current = CurrentFolder();
    return FileKey(a, current) == FileKey(b, current);
}

bool Told(const std::string& keptAs) {
    return std::ranges::any_of(
        gRun.told, [&keptAs](const std::string& told) { return SameFile(told, keptAs); });
}

bool RemovalMayNotHaveLasted(const std::string& journal) {
    const std::vector<std::string>& journals = gRun.journals;
    return std::find(journals.begin(), journals.end(), journal) != journals.end();
}

// Makes the removal of a journal last by a sync of its folder; when that fails the removal is
// noted as one that may not have lasted, and false.
bool SyncRemoval(const std::string& journal) {
    if (SyncFolderOf(journal)) return true;
    if (!RemovalMayNotHaveLasted(journal)) gRun.journals.push_back(journal);
    return false;
}

// Makes every journal removal that may not have lasted last; false when one could not be.
bool RemovalsLast() {
    const std::vector<std::string> journals = gRun.journals;  // each sync clears some
    return std::all_of(journals.begin(), journals.end(),
                       [](const std::string& journal) { return SyncFolderOf(journal); });
}

// The folders synced so far by one call, each with whether its sync worked.
using SyncedFolders = std::map<std::string, bool>;

// Syncs `folder` unless it was tried already, and notes how that went; false when its sync failed
// (now, with the sync's error left, or before).
bool SyncedOnce(const std::string& folder, SyncedFolders& synced) {
    const auto [tried, first] = synced.try_emplace(folder, false);
    if (first) tried->second = SyncFolder(folder);
    return tried->second;
}

// Syncs, once each, the folder that holds each file, every folder on its way and the folder that
// holds the first of those: a folder made lasts only once the folder holding it is synced, and
// what is written in a folder whose making may not have lasted (its sync failed, in this run or
// an earlier one) goes with it at a loss of the power. The file whose folders could not all be
// synced, or null when every one was.
const std::string* SyncFoldersOf(std::span<const std::string> paths) {
    SyncedFolders synced;
    for (const std::string& path : paths) {
        std::vector<std::string> folders = FoldersOnTheWay(path);
        folders.insert(folders.begin(), FolderOf(folders.empty() ? path : folders.front()));
        for (const std::string& folder : folders)
            if (!SyncedOnce(folder, synced)) return &path;
    }
    return nullptr;
}

enum class NamesRead { kMissing, kRead, kUnreadable };

// Reads a file of names, the journal or the note: whole, or there (or maybe there) but not read.
NamesRead ReadNames(const std::string& path, std::string& names) {
    if (ReadWholeFile(path, names, kLongestJournal)) return NamesRead::kRead;
    return LastErrorSaysMissing() ? NamesRead::kMissing : NamesRead::kUnreadable;
}

// What a committed set does to one of its files: the file, when it is to be kept, moved to
// `keptAs`, then `temporary` renamed over it.
struct Move {
    std::string temporary;
    std::string path;
    std::string keptAs;  // empty when the file is not kept
    std::string label;   // what it is kept as: the label of `keptAs`
};

// The journal that commits the moves: for each file the name it is kept under, when it is,
// on the line before its "<path>.next".
std::string JournalText(const std::vector<Move>& moves) {
    std::string names;
    for (const Move& move : moves) {
        if (!move.keptAs.empty()) names += move.keptAs + "\n";
        names += move.temporary + "\n";
    }
    return names;
}

// A file a journal may name, as the journal's lines are compared: by FileKey, so that a journal
// written under one spelling of the file's name is read under any other (the data directory
// may be edited between a save cut short and its finish).
struct JournalFile {
    const std::string* path;
    std::string key;     // the file itself, as a journal written before named it
    std::string setKey;  // its "<path>.next"
    // The start of the keys of its kept names, one for each of kKeepAsideLabels.
    std::array<std::string, std::size(kKeepAsideLabels)> keptKeys;
};

JournalFile JournalFileOf(const std::string& path, const std::string& current) {
    JournalFile file{&path, FileKey(path, current), FileKey(path + kSetSuffix, current), {}};
    for (std::size_t k = 0; k < file.keptKeys.size(); ++k)
        file.keptKeys[k] = FileKey(path + "." + kKeepAsideLabels[k] + "-", current);
    return file;
}

// The name the file keeps as `key`, a journal line's, "<path>.<label>-<n>" with a label of
// kKeepAsideLabels and n an IsKeptNumber, and that label; an empty name when it is no such name.
KeptFile KeptNameOf(const JournalFile& file, std::string_view key) {
    for (std::size_t k = 0; k < file.keptKeys.size(); ++k) {
        const std::string& start = file.keptKeys[k];
        if (key.starts_with(start) && IsKeptNumber(key.substr(start.size())))
            return {*file.path,
                    KeptName(*file.path, kKeepAsideLabels[k],
                             std::stoi(std::string(key.substr(start.size())))),
                    kKeepAsideLabels[k]};
    }
    return {};
}

// The moves a journal names, each of a file of `allowed`: "<path>.next" lines, each after the
// name the file is kept under when it is, or the bare paths of journals written before, whose
// files lay beside them as "<path>.new". False for a journal that is empty, cut short or names
// anything else, and for one with a line that could be read two ways (a file of `allowed` that
// is another's "<path>.next" or kept name): which moves it commits is not known. Each line is
// compared by its key, and each move made from the file's path as `allowed` gives it.
bool ParseJournal(const std::string& names, std::span<const std::string> allowed,
                  std::vector<Move>& moves) {
    if (names.empty() || names.back() != '\n') return false;
    const std::string current = CurrentFolder();
    std::vector<JournalFile> files;
    for (const std::string& path : allowed)
        files.push_back(JournalFileOf(path, current));
    // The kept name of the line before, which the file's "<path>.next" must follow.
    const std::string* keptFile = nullptr;
    KeptFile kept;
    std::size_t from = 0;
    for (std::size_t end; (end = names.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string key = FileKey(std::string_view(names).substr(from, end - from), current);
        const std::string* setOf = nullptr;
        const std::string* bareOf = nullptr;
        const std::string* keptOf = nullptr;
        KeptFile lineKept;
        for (const JournalFile& file : files) {
            if (key == file.setKey) setOf = file.path;
            if (key == file.key) bareOf = file.path;
            if (KeptFile named = KeptNameOf(file, key); !named.keptAs.empty()) {
                keptOf = file.path;
                lineKept = std::move(named);
            }
        }
        if ((setOf != nullptr) + (bareOf != nullptr) + (keptOf != nullptr) > 1) return false;
        if (setOf && (kept.keptAs.empty() || setOf == keptFile)) {
            moves.push_back(
                {*setOf + kSetSuffix, *setOf, std::move(kept.keptAs), std::move(kept.label)});
            kept = {};
        } else if (kept.keptAs.empty() && bareOf) {
            moves.push_back({*bareOf + kAloneSuffix, *bareOf, {}, {}});
        } else if (kept.keptAs.empty() && keptOf) {
            keptFile = keptOf;
            kept = std::move(lineKept);
        } else {
            return false;
        }
    }
    return kept.keptAs.empty();
}

// Whether `files` holds the kept name `keptAs`.
bool Names(const std::vector<KeptFile>& files, const std::string& keptAs) {
    return std::ranges::any_of(
        files, [&keptAs](const KeptFile& file) { return SameFile(file.keptAs, keptAs); });
}

// The kept names of the note's text, each a whole line that is a kept name of a file of
// `allowed` (compared by key, as a journal's lines are), once, in the note's order; any other
// line, and a last one cut short, is dropped.
std::vector<KeptFile> ParseNote(const std::string& text, std::span<const std::string> allowed) {
    const std::string current = CurrentFolder();
    std::vector<JournalFile> files;
    for (const std::string& path : allowed)
        files.push_back(JournalFileOf(path, current));
    std::vector<KeptFile> entries;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string key = FileKey(std::string_view(text).substr(from, end - from), current);
        for (const JournalFile& file : files) {
            KeptFile named = KeptNameOf(file, key);
            if (named.keptAs.empty() || Names(entries, named.keptAs)) continue;
            entries.push_back(std::move(named));
            break;
        }
    }
    return entries;
}

// What the note `note` names (see KeptNoteOf); nothing when it is missing or cannot be read.
NamesRead ReadNote(const std::string& note, std::span<const std::string> allowed,
                   std::vector<KeptFile>& entries) {
    std::string text;
    const NamesRead read = ReadNames(note, text);
    entries = read == NamesRead::kRead ? ParseNote(text, allowed) : std::vector<KeptFile>{};
    return read;
}

// Makes the note name `entries`, or removes it when they are none. A note there that could not
// be read (`unread`; a folder in its place among them) is set aside first, so that it never
// stops a save and its bytes stay for whoever looks; one that cannot be set aside is never
// written over. False when it could not be written.
bool WriteNote(const std::string& note, const std::vector<KeptFile>& entries, bool unread) {
    if (unread && KeepFileAside(note, kUnreadableLabel).empty()) return false;
    if (entries.empty()) {
        if (!DeleteFileA(note.c_str())) return LastErrorSaysMissing();
        SyncFolderOf(note);
        return true;
    }
    std::string text;
    for (const KeptFile& entry : entries)
        text += entry.keptAs + "\n";
    return ReplaceFileAtomically(note, text);
}

// Makes the note beside `journal`, which commits `kept`, name each of them before a file moves
// to its kept name. A name of the note whose file is gone goes: the journal's are `kept` or
// moved already, and any other was told and removed by the player. A name kept anew is news,
// whatever a screen told under it before. False when the note could not be written.
bool NoteKeptNames(const std::string& journal, const std::vector<KeptFile>& kept,
                   std::span<const std::string> allowed) {
    const std::string note = KeptNoteOf(journal);
    std::vector<KeptFile> entries;
    const NamesRead read = ReadNote(note, allowed, entries);
    bool changed = read == NamesRead::kUnreadable;
    changed |= std::erase_if(entries, [&kept](const KeptFile& entry) {
                   return !Names(kept, entry.keptAs) && !FileMayBeThere(entry.keptAs);
               }) > 0;
    for (const KeptFile& file : kept) {
        if (Names(entries, file.keptAs)) continue;
        entries.push_back(file);
        changed = true;
    }
    if (changed && !WriteNote(note, entries, read == NamesRead::kUnreadable)) return false;
    std::erase_if(gRun.told, [&kept](const std::string& told) { return Names(kept, told); });
    return true;
}

// Keeps a file of a committed set aside for good: moves it, while it is at its path, to its
// kept name. One already there was moved before by a call whose folder sync may have failed:
// the folder is synced, so that the move lasts before anything takes the path.
bool KeptAside(const Move& move) {
    if (FileMayBeThere(move.path)) return MovedAside(move.path, move.keptAs);
    return !FileMayBeThere(move.keptAs) || SyncFolderOf(move.keptAs);
}

// Carries out one file's moves in a committed set: the file to keep to its kept name, then
// the new file over it. A file at neither name was not there to keep.
bool KeepAndPutInPlace(const Move& move) {
    if (!move.keptAs.empty() && !KeptAside(move)) return false;
    return PutInPlace(move.temporary, move.path);
}

// Carries out one file's moves of a journal. A file whose new one is no longer beside it was put
// in place before, and kept before that, by a call whose sync of the folder may have failed or a
// run killed before its sync: the folders its moves land in are synced, each once of `synced`
// (a file in a folder whose sync failed stays apart), so that no loss of the power after the
// journal goes drops a move of the set.
bool PutInPlaceIfThere(const Move& move, SyncedFolders& synced) {
    if (GetFileAttributesA(move.temporary.c_str()) != INVALID_FILE_ATTRIBUTES)
        return KeepAndPutInPlace(move);
    if (!LastErrorSaysMissing()) return false;
    return SyncedOnce(FolderOf(move.path), synced) &&
           (move.keptAs.empty() || SyncedOnce(FolderOf(move.keptAs), synced));
}

// Looks at each file of a set before anything is written, and makes its moves: a folder in a
// file's place refuses the set (the rename over it would fail once the set is committed, and
// at every finish after), and so does a file that cannot be looked at, which may be one; a
// file to keep that is there is given the name it is kept under, free as the move looks it up,
// and refuses the set when no name is left that a journal can hold or the move can make.
SaveResult PlanMoves(std::span<const ReplacementFile> files, std::vector<Move>& moves,
                     std::vector<KeptFile>& kept) {
    for (const ReplacementFile& file : files) {
        const std::string& label = file.keepAsideLabel;
        const bool knownLabel =
            label.empty() || std::find(std::begin(kKeepAsideLabels), std::end(kKeepAsideLabels),
                                       label) != std::end(kKeepAsideLabels);
        if (file.path.empty() || !knownLabel)
            return {ReplaceStep::kNotWritten, file.path, ERROR_INVALID_PARAMETER};
        Move& move = moves.emplace_back(Move{file.path + kSetSuffix, file.path, {}, label});
        const DWORD attributes = GetFileAttributesA(file.path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (LastErrorSaysMissing()) continue;
            return {label.empty() ? ReplaceStep::kNotWritten : ReplaceStep::kNotKeptAside,
                    file.path, GetLastError()};
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return {ReplaceStep::kNotWritten, file.path, ERROR_DIRECTORY_NOT_SUPPORTED};
        if (label.empty()) continue;
        move.keptAs = FreeKeptName(file.path, label);
        if (move.keptAs.empty()) return {ReplaceStep::kNotKeptAside, file.path, GetLastError()};
        kept.push_back({file.path, move.keptAs, label});
    }
    return {};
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

bool ReplaceFileAtomicallyStreamed(const std::string& path, const FileProducer& produce,
                                   const std::function<void()>& beforeRename) {
    const std::string temporary = path + kAloneSuffix;
    if (!WriteBeside(path, temporary, produce)) return false;
    if (beforeRename) beforeRename();
    if (PutInPlace(temporary, path)) return true;
    KeepingError([&temporary] { DeleteFileA(temporary.c_str()); });
    return false;
}

SaveResult EarlierSetRefusal(const FinishOutcome& outcome) {
    if (outcome.whole) return {};
    const ReplaceStep step = outcome.journalUnread   ? ReplaceStep::kJournalUnread
                             : outcome.endNotLasting ? ReplaceStep::kEndNotLasting
                                                     : ReplaceStep::kEarlierUnfinished;
    return {step, outcome.apart.front(), outcome.error};
}

SaveResult ReplaceFilesTogether(const std::string& journal, std::span<const ReplacementFile> files,
                                std::span<const std::string> allowed) {
    if (const SaveResult refusal = EarlierSetRefusal(FinishReplacingFiles(journal, allowed)))
        return refusal;
    std::vector<Move> moves;
    std::vector<KeptFile> kept;
    if (const SaveResult refusal = PlanMoves(files, moves, kept)) return refusal;
    // Each failure before the commit drops what was written beside the files (keeping the
    // failed call's error for the result); nothing else was moved.
    const auto failed = [&moves](ReplaceStep step, const std::string& file) {
        const DWORD error = KeepingError([&moves] {
            for (const Move& move : moves)
                DeleteFileA(move.temporary.c_str());
        });
        return SaveResult{step, file, error};
    };
    // What must last before the commit: the files written beside theirs, and the journal.
    std::vector<std::string> lasting;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (!WriteBeside(files[k].path, moves[k].temporary, files[k].produce))
            return failed(ReplaceStep::kNotWritten, files[k].path);
        lasting.push_back(moves[k].temporary);
    }
    // The journal must never name a file whose name may not last: a crash would leave it
    // without the file, and the old one in its place. Nor may it lie in a folder whose making may
    // not last (its sync failed before, in this run or an earlier one): a crash would take it
    // with the folder once the set's first moves are made.
    if (!MakeFoldersFor(journal)) return failed(ReplaceStep::kJournalNotWritten, journal);
    lasting.push_back(journal);
    if (const std::string* notSynced = SyncFoldersOf(lasting)) {
        const auto k = static_cast<std::size_t>(notSynced - lasting.data());
        return k < files.size() ? failed(ReplaceStep::kNotWritten, files[k].path)
                                : failed(ReplaceStep::kJournalNotWritten, journal);
    }
    if (!ReplaceFileAtomically(journal, JournalText(moves))) {
        const DWORD error = GetLastError();
        // The journal may be in place even so (a rename whose folder sync failed). While it
        // may be, the set is committed: every file it names stays for the next finish, which
        // completes the set, whatever of the journal a crash leaves.
        if (FileMayBeThere(journal)) {
            if (!DeleteFileA(journal.c_str()) && !LastErrorSaysNoFile())
                return {ReplaceStep::kUnfinished, journal, error, kept};
            // Gone, but a removal that may not last could bring it back: the files it names
            // stay whole beside theirs, so that it finds the whole set or, after a finish
            // without it, none.
            if (!SyncRemoval(journal)) return {ReplaceStep::kJournalNotWritten, journal, error};
        }
        SetLastError(error);
        return failed(ReplaceStep::kJournalNotWritten, journal);
    }
    // Committed: from here on a failure leaves the journal and the rest of the set for the
    // next FinishReplacingFiles, which completes it. The kept names are noted before a file
    // moves to one: whatever stops the set, a file it keeps is never aside unnamed.
    if (!kept.empty() && !NoteKeptNames(journal, kept, allowed))
        return {ReplaceStep::kUnfinished, KeptNoteOf(journal), GetLastError(), kept};
    for (const Move& move : moves)
        if (!KeepAndPutInPlace(move))
            return {ReplaceStep::kUnfinished, move.path, GetLastError(), kept};
    // Every file is the new one: a journal whose removal may not last names files that are
    // no longer beside theirs, which a finish takes for renamed before (and nothing is written
    // under their names before the removal lasts).
    if (!DeleteFileA(journal.c_str()))
        return {ReplaceStep::kUnfinished, journal, GetLastError(), kept};
    SyncRemoval(journal);
    return {ReplaceStep::kReplaced, {}, 0, kept};
}

FinishOutcome FinishReplacingFiles(const std::string& journal,
                                   std::span<const std::string> allowed) {
    gRun.journal = journal;
    gRun.files.assign(allowed.begin(), allowed.end());
    // A journal removed before whose removal may not have lasted could come back naming the
    // files this finish and the replacement after it would remove or write.
    if (RemovalMayNotHaveLasted(journal) && !SyncFolderOf(journal))
        return {false, {journal}, GetLastError(), false, true};
    std::string names;
    const NamesRead read = ReadNames(journal, names);
    if (read == NamesRead::kMissing) {
        // Nothing was committed: what a writer cut short left beside the files goes (the
        // names of the single-file writer too, which older saves used for the set, and a copy
        // an older version was making).
        DeleteFileA((journal + kAloneSuffix).c_str());
        for (const std::string& path : allowed)
            for (const char* suffix : {kSetSuffix, kAloneSuffix, kCopySuffix})
                DeleteFileA((path + suffix).c_str());
        return {};
    }
    std::vector<Move> moves;
    if (read == NamesRead::kUnreadable) return {false, {journal}, GetLastError(), true};
    if (!ParseJournal(names, allowed, moves)) return {false, {journal}, 0};
    // The files it is still to keep are named in the note before they move: a writer cut short
    // before its note, or an older one, left them unnamed.
    std::vector<KeptFile> toKeep;
    for (const Move& move : moves)
        if (!move.keptAs.empty() && FileExists(move.temporary) && FileMayBeThere(move.path))
            toKeep.push_back({move.path, move.keptAs, move.label});
    if (!toKeep.empty() && !NoteKeptNames(journal, toKeep, allowed))
        return {false, {KeptNoteOf(journal)}, GetLastError()};
    FinishOutcome outcome;
    const auto apart = [&outcome](const std::string& path) {
        if (outcome.apart.empty()) outcome.error = GetLastError();
        outcome.apart.push_back(path);
    };
    SyncedFolders synced;  // the folders of moves made before
    for (const Move& move : moves) {
        if (!PutInPlaceIfThere(move, synced)) apart(move.path);
        // A file the set keeps is at its kept name once its move is made, by this finish or by
        // the writer that was cut short after it, which told no one.
        if (!move.keptAs.empty() && FileExists(move.keptAs))
            outcome.kept.push_back({move.path, move.keptAs, move.label});
    }
    // Once every file is in place, each move made to last, the set is whole: a removal whose
    // folder sync failed may bring the journal back, but what it names is no longer beside the
    // files.
    if (outcome.apart.empty() && !DeleteFileA(journal.c_str())) apart(journal);
    if (outcome.apart.empty()) SyncRemoval(journal);
    outcome.whole = outcome.apart.empty();
    return outcome;
}

bool SyncFolder(const std::string& folder) {
    HANDLE handle = CreateFileA(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool synced = FlushFileBuffers(handle);
    CloseHandle(handle);
    if (synced)
        std::erase_if(gRun.journals, [&folder](const std::string& journal) {
            return FolderOf(journal) == folder;
        });
    return synced;
}

bool SyncFolderOf(const std::string& path) {
    return SyncFolder(FolderOf(path));
}

void ResetSaveFileRunState() {
    gRun = {};
}

std::string KeptNoteOf(const std::string& journal) {
    const std::size_t name = NameStart(journal);
    const std::size_t dot = journal.rfind('.');
    return journal.substr(0, dot != std::string::npos && dot > name ? dot : journal.size()) +
           ".untold";
}

std::vector<KeptFile> TakeKeptByFinishes() {
    std::vector<KeptFile> entries;
    if (gRun.journal.empty() ||
        ReadNote(KeptNoteOf(gRun.journal), gRun.files, entries) != NamesRead::kRead)
        return {};
    std::erase_if(entries, [](const KeptFile& entry) {
        return Told(entry.keptAs) || !FileMayBeThere(entry.keptAs);
    });
    NoteKeptFilesTold(entries);
    return entries;
}

void NoteKeptFilesTold(const std::vector<KeptFile>& kept) {
    for (const KeptFile& file : kept)
        if (!Told(file.keptAs)) gRun.told.push_back(file.keptAs);
}

void ForgetToldKeptFiles(const std::vector<KeptFile>& told) {
    if (told.empty() || gRun.journal.empty()) return;
    const std::string note = KeptNoteOf(gRun.journal);
    std::vector<KeptFile> entries;
    if (ReadNote(note, gRun.files, entries) != NamesRead::kRead) return;
    // A journal there may still move a file to a name its note holds.
    const bool settled = !FileMayBeThere(gRun.journal);
    const bool changed =
        std::erase_if(entries, [&](const KeptFile& entry) {
            return Names(told, entry.keptAs) || (settled && !FileMayBeThere(entry.keptAs));
        }) > 0;
    if (changed) WriteNote(note, entries, false);
}

std::string LastKeptName(const std::string& path, std::span<const char* const> labels) {
    for (const char* label : labels)
        if (const int n = HighestKeptNumber(path, label); n > 0) return KeptName(path, label, n);
    return {};
}

bool KeptCopyMayBeThere(const std::string& path, std::span<const char* const> labels) {
    return std::ranges::any_of(
        labels, [&path](const char* label) { return HighestKeptNumber(path, label) != 0; });
}

bool FileMayBeThere(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES || !LastErrorSaysNoFile();
}

bool FileInPlaceOfFolder(const std::string& path) {
    for (const std::string& folder : FoldersOnTheWay(path)) {
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        SetLastError(ERROR_DIRECTORY);
        return true;
    }
    return false;
}

bool LastErrorSaysMissing() {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string KeepFileAside(const std::string& path, const std::string& label) {
    // A journal brought back would find its set's names moved.
    if (path.empty() || !FileExists(path) || !RemovalsLast()) return {};
    const std::string kept = FreeKeptName(path, label);
    if (kept.empty()) return {};
    if (MovedAside(path, kept)) return kept;
    // A move whose folder sync failed may not last: the file goes back to its path, where the
    // next save keeps it with its set. Either name holds it whole until a sync; the save's own
    // sync of the folder, before its commit, comes before anything takes the path.
    if (FileExists(path) || !FileExists(kept)) return {};
    return MoveFileExA(kept.c_str(), path.c_str(), 0) ? std::string() : kept;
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
