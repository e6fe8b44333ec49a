// The sdl2 host's window: one SDL window at the client size the engine asks for, its
// events in the host's terms, and the per-user instance locks.
#include <cstring>

#include "platform/host/sdl2_host.h"

#if BRASK_HAVE_SDL2
#include <SDL.h>
#endif

namespace host {

#if BRASK_HAVE_SDL2

namespace {

// Windows' virtual-key and DirectInput codes of the keys, by SDL's (position) scancode.
struct KeyCodes {
    SDL_Scancode scancode;
    int virtualKey;
    int directInputCode;
};

constexpr KeyCodes kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x1B, 0x01},       {SDL_SCANCODE_MINUS, 0xBD, 0x0C},
    {SDL_SCANCODE_EQUALS, 0xDE, 0x0D},       {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E},
    {SDL_SCANCODE_TAB, 0x09, 0x0F},          {SDL_SCANCODE_LEFTBRACKET, 0xC0, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDB, 0x1B}, {SDL_SCANCODE_RETURN, 0x0D, 0x1C},
    {SDL_SCANCODE_LCTRL, 0xA2, 0x1D},        {SDL_SCANCODE_SEMICOLON, 0xBB, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0xBA, 0x28},   {SDL_SCANCODE_GRAVE, 0x19, 0x29},
    {SDL_SCANCODE_LSHIFT, 0xA0, 0x2A},       {SDL_SCANCODE_BACKSLASH, 0xDD, 0x2B},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33},        {SDL_SCANCODE_PERIOD, 0xBE, 0x34},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35},        {SDL_SCANCODE_RSHIFT, 0xA1, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37},  {SDL_SCANCODE_LALT, 0xA4, 0x38},
    {SDL_SCANCODE_SPACE, 0x20, 0x39},        {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46},
    {SDL_SCANCODE_KP_7, 0x67, 0x47},         {SDL_SCANCODE_KP_8, 0x68, 0x48},
    {SDL_SCANCODE_KP_9, 0x69, 0x49},         {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B},         {SDL_SCANCODE_KP_5, 0x65, 0x4C},
    {SDL_SCANCODE_KP_6, 0x66, 0x4D},         {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F},         {SDL_SCANCODE_KP_2, 0x62, 0x50},
    {SDL_SCANCODE_KP_3, 0x63, 0x51},         {SDL_SCANCODE_KP_0, 0x60, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53},    {SDL_SCANCODE_F11, 0x7A, 0x57},
    {SDL_SCANCODE_F12, 0x7B, 0x58},          {SDL_SCANCODE_KP_ENTER, 0x0D, 0x9C},
    {SDL_SCANCODE_RCTRL, 0xA3, 0x9D},        {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0xB5},
    {SDL_SCANCODE_RALT, 0xA5, 0xB8},         {SDL_SCANCODE_PAUSE, 0x13, 0xC5},
    {SDL_SCANCODE_HOME, 0x24, 0xC7},         {SDL_SCANCODE_UP, 0x26, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0x21, 0xC9},       {SDL_SCANCODE_LEFT, 0x25, 0xCB},
    {SDL_SCANCODE_RIGHT, 0x27, 0xCD},        {SDL_SCANCODE_END, 0x23, 0xCF},
    {SDL_SCANCODE_DOWN, 0x28, 0xD0},         {SDL_SCANCODE_PAGEDOWN, 0x22, 0xD1},
    {SDL_SCANCODE_INSERT, 0x2D, 0xD2},       {SDL_SCANCODE_DELETE, 0x2E, 0xD3},
};

// The rows of letters as the keyboard lays them out, with their DirectInput codes.
constexpr struct {
    const char* letters;
    int firstCode;
} kLetterRows[] = {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};

bool TranslateKey(SDL_Scancode scancode, int* virtualKey, int* directInputCode) {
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
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        int index = scancode - SDL_SCANCODE_1;  // 1..9 then 0
        *virtualKey = index == 9 ? '0' : '1' + index;
        *directInputCode = 0x02 + index;
        return true;
    }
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

int Button(Uint8 button) {
    if (button == SDL_BUTTON_RIGHT) return 1;
    if (button == SDL_BUTTON_MIDDLE) return 2;
    return 0;
}

