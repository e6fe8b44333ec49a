// The Direct3D object: the one adapter (the host's desktop), its modes, formats and
// capabilities, device creation, the entry points and the test controls.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/d3d9/device.h"
#include "platform/d3d9/pixel_format.h"
#include "platform/host/host.h"

namespace d3d9 {
namespace {

// Test settings, the trace and the live-object count: process-wide, because the objects
// they describe are too (reset by ResetD3D9StandIn).
struct StandInRecord {
    // Read directly by every query and by device creation; D3D9StandIn hands out this very object,
    // so a change takes effect on the next call.
    D3D9StandInSettings settings;
    // Written by Trace and emptied by ClearD3D9CallTrace, both under traceMutex.
    std::vector<std::string> trace;
    std::mutex traceMutex;
    // Raised by each LiveObject constructor and lowered by each destructor; it is atomic because
    // objects may be made and released on different threads.
    std::atomic<int> liveObjects{0};
    std::mutex devicesMutex;
    // Filled by RegisterDevice and emptied by UnregisterDevice; LoseD3D9Devices walks it, all
    // under devicesMutex.
    std::vector<Device*> devices;
};
// A function-local static is built on first call with thread-safe initialisation, so objects made
// before main still find the record.
StandInRecord& Record() {
    static StandInRecord record;
    return record;
}

// The formats a texture or surface can have, and those a render target can have.
constexpr D3DFORMAT kTextureFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                         D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                         D3DFMT_X4R4G4B4};
// Only these are accepted by CheckDeviceFormat and CheckDepthStencilMatch; D16_LOCKABLE and D15S1
// pass IsDepthFormat, so device creation accepts them as auto depth formats although the checks
// refuse them.
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};

// A linear search over the half-open range; for example D3DFMT_D24S8 in kDepthFormats is found at
// the third entry.
bool Listed(const D3DFORMAT* begin, const D3DFORMAT* end, D3DFORMAT format) {
    for (const D3DFORMAT* it = begin; it != end; ++it) {
        if (*it == format) return true;
    }
    return false;
}

// The test's refusal list is checked before any other rule, so a refused format fails even when it
// is listed as supported.
bool Refused(D3DFORMAT format) {
    for (D3DFORMAT refused : Record().settings.refusedFormats) {
        if (refused == format) return true;
    }
    return false;
}

}  // namespace

// One counter is shared by all LiveObjects and pre-incremented, so the first serial is 1.
LiveObject::LiveObject() {
    static std::atomic<unsigned> serials{0};
    serial_ = ++serials;
    ++Record().liveObjects;
}
LiveObject::~LiveObject() {
    --Record().liveObjects;
}

bool Tracing() {
    return Record().settings.trace;
}

