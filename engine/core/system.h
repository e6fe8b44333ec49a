// Engine start-up and shut-down.
#pragma once

// 0 when started (or already started), -1 when the start-up failed; what was started is
// then ended again.
int StartEngine();
// 0; ends everything StartEngine started. Nothing happens before a start.
int EndEngine();

// The two sequences behind them, run under the engine call lock.
int InitSystem();
int ShutdownSystem();

// Logs the message, shuts the engine down and ends the process with exit code -1.
[[noreturn]] void EngineFatalExit(const char* message);
[[noreturn]] void EngineFatalExitFormat(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
