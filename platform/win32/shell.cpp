/*
 * Serves the open verb. It converts the CP932 file or address to UTF-8, hands it to the host's
 * desktop opener, and maps the outcome to shell result codes.
 */
#include "platform/win32/shell.h"

#include <cstdint>
#include <cstring>

#include "platform/host/host.h"
#include "platform/host/text_encoding.h"

namespace {

HINSTANCE ShellResult(std::intptr_t code) {
    return reinterpret_cast<HINSTANCE>(code);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, INT) {
    if (verb && std::strcmp(verb, "open") != 0) return ShellResult(SE_ERR_NOASSOC);
    if (!file || !*file) return ShellResult(SE_ERR_FNF);
    if (!host::Current().OpenWithDesktop(host::Cp932ToUtf8(file))) return ShellResult(SE_ERR_FNF);
    return ShellResult(42);
}
