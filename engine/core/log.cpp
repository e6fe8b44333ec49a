#include "engine/core/log.h"

// Minimal log; the log file, its line format and its settings come with the engine core.
int LogWrite(const char*) {
    return -1;
}
int LogWriteText(const char* text) {
    return LogWrite(text);
}
int LogWriteFormat(const char*, ...) {
    return -1;
}
int LogIndentIn() {
    return 0;
}
int LogIndentOut() {
    return 0;
}
