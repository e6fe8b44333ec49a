// The filters the stand-in's graph makes itself (Render, RenderFile, CoCreateInstance).
// Each is returned with no reference, like every new filter.
#pragma once

#include <vector>

#include "platform/dshow/filter_base.h"

// Takes every sample and drops it.
FilterBase* MakeNullRenderer();
// The end of an audio chain that Render adds: takes PCM audio and drops it (the stand-in
// plays no sound through a graph).
FilterBase* MakeAudioRenderer();
// MPEG audio (layers I-III) from a pulled byte stream to 16-bit PCM; the connection is
// refused when the stream holds no MPEG audio.
FilterBase* MakeMpegAudioDecoder();
// A source over bytes it owns (a file read whole by RenderFile).
FilterBase* MakeBytesSource(std::vector<BYTE> bytes);