// Returns before formatting when tracing is off; vsnprintf cuts the text to 255 characters, and
// the lock covers only the append, so formatting runs outside it.
void Trace(const char* format, ...) {
    if (!Tracing()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard lock(Record().traceMutex);
    Record().trace.emplace_back(text);
}

// Built afresh on each call from the current settings, so a test that changes them between
// GetDeviceCaps calls sees the new caps.
D3DCAPS9 CurrentCaps() {
    const D3D9StandInSettings& s = Record().settings;
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.PrimitiveMiscCaps = (s.capsBlendOp ? D3DPMISCCAPS_BLENDOP : 0) |
                             (s.capsTssArgTemp ? D3DPMISCCAPS_TSSARGTEMP : 0);
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | (s.capsPow2 ? D3DPTEXTURECAPS_POW2 : 0) |
                       (s.capsNonPow2Conditional ? D3DPTEXTURECAPS_NONPOW2CONDITIONAL : 0);
    caps.MaxTextureWidth = s.maxTextureWidth;
    caps.MaxTextureHeight = s.maxTextureHeight;
    caps.MaxAnisotropy = 16;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxActiveLights = 8;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFF;
    // The low 16 bits come from the settings and the high bits follow the shader version token
    // form; for example 0x0200 gives 0xFFFE0200 for vertex and 0xFFFF0200 for pixel shaders.
    caps.VertexShaderVersion = 0xFFFE0000u | (s.vertexShaderVersion & 0xFFFF);
    caps.PixelShaderVersion = 0xFFFF0000u | (s.pixelShaderVersion & 0xFFFF);
    caps.MaxVertexShaderConst = 256;
    caps.NumSimultaneousRTs = 1;
    return caps;
}

D3DDISPLAYMODE DesktopDisplayMode() {
    host::DesktopMode desktop = host::Current().Desktop();
    D3DDISPLAYMODE mode{};
    mode.Width = static_cast<UINT>(desktop.width);
    mode.Height = static_cast<UINT>(desktop.height);
    mode.RefreshRate = static_cast<UINT>(desktop.refreshRate);
    // Any depth other than 16, such as 24 or 32, is reported as X8R8G8B8.
    mode.Format = desktop.bitsPerPixel == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return mode;
}

// Rules apply in order: refusal, depth usage, YUV, volume textures, then textures and surfaces.
// For example usage RENDERTARGET with a TEXTURE of X4R4G4B4 fails at the render-target rule while
// A4R4G4B4 passes; a cube texture fails at the type rule.
bool FormatSupported(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
    if (Refused(format)) return false;
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        return type == D3DRTYPE_SURFACE &&
               Listed(std::begin(kDepthFormats), std::end(kDepthFormats), format);
    }
    // YUV video frames live in off-screen plain surfaces only.
    if (IsYuvFormat(format)) return type == D3DRTYPE_SURFACE && usage == 0;
    // Volume textures take only the two 32-bit formats, whatever the usage.
    if (type == D3DRTYPE_VOLUMETEXTURE)
        return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8;
    if (type != D3DRTYPE_TEXTURE && type != D3DRTYPE_SURFACE) return false;
    if ((usage & D3DUSAGE_RENDERTARGET) && format == D3DFMT_X4R4G4B4) return false;
    return Listed(std::begin(kTextureFormats), std::end(kTextureFormats), format);
}

// Fails when the test setting is on or when the host is told to fail this call name, which lets a
// test fail one named call only.
bool ResourceCreationRefused(const char* call) {
    if (!Record().settings.failResourceCreation && !host::ShouldFail(call)) return false;
    Trace("%s refused", call);
    return true;
}

void RegisterDevice(Device* device) {
    std::lock_guard lock(Record().devicesMutex);
    Record().devices.push_back(device);
}

// Erases only the first match; a pointer that is not in the list is ignored.
void UnregisterDevice(Device* device) {
    std::lock_guard lock(Record().devicesMutex);
    auto& devices = Record().devices;
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if (*it == device) {
            devices.erase(it);
            return;
        }
    }
}

// ---- The Direct3D object ----------------------------------------------------------------

HRESULT Direct3D::QueryInterface(REFIID iid, void** object) {
    // IUnknown is answered by QueryAs itself; IDirect3D9 and IDirect3D9Ex are the only other ids
    // passed on to AnswerQuery.
    return QueryAs<IDirect3D9Ex>(this, iid, object, {IID_IDirect3D9, IID_IDirect3D9Ex});
}

Direct3D::~Direct3D() {
    host::RecordCall("IDirect3D9 released");
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    *out = {};
    // snprintf cuts each string to its field and always ends it with a terminator.
    std::snprintf(out->Driver, sizeof out->Driver, "%s", "brask_soft.dll");
    std::snprintf(out->Description, sizeof out->Description, "%s", "Brask software rasterizer");
    std::snprintf(out->DeviceName, sizeof out->DeviceName, "%s", "\\\\.\\DISPLAY1");
    out->DriverVersion = 0x0009000000000001LL;
    out->VendorId = 0xB5A5;
    out->DeviceId = 0x0009;
    return D3D_OK;
}

