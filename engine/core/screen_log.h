// The on-screen log: 80 lines of text that the screen presentation may draw over the
// picture in white with a black edge, with an edged font of its own. Dormant in this
// engine: nothing fills its lines or switches it on (GetScreenLogState stays 0).
#pragma once

inline constexpr int kScreenLogLines = 80;
inline constexpr int kScreenLogLineBytes = 255;

// -1 while the graphics core or the main window does not exist yet, 0 otherwise.
int InitScreenLog();
// Makes the log's font when it is missing (also after it was deleted with the device). 0.
int CreateScreenLogFont();
// Draws the lines that fit the screen height. 0.
int DrawScreenLog();
// Non-zero while the presentation should draw the log.
int GetScreenLogState();
// The engine's shut-down: the font goes and the log is uninitialised. 0.
int EndScreenLog();
