// Writing the game's own files: whole files replaced in one step, and the fixed-width
// number lines of the save, world and player files.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32_types.h"

// Replaces the file at `path` (a Windows path, as the data directory names it) with
// `bytes`: writes a temporary file beside it, syncs it, then renames it over the old one,
// so that the file is either the old one or the new one whatever happens in between. A
// missing folder is made first; a read-only file is made writable just before it is replaced
// (and read-only again when it is not). False on failure, with the previous file left as it
// was. `beforeRename` runs just before the rename (tests use
// it to stop the writer there).
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes,
                           const std::function<void()>& beforeRename = {});

// Takes the next piece of a file being written; false when the write failed.
using FileChunkSink = std::function<bool(std::string_view)>;
// Hands a file's bytes to the sink piece by piece; false to give up.
using FileProducer = std::function<bool(const FileChunkSink&)>;
// ReplaceFileAtomically for files too large to hold twice: `produce` hands the file's
// bytes to the sink piece by piece and returns false to give up (the previous file stays).
bool ReplaceFileAtomicallyStreamed(const std::string& path, const FileProducer& produce,
                                   const std::function<void()>& beforeRename = {});

// The labels a file is kept aside under ("<path>.<label>-<n>"): a damaged one, one that could
// not be read, and a lost game's, which a new game replaces. A journal names no other.
inline constexpr const char* kDamagedLabel = "damaged";
inline constexpr const char* kUnreadableLabel = "unreadable";
inline constexpr const char* kLostGameLabel = "old";
inline constexpr const char* kKeepAsideLabels[] = {kDamagedLabel, kUnreadableLabel, kLostGameLabel};

// A file of a set that is replaced together, and how its bytes are made. A file that must
// not be replaced before it is kept (one that was damaged or could not be read, or a lost
// game's) names the label it is kept under, one of kKeepAsideLabels; empty for none.
struct ReplacementFile {
    std::string path;
    FileProducer produce;
    std::string keepAsideLabel;
};

// What a line of the data directory gives the save (see table_reader.h).
enum class DirectoryLineFault : int;

// The names a writer takes beside the file at `path` before the file is in place: what it is
// written as in a set and alone, and what a copy of it is made as. The folder's other files
// must not have them.
std::array<std::string, 3> NamesWrittenBeside(const std::string& path);

// How far a replacement of a set got.
enum class ReplaceStep {
    kReplaced,           // every file is the new one
    kDirectoryNotRead,   // the data directory, which names the files, could not be read:
                         // nothing was done
    kNoFileNamed,        // a line of the data directory that names a file of the save names
                         // none, or one the save may not take (SaveResult::line): nothing
                         // was done
    kEarlierUnfinished,  // a set cut short before could not be completed: nothing was done
    kEndNotLasting,      // the last set is whole, but the removal of its journal could not be
                         // made to last (the sync of its folder failed): nothing was done
    kJournalUnread,      // the journal, which tells whether a set was cut short, is there (or
                         // may be) but could not be read: nothing was done
    kNotRead,            // a file the save takes from could not be read: nothing was done
    kNotWritten,         // a file could not be written, or a folder (or what could not be
                         // looked at) is in its place: every file is the old one
    kNotKeptAside,       // a file to keep could not be looked at, its folder could not be
                         // searched for the names it was kept under before, the name it would
                         // be kept under cannot be looked at or made (too long for the disk), or
                         // every name it may be kept under is taken (ERROR_CANNOT_MAKE), so it
                         // could not be kept aside: every file is the old one, where it was
    kJournalNotWritten,  // the journal could not be written: every file is the old one, where
                         // it was
    kUnfinished,         // the set is committed, but a file could not be kept aside or put in
                         // place, or the journal, which may be in place, could not be removed:
                         // the journal and what it names stay, so that the next
                         // FinishReplacingFiles completes the set, the keeping with it
};
// A file that is moved beside itself, under a name no later copy takes, before it is
// replaced.
struct KeptFile {
    std::string path;
    std::string keptAs;
    std::string label;  // why: the label it is kept under
};

struct SaveResult {
    SaveResult() = default;
    SaveResult(ReplaceStep step, std::string file, DWORD error = 0, std::vector<KeptFile> kept = {})
        : step(step), file(std::move(file)), error(error), kept(std::move(kept)) {}