// The adapter offers the desktop's size in the two formats a desktop can have.
UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    // The only mode is the desktop's size, so each format has at most one; for example R5G6B5 with
    // list16BitModes off has none, and EnumAdapterModes then rejects mode 0.
    if (adapter != 0) return 0;
    if (format == D3DFMT_X8R8G8B8) return 1;
    if (format == D3DFMT_R5G6B5) return Record().settings.list16BitModes ? 1 : 0;
    return 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    // The adapter is checked through the count: a nonzero adapter has zero modes, so every mode
    // index is rejected.
    if (!out || mode >= GetAdapterModeCount(adapter, format)) return D3DERR_INVALIDCALL;
    *out = DesktopDisplayMode();
    // The requested format replaces the desktop's, so the 16-bit listing reports R5G6B5 even on a
    // 32-bit desktop.
    out->Format = format;
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    *out = DesktopDisplayMode();
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT,
                                  D3DFORMAT backBufferFormat, BOOL) {
    // The display format and windowed flag are not consulted; only a colour back buffer format
    // decides.
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    return IsColourFormat(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    // Traced before the format is judged, so refused checks also appear in the trace.
    Trace("CheckDeviceFormat %lu %lu %lu", static_cast<unsigned long>(usage),
          static_cast<unsigned long>(resourceType), static_cast<unsigned long>(checkFormat));
    return FormatSupported(usage, resourceType, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL,
                                             D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    // The software device draws without multisampling only.
    if (samples != D3DMULTISAMPLE_NONE || FormatBytes(format) == 0 || IsYuvFormat(format))
        return D3DERR_NOTAVAILABLE;
    // The single quality level belongs to D3DMULTISAMPLE_NONE, the only type that gets here.
    if (qualityLevels) *qualityLevels = 1;
    return D3D_OK;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    Trace("CheckDepthStencilMatch %lu %lu", static_cast<unsigned long>(renderTargetFormat),
          static_cast<unsigned long>(depthFormat));
    // The refusal settings come before the render-target test, so a refused depth format reports
    // NOTAVAILABLE even beside an invalid render-target format.
    if (Record().settings.refuseDepthFormats || Refused(depthFormat)) return D3DERR_NOTAVAILABLE;
    if (!IsColourFormat(renderTargetFormat)) return D3DERR_INVALIDCALL;
    return Listed(std::begin(kDepthFormats), std::end(kDepthFormats), depthFormat)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
    *caps = CurrentCaps();
    return D3D_OK;
}

HRESULT Direct3D::MakeDevice(UINT adapter, D3DDEVTYPE type, DWORD flags,
                             D3DPRESENT_PARAMETERS* parameters, Device** device) {
    const D3D9StandInSettings& s = Record().settings;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !parameters) return D3DERR_INVALIDCALL;
    const DWORD processing =
        flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                 D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one kind of vertex processing must be asked for.
    if (processing == 0 || (processing & (processing - 1)) != 0) return D3DERR_INVALIDCALL;
    // Injected failures come after argument validation, so bad arguments still report INVALIDCALL.
    if (s.failCreateDevice || host::ShouldFail("IDirect3D9::CreateDevice")) {
        return D3DERR_NOTAVAILABLE;
    }
    if ((flags & D3DCREATE_MIXED_VERTEXPROCESSING) && s.failMixedVertexProcessing) {
        return D3DERR_NOTAVAILABLE;
    }
    // Works on a copy so the caller's parameters are untouched on any failure; they are written
    // back only on success.
    D3DPRESENT_PARAMETERS p = *parameters;
    // Each zero dimension is filled on its own; for example width 0 and height 600 on a 1920 x
    // 1080 desktop give 1920 x 600.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        // A windowed device without a size takes the desktop's.
        D3DDISPLAYMODE desktop = DesktopDisplayMode();
        if (p.BackBufferWidth == 0) p.BackBufferWidth = desktop.Width;
        if (p.BackBufferHeight == 0) p.BackBufferHeight = desktop.Height;
    }
    // Only windowed devices get the desktop format; a full-screen UNKNOWN stays and fails the
    // colour test below.
    if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed) {
        p.BackBufferFormat = DesktopDisplayMode().Format;
    }
    if (!IsColourFormat(p.BackBufferFormat) || p.BackBufferWidth > 16384 ||
        p.BackBufferHeight > 16384 || p.BackBufferCount > 1 ||
        p.MultiSampleType != D3DMULTISAMPLE_NONE) {
        return D3DERR_INVALIDCALL;
    }
    if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat)) {
        return D3DERR_INVALIDCALL;
    }
    // A count of 0 is accepted above and becomes 1 here, and the caller's parameters show the
    // count actually used.
    p.BackBufferCount = 1;
    *parameters = p;
    *device = new Device(this, flags, p, false);
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD flags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) {
    // The result is cleared before any failure, so the caller never keeps a stale pointer.
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    host::RecordCall("IDirect3D9::CreateDevice");
    Device* device = nullptr;
    HRESULT result = MakeDevice(adapter, type, flags, parameters, &device);
    if (FAILED(result)) return result;
    *out = device;
    return D3D_OK;
}

