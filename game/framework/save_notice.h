// The message a scene shows over everything when the save files fail the player: a save
// that could not be written, or saved files that the start of a visit could not read.
// The game's log is off in play, so this is where the player learns of it. The message
// names the files and where a damaged one is kept, and waits for one of two answers; what
// an answer does is the scene's (it leaves, goes on, or starts anew).
#pragma once

#include <string>
#include <vector>

class InputManager;

// The answers a message offers: decide (○) and cancel (×).
enum class NoticeChoice {
    kNone,            // no message is open
    kBack,            // ○ back to the game (a door or the ending's item keeps the player)
    kBackOrQuit,      // ○ back to the game, × end the program without saving (Escape)
    kBackOrTitle,     // ○ back to the game, × to the title without saving
    kGoOnOrTitle,     // ○ go on without what could not be read, × back to the title
    kNewGameOrTitle,  // ○ start a new game, × back to the title (the world cannot be read)
    kOptionsOrTitle,  // ○ back to the options, × to the title without saving the settings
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

    bool Open() const { return choice != NoticeChoice::kNone; }
    // The start of a visit waits: nothing of the saved game is in memory whole yet.
    bool AboutLoading() const {
        return choice == NoticeChoice::kGoOnOrTitle || choice == NoticeChoice::kNewGameOrTitle;
    }
    void Close() {
        choice = NoticeChoice::kNone;
        lines.clear();
    }
};

// The message of a save that could not write `file` (a file the data directory names), with
// the answers of `choice`.
void OpenSaveFailedNotice(SaveNotice& notice, const std::string& file, NoticeChoice choice);

// A saved file that the start of a visit could not take.
struct SavedFileProblem {
    std::string path;
    bool damaged = false;   // false: missing
    std::string keptAs;     // where the damaged file now is; empty when it could not be moved
    const char* loss = "";  // what going on without it loses
};
// The message of a visit's start that found `problems`; without the world (`worldLost`) the
// way on is a new game.
void OpenLoadNotice(SaveNotice& notice, const std::vector<SavedFileProblem>& problems,
                    bool worldLost, int returnMode);

// This frame's answer: decide or cancel pressed on device 0; a cancel that the message does
// not offer is no answer.
NoticeAnswer ReadNoticeAnswer(const SaveNotice& notice, InputManager& input);

// Draws the open message over what the screen holds.
void DrawSaveNotice(const SaveNotice& notice);
