// The small windowed Direct3D device that tests make on the stand-in directly, without the
// engine: one lockable back buffer, software vertex processing.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9.h"

inline D3DPRESENT_PARAMETERS WindowedTestParameters(UINT width, UINT height, D3DFORMAT format) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = format;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = TRUE;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return p;
}

// The Direct3D object and a device over the parameters; the caller releases both.
inline ::testing::AssertionResult MakeTestDevice(D3DPRESENT_PARAMETERS& parameters,
                                                 IDirect3D9Ex** d3d, IDirect3DDevice9Ex** device) {
    if (Direct3DCreate9Ex(D3D_SDK_VERSION, d3d) != D3D_OK)
        return ::testing::AssertionFailure() << "no Direct3D object";
    if ((*d3d)->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, nullptr,
                               device) != D3D_OK)
        return ::testing::AssertionFailure() << "no device";
    return ::testing::AssertionSuccess();
}