HRESULT Direct3D::CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND, DWORD flags,
                                 D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* mode,
                                 IDirect3DDevice9Ex** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    host::RecordCall("IDirect3D9Ex::CreateDeviceEx");
    // A full-screen device needs its display mode; a windowed one must not have one.
    if (parameters && (parameters->Windowed ? mode != nullptr : mode == nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    Device* device = nullptr;
    HRESULT result = MakeDevice(adapter, type, flags, parameters, &device);
    if (FAILED(result)) return result;
    *out = device;
    return D3D_OK;
}

}  // namespace d3d9

// ---- Entry points and test controls -------------------------------------------------------

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    // Recorded before the checks, so failed calls also reach the host's record.
    host::RecordCall("Direct3DCreate9");
    // A wrong SDK version and an injected failure both give only a null pointer.
    if (sdkVersion != D3D_SDK_VERSION || d3d9::Record().settings.failDirect3DCreate) {
        return nullptr;
    }
    return new d3d9::Direct3D();
}

HRESULT WINAPI Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3d) {
    host::RecordCall("Direct3DCreate9Ex");
    if (!direct3d) return D3DERR_INVALIDCALL;
    *direct3d = nullptr;
    if (sdkVersion != D3D_SDK_VERSION) return D3DERR_INVALIDCALL;
    // Unlike Direct3DCreate9, this entry point tells a wrong SDK version (INVALIDCALL) from an
    // injected failure (NOTAVAILABLE).
    if (d3d9::Record().settings.failDirect3DCreate) return D3DERR_NOTAVAILABLE;
    *direct3d = new d3d9::Direct3D();
    return D3D_OK;
}

D3D9StandInSettings& D3D9StandIn() {
    return d3d9::Record().settings;
}

// Restores default settings and empties the trace; the live-object count and the device list keep
// their contents.
void ResetD3D9StandIn() {
    d3d9::Record().settings = D3D9StandInSettings{};
    ClearD3D9CallTrace();
}

// Returns the stored vector itself rather than a copy, so traces added later show up through the
// same reference.
const std::vector<std::string>& D3D9CallTrace() {
    return d3d9::Record().trace;
}

void ClearD3D9CallTrace() {
    std::lock_guard lock(d3d9::Record().traceMutex);
    d3d9::Record().trace.clear();
}

int D3D9LiveObjectCount() {
    return d3d9::Record().liveObjects.load();
}

// Each device's Lose runs while devicesMutex is held, so Lose must not register or unregister a
// device, since that would lock the same mutex again.
void LoseD3D9Devices() {
    std::lock_guard lock(d3d9::Record().devicesMutex);
    for (d3d9::Device* device : d3d9::Record().devices)
        device->Lose();
}
