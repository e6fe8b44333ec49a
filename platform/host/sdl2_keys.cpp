// The keys of the sdl2 host: SDL's position scancodes as Windows virtual keys and as
// DirectInput key codes (set-1 scan codes, 0x80 added for the extended keys).
#include "platform/host/sdl2_keys.h"

#include <cstring>

#if BRASK_HAVE_SDL2
#include <SDL.h>

namespace host {
namespace {

// Windows' virtual-key and DirectInput codes of the keys, by SDL's (position) scancode.
struct KeyCodes {
    SDL_Scancode scancode;
    int virtualKey;
    int directInputCode;
};

// Keys not covered by the letter, digit and F1 to F10 ranges in TranslateSdlKey, found by a linear
// search.
constexpr KeyCodes kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x1B, 0x01},
    {SDL_SCANCODE_MINUS, 0xBD, 0x0C},
    {SDL_SCANCODE_EQUALS, 0xDE, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E},
    {SDL_SCANCODE_TAB, 0x09, 0x0F},
    {SDL_SCANCODE_LEFTBRACKET, 0xC0, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDB, 0x1B},
    {SDL_SCANCODE_RETURN, 0x0D, 0x1C},
    {SDL_SCANCODE_LCTRL, 0xA2, 0x1D},
    {SDL_SCANCODE_SEMICOLON, 0xBB, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0xBA, 0x28},
    {SDL_SCANCODE_GRAVE, 0x19, 0x29},
    {SDL_SCANCODE_LSHIFT, 0xA0, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0xDD, 0x2B},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33},
    {SDL_SCANCODE_PERIOD, 0xBE, 0x34},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35},
    {SDL_SCANCODE_RSHIFT, 0xA1, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37},
    {SDL_SCANCODE_LALT, 0xA4, 0x38},
    {SDL_SCANCODE_SPACE, 0x20, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46},
    {SDL_SCANCODE_KP_7, 0x67, 0x47},
    {SDL_SCANCODE_KP_8, 0x68, 0x48},
    {SDL_SCANCODE_KP_9, 0x69, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B},
    {SDL_SCANCODE_KP_5, 0x65, 0x4C},
    {SDL_SCANCODE_KP_6, 0x66, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F},
    {SDL_SCANCODE_KP_2, 0x62, 0x50},
    {SDL_SCANCODE_KP_3, 0x63, 0x51},
    {SDL_SCANCODE_KP_0, 0x60, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53},
    {SDL_SCANCODE_F11, 0x7A, 0x57},
    {SDL_SCANCODE_F12, 0x7B, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x0D, 0x9C},
    {SDL_SCANCODE_RCTRL, 0xA3, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0xB5},
    {SDL_SCANCODE_RALT, 0xA5, 0xB8},
    {SDL_SCANCODE_PAUSE, 0x13, 0xC5},
    {SDL_SCANCODE_HOME, 0x24, 0xC7},
    {SDL_SCANCODE_UP, 0x26, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0x21, 0xC9},
    {SDL_SCANCODE_LEFT, 0x25, 0xCB},
    {SDL_SCANCODE_RIGHT, 0x27, 0xCD},
    {SDL_SCANCODE_END, 0x23, 0xCF},
    {SDL_SCANCODE_DOWN, 0x28, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0x22, 0xD1},
    {SDL_SCANCODE_INSERT, 0x2D, 0xD2},
    {SDL_SCANCODE_DELETE, 0x2E, 0xD3},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0xB7},
    {SDL_SCANCODE_LGUI, 0x5B, 0xDB},
    {SDL_SCANCODE_RGUI, 0x5C, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0x5D, 0xDD},
    // The keys of the Japanese layout: Ro, Katakana/Hiragana, Yen, Henkan, Muhenkan.
    {SDL_SCANCODE_INTERNATIONAL1, 0xE2, 0x73},
    {SDL_SCANCODE_INTERNATIONAL2, 0x15, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC, 0x7D},
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D, 0x7B},
};

// The rows of letters as the keyboard lays them out, with their DirectInput codes.
constexpr struct {
    // Each row lists its letters left to right. A letter's code is firstCode plus its position in
    // the row.
    const char* letters;
    int firstCode;
} kLetterRows[] = {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};

}  // namespace

// Letters, digits and F1 to F10 are computed, and every other key is looked up in kKeys. For an
// unknown scancode it returns false and leaves both outputs as they were.
bool TranslateSdlKey(int sdlScancode, int* virtualKey, int* directInputCode) {
    auto scancode = static_cast<SDL_Scancode>(sdlScancode);
    // A letter's virtual key is its capital ASCII code. Each letter appears in exactly one row, so
    // the code is always set: E is at position 2 of the first row, giving 0x10 + 2 = 0x12.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        char letter = static_cast<char>('A' + (scancode - SDL_SCANCODE_A));
        *virtualKey = letter;
        for (const auto& row : kLetterRows) {
            if (const char* at = std::strchr(row.letters, letter)) {
                *directInputCode = row.firstCode + static_cast<int>(at - row.letters);
            }
        }
        return true;
    }
    // SDL numbers the digit keys 1 to 9, then 0, so index 9 is the 0 key: its virtual key is '0'
    // and its code is 0x02 + 9 = 0x0B.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        int index = scancode - SDL_SCANCODE_1;  // 1..9 then 0
        *virtualKey = index == 9 ? '0' : '1' + index;
        *directInputCode = 0x02 + index;
        return true;
    }
    // F1 to F10 run on from consecutive bases, so F3 gives 0x72 and 0x3D. F11 and F12 do not
    // follow F10's 0x44, so they are in kKeys.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        *virtualKey = 0x70 + (scancode - SDL_SCANCODE_F1);
        *directInputCode = 0x3B + (scancode - SDL_SCANCODE_F1);
        return true;
    }
    for (const KeyCodes& key : kKeys) {
        if (key.scancode == scancode) {
            *virtualKey = key.virtualKey;
            *directInputCode = key.directInputCode;
            return true;
        }
    }
    return false;
}

}  // namespace host

#else

namespace host {
// Without SDL no key translates.
bool TranslateSdlKey(int, int*, int*) {
    return false;
}
}  // namespace host

#endif
