// The message a scene shows over everything when the save files fail the player: a save
// that could not be written, or saved files that the start of a visit could not read.
// The game's log is off in play, so this is where the player learns of it. The message
// names the files and where a damaged one is kept, and waits for one of two answers; what
// an answer does is the scene's (it leaves, goes on, or starts anew).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/framework/save_file.h"

class InputManager;

// The answers a message offers: decide (○) and cancel (×).
enum class NoticeChoice {
    kNone,            // no message is open
    kBack,            // ○ back to the game (a door or the ending's item keeps the player, or
                      // a new game has kept the last game's files)
    kBackOrQuit,      // ○ back to the game, × end the program without saving (Escape)
    kBackOrTitle,     // ○ back to the game, × to the title without saving
    kGoOnOrTitle,     // ○ go on without what could not be read, × back to the title
    kNewGameOrTitle,  // ○ start a new game, × back to the title (the world cannot be read)
    kOptionsOrTitle,  // ○ back to the options, × to the title without saving the settings
    kSaveOrTitle,     // ○ save the settings, × to the title without saving them
    kTitle,       // ○ back to the title (a start that cannot go on; over the title, back to it)
    kOptions,     // ○ back to the options (where files were kept, told over them)
    kEndProgram,  // any key ends the program (a run that cannot start)
};

enum class NoticeAnswer { kNone, kDecide, kCancel };

struct SaveNotice {
    NoticeChoice choice = NoticeChoice::kNone;
    // The text, top to bottom; the last line names the answers.
    std::vector<std::string> lines;
    // A visit's start waiting for the answer goes on in this return mode.
    int returnMode = 0;
    // Escape opened the message and has not been let go since: it does not save again.
    bool escapeHeld = false;
    // The kept files the message tells where they went: once the player answers it, the note
    // that names them until then forgets them (ForgetToldKeptFiles).
    std::vector<KeptFile> told;

    bool Open() const { return choice != NoticeChoice::kNone; }
    // The start of a visit waits: nothing of the saved game is in memory whole yet.
    bool AboutLoading() const {
        return choice == NoticeChoice::kGoOnOrTitle || choice == NoticeChoice::kNewGameOrTitle ||
               choice == NoticeChoice::kTitle;
    }
    void Close() {
        choice = NoticeChoice::kNone;
        lines.clear();
        told.clear();
    }
};

// The message of a save that failed as `result` says, with the answers of `choice`: the
// settings' save (kOptionsOrTitle), a new game that could not start (kTitle), or a save of
// the game.
void OpenSaveFailedNotice(SaveNotice& notice, const SaveResult& result, NoticeChoice choice);

// The message of a start that found a save cut short and could not finish it (`outcome`
// names the files): nothing is played, and the only way is back to the title.
void OpenUnfinishedSaveNotice(SaveNotice& notice, const FinishOutcome& outcome);

// The message of a load that could not take the saved files' paths from the data directory
// (`result`, kDirectoryNotRead or kNoFileNamed, says why): nothing is read or played, and the
// only way is back to the title.
void OpenDirectoryNotice(SaveNotice& notice, const SaveResult& result);

// The message of a load that cannot read the saved files `files` at all (`error` says why: a
// file in the place of their folder): nothing is read or played, and the only way is back to the
// title.
void OpenSavedFilesUnreadNotice(SaveNotice& notice, const std::vector<std::string>& files,
                                DWORD error);

// The message of a run that cannot start: the data directory could not be read (`error`).
void OpenStartFailedNotice(SaveNotice& notice, DWORD error);

// The message of the settings' save that worked but first moved a file it could not take
// aside (`result.kept`), and so started its progress anew: back to the title.
void OpenSettingsKeptNotice(SaveNotice& notice, const SaveResult& result);

// The message of the options entered while the progress file, which holds the settings,
// could not be read: what they show are the defaults. `cause` says why: the file could not be
// read (kNotRead), or the save's refusal to look at it (the data directory, or a save cut short
// that could not be finished).
void OpenSettingsUnreadNotice(SaveNotice& notice, const SaveResult& cause);

// Tells where a new game's save kept the last game's files aside (`kept`: each file and the
// name it is kept under; nothing for none): in the open message, before its answers (a start
// that could not read the new game back), or else in a message of its own, after which the
// new game is played.
void TellGameKept(SaveNotice& notice, const std::vector<KeptFile>& kept);

// Tells where sets kept files aside (`kept`, as TakeKeptByFinishes gives them): a new game's,
// the one just made or one cut short after its commit, kept the last game's (told as the new
// game tells them), and a save over a damaged or unreadable file kept that file. As
// TellGameKept, in the open message or in one of its own.
// A message of its own answers `back`: the screen it is told over.
void TellKeptByFinish(SaveNotice& notice, const std::vector<KeptFile>& kept,
                      NoticeChoice back = NoticeChoice::kBack);

// The question of the settings' save over a progress file (`file`) missing beside a saved
// game: saving them makes it anew, and the game's progress starts anew. `keptAs` is the copy
// it was kept as earlier (empty for none).
void OpenProgressAnewNotice(SaveNotice& notice, const std::string& file, const std::string& keptAs);

// The width of `text` in pixels, drawn in the engine's default font.
int TextWidth(std::string_view text);

// What the system's error of a failed file call means, as the messages say it ("the disk is
// full"); empty for 0.
std::string ErrorCause(DWORD error);

// The message of a start whose world did not fit in memory: back to the title.
void OpenNoMemoryNotice(SaveNotice& notice);

enum class SavedFileState { kMissing, kUnreadable, kDamaged };

// A saved file that the start of a visit could not take.
struct SavedFileProblem {
    std::string path;
    SavedFileState state = SavedFileState::kMissing;
    // Where the file now is: a damaged or unreadable one moved aside (empty when it could not
    // be), or the copy a missing one was kept as before (empty when there is none).
    std::string keptAs;
    const char* loss = "";  // what going on without it loses
    DWORD error = 0;        // why an unreadable one could not be read
};
// The message of a visit's start that found `problems`; without the world (`worldLost`) the
// way on is a new game.
void OpenLoadNotice(SaveNotice& notice, const std::vector<SavedFileProblem>& problems,
                    bool worldLost, int returnMode);

// This frame's answer: decide or cancel pressed on device 0; a cancel that the message does
// not offer is no answer. An answer means the player has read the message: the kept files it
// tells are forgotten (ForgetToldKeptFiles), so that no later run tells them again.
NoticeAnswer ReadNoticeAnswer(const SaveNotice& notice, InputManager& input);

// The lines the open message is drawn in: each of its lines, broken between words (or,
// for a word too long, between characters) where it would be wider than the message box,
// the continued part indented. Needs the engine's default font.
std::vector<std::string> NoticeDisplayLines(const SaveNotice& notice);
// The widest a drawn line may be, and the drawn message's height in pixels (it is centred
// on the 640 x 360 screen).
int NoticeTextWidthLimit();
int NoticeBoxHeight(std::size_t displayLines);

// Draws the open message over what the screen holds.
void DrawSaveNotice(const SaveNotice& notice);
