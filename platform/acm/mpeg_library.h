// The MPEG audio library as the stand-in uses it: a quiet decoder handle that gives
// signed 16-bit samples at the stream's own rate and channel count.
#pragma once

#include <mpg123.h>

// A new handle, or null when the library cannot make one. Free it with mpg123_delete.
mpg123_handle* NewMpegDecoderHandle();
