// The kit's base video renderer: a renderer filter for video that a program derives from to
// receive each frame on the graph's streaming thread. It adds to the renderer base only the
// kit's constructor shape (class id, a name, an outer object and a result word).
#pragma once

#include "platform/dshow/filter_base.h"

class BaseVideoRenderer : public RendererBase {
public:
    // The name and the outer object are accepted and not used; the result is S_OK.
    BaseVideoRenderer(const CLSID& clsid, const char* name, IUnknown* outer, HRESULT* result)
        : RendererBase(clsid) {
        if (result) *result = S_OK;
    }
};
