/*
 * Keeps the engine's charset and code page in one file-local record and tells where two-byte
 * characters are. ClassifyDoubleByteAt walks from the string's start with IsDoubleByteLead, since
 * a trail byte can share its value with a lead or single byte and only the walk tells them apart;
 * ChooseEngineCharset fills the record once.
 */
#include "engine/fonts/double_byte.h"

#include "platform/win32/win32.h"

namespace {

struct CharsetState {
    CharsetIndex charset = CharsetNone;
    int codePage = 0;
};

CharsetState gCharset;

}  // namespace

int IsDoubleByteLead(const char* p, CharsetIndex charset) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    switch (charset) {
        case CharsetHangul:
        case CharsetBig5:
        case CharsetGb2312:
            return byte >= 0x80 ? 1 : 0;
        default:
            return ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) ? 1 : 0;
    }
}

// For s = lead, trail, 'A': position 0 gives 1, 1 gives 2, 2 gives 0 and 3 gives -1.
int ClassifyDoubleByteAt(const char* s, int position, CharsetIndex charset) {
    if (position < 0) return -1;
    int i = 0;
    while (s[i] != '\0') {
        if (IsDoubleByteLead(s + i, charset)) {
            if (position == i) return 1;
            // A lead byte right before the terminator has no trail byte to report.
            if (s[i + 1] == '\0') return -1;
            if (position == i + 1) return 2;
            i += 2;
        } else {
            if (position == i) return 0;
            i += 1;
        }
    }
    return -1;
}

CharsetIndex EngineCharset() {
    return gCharset.charset;
}

int EngineCodePage() {
    return gCharset.codePage;
}

void SetEngineCharset(CharsetIndex charset, int codePage) {
    gCharset.charset = charset;
    gCharset.codePage = codePage;
}

void ChooseEngineCharset() {
    // CharsetNone marks the record unset, so a charset set earlier is kept.
    if (gCharset.charset != CharsetNone) return;
    switch (GetOEMCP()) {
        case 932:
            SetEngineCharset(CharsetShiftJis, 932);
            break;
        case 936:
            SetEngineCharset(CharsetGb2312, 936);
            break;
        case 949:
            SetEngineCharset(CharsetHangul, 949);
            break;
        case 950:
            SetEngineCharset(CharsetBig5, 950);
            break;
        default:
            SetEngineCharset(CharsetShiftJis, 0);
            break;
    }
}