    ReplaceStep step = ReplaceStep::kReplaced;
    // The file the step failed on (the journal's own path when it was the journal); empty,
    // with kNotWritten, when there was nothing to write (no world in memory).
    std::string file;
    // The system's error of the call that failed; 0 when none was made.
    DWORD error = 0;
    // The files a committed replacement keeps aside: moved, or (kUnfinished) moved by the
    // finish with the rest of the set. Empty when it failed before its commit, which moves
    // nothing.
    std::vector<KeptFile> kept;
    // kNoFileNamed: the data directory's line (counted from 0) that names no file of the save,
    // why, and the line whose file it meets (-1: none), with the text each has as the
    // directory was read (empty for a line that names no file).
    int line = 0;
    // The data directory's line (counted from 0) of the save file `file` is, or is written or
    // kept beside (its journal and note are the world file's); -1 when none, or not known
    // (ReplaceSaveFiles gives it): a name too long to make is mended there.
    int fileLine = -1;
    DirectoryLineFault lineFault{};
    int otherLine = -1;
    std::string lineText;
    std::string otherLineText;

    bool Failed() const { return step != ReplaceStep::kReplaced; }
    // True on failure, as every writer of the game's files answers.
    explicit operator bool() const { return Failed(); }
    // Whether the set was committed, and with it the keeping of the files to keep: they are
    // moved aside, or (kUnfinished) will be by the finish that comes before any other write.
    bool KeptAside() const {
        return step == ReplaceStep::kReplaced || step == ReplaceStep::kUnfinished;
    }
};

// Replaces every file of the set, or none. An earlier set cut short is completed first
// (FinishReplacingFiles), and nothing is done while it cannot be; then each file is looked at
// (a folder in a file's place, or a file that cannot be looked at, refuses the set) and each
// file to keep that is there given the name it is kept under; then each file is written
// beside itself as "<path>.next" (a stale one is removed and the file created anew, so that
// nothing planted there is written through); only when all are there and synced is the set,
// the kept names with it, named in the journal file `journal`, which commits it; then the kept
// names are written in the note beside the journal (KeptNoteOf; one that cannot be written
// leaves the set kUnfinished, naming the note), and each
// file to keep is moved to its kept name and each new one renamed over its file, and the
// journal removed. Nothing is moved before the commit. A program killed at any step leaves
// the old set or, once the journal is there, a set that the next FinishReplacingFiles
// completes. `allowed` are the files a journal there may name.
SaveResult ReplaceFilesTogether(const std::string& journal, std::span<const ReplacementFile> files,
                                std::span<const std::string> allowed);

// What FinishReplacingFiles found.
struct FinishOutcome {
    // Every file is one of a whole set, and no journal is left.
    bool whole = true;
    // The files that could not be brought together (the journal's own path when it could
    // not be read or removed).
    std::vector<std::string> apart;
    // The system's error of the first call that failed; 0 when none did (a journal that
    // names what it may not).
    DWORD error = 0;
    // The journal is there, or may be, but could not be read: whether a set was cut short
    // is not known.
    bool journalUnread = false;
    // Every file is one of the last set, whole, but the journal's removal may not last (the
    // sync of its folder failed again): the files may be read, and nothing may be written or
    // removed under the journal's names until the sync holds.
    bool endNotLasting = false;
    // The files the set keeps that are at their kept names (label: the one the journal's kept
    // name holds), moved by this finish or by the writer cut short after the move.
    std::vector<KeptFile> kept;
};
// What a replacement that found `outcome` before it returns: nothing was done while an
// earlier set is not whole (kEarlierUnfinished, kJournalUnread, or kEndNotLasting); not
// Failed() when whole.
SaveResult EarlierSetRefusal(const FinishOutcome& outcome);

// Completes a replacement cut short after its journal was written (each file it names whose
// "<path>.next" is still there is renamed over it, once the file, when the journal names the
// name it is kept under and it is still at its path, is moved there, or, when it is there
// already, that move is made to last by a sync of the folder; only files of `allowed`),
// or, without a journal, drops what a replacement cut short before it wrote beside `allowed`.
// Every move of the set lasts before the journal goes: the folders that a file renamed before
// (its "<path>.next" gone) and its kept name are in are synced, each once, whoever moved it; a
// sync that fails leaves the journal (not whole, naming each such file of that folder, with the
// sync's error).
// A journal that cannot be read, or names anything else, is left as it is with every file
// beside it; so is one whose files cannot all be moved, and one whose kept names still to be
// taken cannot be written in its note (not whole, naming the note). A journal removed before whose
// removal may not have lasted (the sync of its folder failed) could come back: that removal is made
// to last first by a sync of the folder, and while that fails nothing is done (not whole, naming
// the journal and the sync's error, endNotLasting). Afterwards, when whole, every file is the old
// or the new one of a whole set.
FinishOutcome FinishReplacingFiles(const std::string& journal,
                                   std::span<const std::string> allowed);

