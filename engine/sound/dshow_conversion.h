// The in-memory decode through a DirectShow graph (conversion method 3's reader) and its
// two helpers.
#pragma once

#include "engine/sound/conversion.h"
#include "platform/dshow/dshow.h"

// The sample grabber's callback: appends the sample's bytes to the conversion's PCM
// image, growing it in 1 MB steps; a failed growth drops the image (reported after the
// run), a change of the stream's type stops the collection (the conversion then fails).
HRESULT AppendGrabbedPcm(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                         BOOL typeChanged, void* conversion);
// The filter's first pin of the direction (0 input, 1 output) with a reference, or null.
IPin* FindFilterPin(IBaseFilter* filter, int direction);
