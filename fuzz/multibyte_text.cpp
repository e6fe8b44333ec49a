// Walks arbitrary bytes with the double-byte and string helpers: no read past the
// terminator, and the helpers agree with each other on where the characters are.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/strings.h"
#include "engine/fonts/double_byte.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto charset = static_cast<CharsetIndex>(data[0] % 6);
    const int target = data[1];
    data += 2;
    size -= 2;
    // An exactly sized copy, so a read past the terminator lands outside the block.
    char* text = new char[size + 1];
    std::memcpy(text, data, size);
    text[size] = '\0';
    const int length = static_cast<int>(std::strlen(text));

    SetEngineCharset(charset, 0);
    const char* found = StrFindByte(text, target);
    if (found) {
        const int position = static_cast<int>(found - text);
        if (*found != static_cast<char>(target)) __builtin_trap();
        if (ClassifyDoubleByteAt(text, position, charset) != 0) __builtin_trap();
    }
    for (int position = -1; position <= length + 1; ++position) {
        const int kind = ClassifyDoubleByteAt(text, position, charset);
        if (kind == 2 && ClassifyDoubleByteAt(text, position - 1, charset) != 1) __builtin_trap();
    }
    ParseDecimal(text);
    char* end = StrToUpper(text);
    if (end != text + length) __builtin_trap();
    delete[] text;
    return 0;
}