// Makes the removal or creation of names in `folder` last (a journal's removal that may not have
// lasted too); false when the folder could not be synced.
bool SyncFolder(const std::string& folder);
// The same for the folder that holds `path`.
bool SyncFolderOf(const std::string& path);

// Forgets what this run of the program noted of the disk (the journals whose removal may not
// have lasted, the set whose note it reads, and the kept files told), as a new run starts: for
// tests that kill the program or cut the power without a process of their own. The note on the
// disk stays, and the new run tells what it names.
void ResetSaveFileRunState();

// The note beside the journal `journal` that names the kept files no screen has told yet: the
// journal's name with its last extension replaced by ".untold" ("Save/world.txt.saving" gives
// "Save/world.txt.untold"), as long as the journal's, so that a set whose journal the disk can
// name can name its note too. Each line is the kept name of a file of the set, "\n" after it,
// as a journal names it. A set that keeps files writes it (atomically, its folder synced) once
// it is committed and before any file moves, naming each kept name it takes; a finish adds the
// kept names of its moves still to be made that it lacks, before it makes them. So, whatever
// stops the program, a file kept aside is named either by the journal, whose finish moves it, or
// by the note until a screen has told it: a line stays until the player has answered the message
// that told it (ForgetToldKeptFiles), or until its file is gone and no set still to be finished
// may move a file there. Read whole against its size (as the journal is); a line that
// is no kept name of the set's files is dropped (a damaged note tells what it names whole), and
// a note there that cannot be read tells nothing and is set aside as
// "<note>.unreadable-<n>" when the next note is written in its place, so that it never stops a
// save. The save's lines may not name it, its kept names, or what is written beside it.
std::string KeptNoteOf(const std::string& journal);

// The kept files a screen must tell: those the note beside the journal of this run's last
// finish (FinishReplacingFiles, which every read and write of the set starts with) names, each at
// its kept name (one still to be moved there by a set cut short waits), minus those a screen
// has told in this run; label and path as the set's files name them. Each is given once in a
// run, however many finishes find it again, until a set keeps a file under that name anew. The
// screen tells them at once and records them in its message (SaveNotice::told), and they stay
// in the note until the player answers it: a run that ends before tells them again. Nothing
// before the run's first finish.
std::vector<KeptFile> TakeKeptByFinishes();

// Notes that a screen tells `kept` in a message of its own (a settings' save that kept a file):
// TakeKeptByFinishes does not give them in this run.
void NoteKeptFilesTold(const std::vector<KeptFile>& kept);

// Drops `told` from the note once the player has answered the message that told them, so that
// no later run tells them again; lines whose files are gone go too while no journal is there, and
// a note left with none is removed. A note that cannot be read or written is left as it is.
void ForgetToldKeptFiles(const std::vector<KeptFile>& told);

// The kept copy "<path>.<label>-<n>" with the highest n, for each label in turn; empty when
// there is none, or none was found: a label whose folder search failed names no copy.
std::string LastKeptName(const std::string& path, std::span<const char* const> labels);

// Whether a copy "<path>.<label>-<n>" of any of the labels is there, or may be: a folder search
// that failed is never taken for one that found none.
bool KeptCopyMayBeThere(const std::string& path, std::span<const char* const> labels);

// Whether opening a file failed because there is no such file (or folder), going by the
// last error: anything else is a file that is there but could not be read.
bool LastErrorSaysMissing();

// Whether a file stands in the place of a folder on the way to `path` (the last error is then
// ERROR_DIRECTORY): nothing can be at `path`, and it is not missing either.
bool FileInPlaceOfFolder(const std::string& path);

// Whether a file is at `path`, or may be: one that cannot be looked at is never taken for
// gone, but a name too long for the disk is no file's.
bool FileMayBeThere(const std::string& path);

// Moves the file at `path` beside itself as "<path>.<label>-<n>", n one above the highest of
// the copies kept before (1 for the first), so that no later copy replaces it and the last
// one kept has the highest number. The copy's path, or empty when there is no such file, the
// folder could not be searched for the copies, every name is taken, the next cannot be looked
// at or made, or it could not be moved. A
// move whose folder sync failed is moved back, since it may not last; only when that fails too is
// the copy's path given, where the file is. Nothing is moved while a journal's removal may not have
// lasted and its folder cannot be synced.
std::string KeepFileAside(const std::string& path, const std::string& label);

// "i," and the values, each as exactly `digits` decimal digits (leading zeros kept,
// higher digits dropped), joined by ",", and CR LF. A negative value has no such form and
// is written as zeros.
std::string NumberLine(std::span<const int> values, int digits);
// The same line added to the end of `text`.
void AppendNumberLine(std::string& text, std::span<const int> values, int digits);
