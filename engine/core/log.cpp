#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/core/clocks.h"
#include "engine/core/system_state.h"
#include "engine/fonts/double_byte.h"

namespace {

constexpr int kFormatBufferSize = 1024;

// The memory manager logs under its own lock from any thread; the log keeps its file and
// line state consistent with a lock of its own. Never destroyed: a static destructor
// could run while another thread still logs.
std::recursive_mutex& LogLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Writes every lone line feed as CR LF, stepping over two-byte characters. The first line
// feed that already follows a CR ends the conversion; the rest is copied as it is.
std::string ConvertLineEnds(const char* text) {
    std::string out;
    out.reserve(std::strlen(text) * 2);
    const char* p = text;
    while (*p) {
        if (IsDoubleByteLead(p, EngineCharset())) {
            if (!p[1]) break;  // a lead byte at the very end ends the scan
            out.append(p, 2);
            p += 2;
            continue;
        }
        if (*p == '\n') {
            if (p > text && p[-1] == '\r') break;
            out += "\r\n";
            ++p;
            continue;
        }
        out += *p++;
    }
    out += p;
    return out;
}

// Log folder + "\" + file name; false when it does not fit the path buffer.
bool BuildLogPath(char (&path)[kSystemPathSize]) {
    const SystemSettings& s = gSystemState.settings;
    std::size_t folderLength = std::strlen(s.logFolder);
    const char* separator = (folderLength && s.logFolder[folderLength - 1] == '\\') ? "" : "\\";
    int n = std::snprintf(path, sizeof path, "%s%s%s", s.logFolder, separator, s.logFileName);
    return n > 0 && n < static_cast<int>(sizeof path);
}

void WritePiece(HANDLE file, const char* piece, std::size_t length) {
    if (length == 0) return;
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, piece, static_cast<DWORD>(length), &written, nullptr);
    }
    OutputDebugStringA(piece);
}

void SetLogFileName() {
    SystemSettings& s = gSystemState.settings;
    if (!s.logDateStamp) {
        std::snprintf(s.logFileName, sizeof s.logFileName, "Log.txt");
        return;
    }
    DateRecord now{};
    GetLocalDateTime(&now);
    std::snprintf(s.logFileName, sizeof s.logFileName, "Log%d_%d_%d_%d_%d_%d.txt", now.year,
                  now.month, now.day, now.hour, now.minute, now.second);
}

}  // namespace

int StartLogFile() {
    std::lock_guard lock(LogLock());
    if (gSystemState.settings.logOff) return 0;
    SetLogFileName();
    // The same path that LogWrite appends to, so that the file really starts empty.
    char path[kSystemPathSize];
    if (BuildLogPath(path)) {
        DeleteFileA(path);
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    gSystemState.run.logIndent = 0;
    gSystemState.run.logMidLine = 0;
    gSystemState.settings.logStartTime = timeGetTime();
    return 0;
}

int LogWrite(const char* text) {
    if (!text) return -1;
    std::lock_guard lock(LogLock());
    // The log is written after failures too: the caller's GetLastError still tells its own.
    const DWORD callersError = GetLastError();
    // An ordinary heap string: the tracked allocator logs, so it must not be used here.
    std::string converted = ConvertLineEnds(text);
    const SystemSettings& s = gSystemState.settings;
    if (s.logOff || s.logFolder[0] == '\0') return -1;

    char path[kSystemPathSize];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (BuildLogPath(path)) {
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file != INVALID_HANDLE_VALUE) SetFilePointer(file, 0, nullptr, FILE_END);
    }

    SystemRuntime& run = gSystemState.run;
    if (!run.logMidLine) {
        if (!s.logNoTimePrefix) {
            char prefix[16];
            int elapsed = static_cast<int>(timeGetTime() - s.logStartTime);
            int n = std::snprintf(prefix, sizeof prefix, "%d:", elapsed);
            WritePiece(file, prefix, static_cast<std::size_t>(n));
        }
        if (run.logIndent > 0) {
            std::string tabs(static_cast<std::size_t>(run.logIndent), '\t');
            WritePiece(file, tabs.c_str(), tabs.size());
        }
    }
    WritePiece(file, converted.c_str(), converted.size());
    run.logMidLine = converted.empty() || converted.back() != '\n';
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    SetLastError(callersError);
    return -1;
}

int LogWriteText(const char* text) {
    return LogWrite(text);
}

int LogWriteFormat(const char* format, ...) {
    if (!format) return -1;
    // Room for the line feed behind at most 1022 formatted bytes; longer texts are cut.
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
    va_end(args);
    if (n < 0) return -1;
    std::size_t length = std::strlen(buffer);
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    return LogWrite(buffer);
}

int LogIndentIn() {
    std::lock_guard lock(LogLock());
    ++gSystemState.run.logIndent;
    return 0;
}

int LogIndentOut() {
    std::lock_guard lock(LogLock());
    if (gSystemState.run.logIndent > 0) --gSystemState.run.logIndent;
    return 0;
}
