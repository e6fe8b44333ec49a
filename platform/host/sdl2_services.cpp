// The sdl2 host's window services: SDL's clipboard and mouse cursor.
#include "platform/host/sdl2_host.h"

#if BRASK_HAVE_SDL2
#include <SDL.h>
#endif

namespace host {

#if BRASK_HAVE_SDL2

// SDL allocates the clipboard string, and it is freed with SDL_free after being copied. A null
// utf8 only asks whether text is there.
bool Sdl2Host::GetClipboardText(std::string* utf8) {
    if (!started_ || !SDL_HasClipboardText()) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    if (utf8) *utf8 = text;
    SDL_free(text);
    return true;
}

// False without a display or when SDL fails to set the text.
bool Sdl2Host::SetClipboardText(const std::string& utf8) {
    return started_ && SDL_SetClipboardText(utf8.c_str()) == 0;
}

void Sdl2Host::SetCursorVisible(bool visible) {
    if (started_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

#else

bool Sdl2Host::GetClipboardText(std::string*) {
    return false;
}
bool Sdl2Host::SetClipboardText(const std::string&) {
    return false;
}
void Sdl2Host::SetCursorVisible(bool) {}

#endif

}  // namespace host
