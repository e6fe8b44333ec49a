// The sdl2 host's audio output: SDL's default playback device pulls the mixer's frames on
// SDL's audio thread. A machine without a usable device gets SDL's dummy driver, which
// consumes the frames in real time without playing them.
#include <dlfcn.h>

#include <cstring>

#include "platform/host/sdl2_host.h"

#if BRASK_HAVE_SDL2
#include <SDL.h>
#endif

namespace host {

#if BRASK_HAVE_SDL2

namespace {

// The sound library under SDL's ALSA driver writes a report on the error stream for every
// device it cannot open: a machine without a sound card gets eight lines at each start,
// though the host then plays into the dummy driver as designed. The program's error stream
// is for its own messages, so the library gets a handler that drops its reports. It is the
// library SDL loads by the same name, so the handler holds for SDL's calls; it stays loaded.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

void DropAlsaReport(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaReports() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;  // SDL finds no ALSA either, so nothing reports
    auto setHandler =
        reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&DropAlsaReport);
}

bool StartAudioDriver() {
    static const bool silenced = (SilenceAlsaReports(), true);
    (void)silenced;
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    return SDL_AudioInit("dummy") == 0;
}

SDL_AudioDeviceID OpenDevice(SDL_AudioSpec* wanted, SDL_AudioSpec* got) {
    return SDL_OpenAudioDevice(nullptr, 0, wanted, got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
}

}  // namespace

void Sdl2Host::AudioTrampoline(void* self, std::uint8_t* stream, int length) {
    auto* host = static_cast<Sdl2Host*>(self);
    const int frameBytes = host->audioChannels_ * 2;
    host->audioCallback_(host->audioContext_, reinterpret_cast<std::int16_t*>(stream),
                         length / frameBytes);
}

bool Sdl2Host::OpenAudio(AudioCallback callback, void* context, AudioFormat* format) {
    if (audioDevice_ != 0 || !callback || !StartAudioDriver()) return false;
    audioCallback_ = callback;
    audioContext_ = context;
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &Sdl2Host::AudioTrampoline;
    wanted.userdata = this;
    SDL_AudioSpec got{};
    SDL_AudioDeviceID device = OpenDevice(&wanted, &got);
    if (device == 0 &&
        std::strcmp(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "", "dummy") != 0) {
        // The driver started but has no device to give: play into the dummy driver.
        SDL_AudioQuit();
        if (SDL_AudioInit("dummy") == 0) device = OpenDevice(&wanted, &got);
    }
    if (device == 0) return false;
    audioDevice_ = device;
    audioChannels_ = got.channels;
    audioDriver_ = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    if (format) *format = AudioFormat{got.freq, got.channels};
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void Sdl2Host::CloseAudio() {
    if (audioDevice_ == 0) return;
    SDL_CloseAudioDevice(audioDevice_);  // waits for a running callback to return
    audioDevice_ = 0;
    audioDriver_.clear();
}

std::string Sdl2Host::AudioDeviceName() {
    return audioDevice_ != 0 ? "SDL " + audioDriver_ : "";
}

#else

bool Sdl2Host::OpenAudio(AudioCallback, void*, AudioFormat*) {
    return false;
}
void Sdl2Host::CloseAudio() {}
std::string Sdl2Host::AudioDeviceName() {
    return "";
}

#endif

}  // namespace host
