#include "platform/acm/mpeg_library.h"

#include <mutex>

mpg123_handle* NewMpegDecoderHandle() {
    static std::once_flag initialised;
    // The library's start-up is needed once per process before its first handle (older
    // versions of it need it; newer ones do nothing).
    std::call_once(initialised, [] { mpg123_init(); });
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) return nullptr;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) {
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    return handle;
}
