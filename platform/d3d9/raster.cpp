// The rasterizer of the software device (draws pre-transformed triangles).
#include "platform/d3d9/device.h"

namespace d3d9 {

HRESULT Device::DrawTriangles(D3DPRIMITIVETYPE, UINT, const BYTE*, UINT, const void*, D3DFORMAT,
                              UINT) {
    return D3D_OK;
}

}  // namespace d3d9