bool TranslateWindowEvent(const SDL_WindowEvent& window, Event* out) {
    switch (window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out->kind = EventKind::kActivate;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out->kind = EventKind::kDeactivate;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            out->kind = EventKind::kMinimise;
            return true;
        case SDL_WINDOWEVENT_RESTORED:
            out->kind = EventKind::kRestore;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            out->kind = EventKind::kClose;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
            out->kind = EventKind::kExpose;
            return true;
        default:
            return false;
    }
}

bool HasNonAscii(const char* text) {
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80) return true;
    }
    return false;
}

// One SDL event in the host's terms; false for events the window stand-in has no use for.
bool TranslateEvent(const SDL_Event& event, Event* out) {
    *out = Event{};
    switch (event.type) {
        case SDL_WINDOWEVENT:
            return TranslateWindowEvent(event.window, out);
        case SDL_QUIT:
            out->kind = EventKind::kClose;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out->kind = event.type == SDL_KEYDOWN ? EventKind::kKeyDown : EventKind::kKeyUp;
            return TranslateKey(event.key.keysym.scancode, &out->virtualKey, &out->scanCode);
        case SDL_TEXTINPUT:
            // Plain ASCII comes from the key events; only what an input method composed
            // arrives as text.
            if (!HasNonAscii(event.text.text)) return false;
            out->kind = EventKind::kText;
            out->text = event.text.text;
            return true;
        case SDL_MOUSEMOTION:
            out->kind = EventKind::kMouseMove;
            out->x = event.motion.x;
            out->y = event.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out->kind = event.type == SDL_MOUSEBUTTONDOWN ? EventKind::kMouseButtonDown
                                                          : EventKind::kMouseButtonUp;
            out->x = event.button.x;
            out->y = event.button.y;
            out->button = Button(event.button.button);
            return true;
        case SDL_MOUSEWHEEL:
            out->kind = EventKind::kMouseWheel;
            out->horizontal = event.wheel.x != 0 && event.wheel.y == 0;
            out->wheelDelta = 120 * (out->horizontal ? event.wheel.x : event.wheel.y);
            SDL_GetMouseState(&out->x, &out->y);
            return true;
        default:
            return false;
    }
}

}  // namespace

bool Sdl2Host::OpenWindow(const WindowSpec& spec) {
    if (!started_ || window_) return false;
    window_ = SDL_CreateWindow(spec.title.c_str(), spec.x, spec.y, spec.clientWidth,
                               spec.clientHeight, SDL_WINDOW_SHOWN);
    return window_ != nullptr;
}

void Sdl2Host::CloseWindow() {
    if (!window_) return;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void Sdl2Host::SetWindowTitle(const std::string& utf8) {
    if (window_) SDL_SetWindowTitle(window_, utf8.c_str());
}

void Sdl2Host::SetWindowClientSize(int width, int height) {
    if (window_) SDL_SetWindowSize(window_, width, height);
}

void Sdl2Host::SetWindowPosition(int x, int y) {
    if (window_) SDL_SetWindowPosition(window_, x, y);
}

void Sdl2Host::SetWindowVisible(bool visible) {
    if (!window_) return;
    if (visible) {
        SDL_ShowWindow(window_);
    } else {
        SDL_HideWindow(window_);
    }
}

bool Sdl2Host::PollEvent(Event* event) {
    if (!started_) return false;
    SDL_Event sdlEvent;
    while (SDL_PollEvent(&sdlEvent)) {
        if (TranslateEvent(sdlEvent, event)) return true;
    }
    return false;
}

#else

bool Sdl2Host::OpenWindow(const WindowSpec&) {
    return false;
}
void Sdl2Host::CloseWindow() {}
void Sdl2Host::SetWindowTitle(const std::string&) {}
void Sdl2Host::SetWindowClientSize(int, int) {}
void Sdl2Host::SetWindowPosition(int, int) {}
void Sdl2Host::SetWindowVisible(bool) {}
bool Sdl2Host::PollEvent(Event*) {
    return false;
}

#endif

bool Sdl2Host::AcquireInstanceLock(const std::string& name) {
    return locks_.Acquire(name);
}
void Sdl2Host::ReleaseInstanceLock(const std::string& name) {
    locks_.Release(name);
}
bool Sdl2Host::IsInstanceLockHeldElsewhere(const std::string& name) {
    return locks_.HeldElsewhere(name);
}

}  // namespace host
