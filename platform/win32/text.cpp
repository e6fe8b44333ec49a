#include "platform/win32/text.h"

#include <iconv.h>

#include <cstring>
#include <vector>

namespace {

const char* IconvName(UINT codePage) {
    switch (codePage) {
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
    std::size_t inLeft = length < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
    if (inLeft == 0) return 0;
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    std::vector<char> out(inLeft * 4 + 4);
    char* in = const_cast<char*>(text);
    char* dst = out.data();
    std::size_t outLeft = out.size();
    std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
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
