// The engine log: every piece of text goes to the log file in the log folder and to the
// debugger output, each line prefixed with the milliseconds since the log started and one
// TAB per nesting level. Off (SetLogFileOutput (0)), nothing goes anywhere.
#pragma once

// Empties the log file (its name date-stamped when that setting is on) and starts the clock
// of the line prefixes. 0.
int StartLogFile();
// Appends a piece of text; a piece without a final line feed leaves the line open. -1 always,
// so that a failing call can report and fail in one step.
int LogWrite(const char* text);
int LogWriteText(const char* text);
// Formats (bounded to 1024 bytes) and appends the text with a line feed. -1 always.
int LogWriteFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
int LogIndentIn();
int LogIndentOut();
