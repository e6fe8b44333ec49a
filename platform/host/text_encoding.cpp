/*
 * Converts text between CP932 and UTF-8 with iconv, through one helper that fills a 256-byte
 * buffer at a time and appends it to the result. Bytes that cannot be converted become '?' one at
 * a time. If iconv cannot open the pair, the input comes back unchanged.
 */
#include "platform/host/text_encoding.h"

#include <errno.h>
#include <iconv.h>

namespace host {
namespace {

std::string Convert(std::string_view input, const char* to, const char* from) {
    std::string output;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(buffer, out - buffer);
        if (result != static_cast<size_t>(-1)) continue;
        // E2BIG only means the buffer filled. What fit is already appended, so the loop goes on
        // with a fresh buffer.
        if (errno == E2BIG) continue;
        // An unreadable or cut-off sequence: one '?' for its first byte, then go on.
        output.push_back('?');
        ++in;
        --inLeft;
        // Resets the converter's shift state before it resumes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return output;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    return Convert(cp932, "UTF-8", "CP932");
}

std::string Utf8ToCp932(std::string_view utf8) {
    return Convert(utf8, "CP932", "UTF-8");
}

}  // namespace host
