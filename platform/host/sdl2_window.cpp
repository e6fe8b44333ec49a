// The sdl2 host's window: one SDL window at the client size the engine asks for, its
// events in the host's terms, and the per-user instance locks.
#include <cstring>

#include "platform/host/sdl2_host.h"
#include "platform/host/sdl2_keys.h"

#if BRASK_HAVE_SDL2
#include <SDL.h>
#endif

namespace host {

#if BRASK_HAVE_SDL2

namespace {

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
// `composing` follows the input method's composition from one event to the next.
bool TranslateEvent(const SDL_Event& event, Event* out, bool* composing) {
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
            return TranslateSdlKey(event.key.keysym.scancode, &out->virtualKey, &out->scanCode);
        case SDL_TEXTINPUT:
            // Plain ASCII comes from the key events; only what an input method composed
            // arrives as text (ASCII too when it ends a composition).
            if (!*composing && !HasNonAscii(event.text.text)) return false;
            *composing = false;
            out->kind = EventKind::kText;
            out->text = event.text.text;
            return true;
        case SDL_TEXTEDITING:
            // Editing text that is empty and was never shown is no composition.
            if (!*composing && event.edit.text[0] == '\0') return false;
            *composing = event.edit.text[0] != '\0';
            out->kind = EventKind::kComposition;
            out->text = event.edit.text;
            out->cursor = event.edit.start;
            return true;
        case SDL_DROPFILE:
            if (!event.drop.file) return false;
            out->kind = EventKind::kDropFile;
            out->text = event.drop.file;
            SDL_free(event.drop.file);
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
        if (sdlEvent.type == SDL_MOUSEWHEEL) wheel_ += sdlEvent.wheel.y;
        if (TranslateEvent(sdlEvent, event, &composing_)) return true;
    }
    return false;
}

// ---- Presentation ---------------------------------------------------------------------------

// The frame is copied into the window's own surface, stretched over the client area when its
// size differs. Not through a render driver: a hardware one makes the window again under
// another X id, so the window that outside programs (a window manager, automation) found
// would be gone with its close button and its focus.
void Sdl2Host::PresentFrame(const std::uint32_t* pixels, int width, int height, int pitch) {
    if (!window_ || !pixels || width <= 0 || height <= 0 || pitch < width) return;
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) return;
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels), width, height, 32, pitch * 4, SDL_PIXELFORMAT_XRGB8888);
    if (!frame) return;
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    if (width == target->w && height == target->h) {
        SDL_BlitSurface(frame, nullptr, target, nullptr);
    } else {
        SDL_BlitScaled(frame, nullptr, target, nullptr);
    }
    SDL_FreeSurface(frame);
    SDL_UpdateWindowSurface(window_);
}

std::uint64_t Sdl2Host::RefreshPeriodNanoseconds() {
    SDL_DisplayMode mode{};
    if (!started_ || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0) {
        return 1000000000ull / 60;
    }
    return 1000000000ull / static_cast<std::uint64_t>(mode.refresh_rate);
}

#else

void Sdl2Host::PresentFrame(const std::uint32_t*, int, int, int) {}
std::uint64_t Sdl2Host::RefreshPeriodNanoseconds() {
    return 1000000000ull / 60;
}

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

LockTake Sdl2Host::AcquireInstanceLock(const std::string& name) {
    return locks_.Acquire(name);
}
void Sdl2Host::ReleaseInstanceLock(const std::string& name) {
    locks_.Release(name);
}
bool Sdl2Host::IsInstanceLockHeldElsewhere(const std::string& name) {
    return locks_.HeldElsewhere(name);
}

}  // namespace host
