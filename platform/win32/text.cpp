/*
 * Converts between Windows code pages and UTF-16 through iconv. IconvName turns the code-page
 * number into an iconv name; each call then converts the whole input into a scratch buffer in one
 * iconv pass and copies the result out only when the caller's room suffices. Both directions go
 * through UTF-16LE bytes, assembled into or split from WCHAR units by hand, so the result does not
 * depend on the machine's byte order. Nothing is cached: each call opens and closes its own iconv
 * descriptor.
 */
#include "platform/win32/text.h"

#include <iconv.h>

#include <cstring>
#include <vector>

namespace {

const char* IconvName(UINT codePage) {
    switch (codePage) {
        // CP_ACP falls through to 932, so the ANSI page is always converted as CP932.
        case CP_ACP:
        case 932:
            return "CP932";
        case 936:
            return "CP936";
        case 949:
            return "CP949";
        case 950:
            return "CP950";
        case CP_UTF8:
            return "UTF-8";
        default:
            return nullptr;
    }
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, WCHAR* wide,
                        int wideLength) {
    const char* from = IconvName(codePage);
    if (!from || !text || wideLength < 0) return 0;
    // -1 counts the terminator: "abc" gives 4 bytes in, so 4 units out, the last one 0.
    std::size_t inLeft = length < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
    if (inLeft == 0) return 0;
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    // No input byte yields more than two output bytes (an ASCII byte becoming one unit), so four
    // per byte leaves room to spare.
    std::vector<char> out(inLeft * 4 + 4);
    char* in = const_cast<char*>(text);
    char* dst = out.data();
    std::size_t outLeft = out.size();
    std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // Invalid or incomplete input fails the whole call; any partial output is discarded.
    if (r == static_cast<std::size_t>(-1)) return 0;
    int units = static_cast<int>((out.size() - outLeft) / 2);
    if (wideLength == 0) return units;
    if (!wide || units > wideLength) return 0;
    for (int i = 0; i < units; ++i) {
        wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(out[2 * i]) |
                                     (static_cast<unsigned char>(out[2 * i + 1]) << 8));
    }
    return units;
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* wide, int wideLength, LPSTR text,
                        int length, LPCSTR defaultChar, BOOL* usedDefault) {
    const char* to = IconvName(codePage);
    if (!to || !wide || length < 0 || defaultChar || usedDefault) return 0;
    std::size_t units = 0;
    if (wideLength < 0) {
        // Counts units up to the terminator, then one more so that the terminator is converted
        // too.
        while (wide[units])
            ++units;
        ++units;
    } else {
        units = static_cast<std::size_t>(wideLength);
    }
    if (units == 0) return 0;
    std::vector<char> in(units * 2);
    for (std::size_t i = 0; i < units; ++i) {
        in[2 * i] = static_cast<char>(wide[i] & 0xFF);
        in[2 * i + 1] = static_cast<char>(wide[i] >> 8);
    }
    iconv_t cd = iconv_open(to, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    // A single UTF-16 unit yields at most three bytes (UTF-8 of a character below 0x10000), so
    // four per unit is ample.
    std::vector<char> out(units * 4 + 4);
    char* src = in.data();
    std::size_t inLeft = in.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    std::size_t r = iconv(cd, &src, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return 0;
    const int bytes = static_cast<int>(out.size() - outLeft);
    if (length == 0) return bytes;
    // A buffer too small gets nothing at all, not a truncated prefix.
    if (!text || bytes > length) return 0;
    std::memcpy(text, out.data(), static_cast<std::size_t>(bytes));
    return bytes;
}
