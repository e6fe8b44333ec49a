// Surfaces, textures, volume textures, buffers, declarations and shaders of the software
// device, with the platform's lock rules.
#include <cstring>

#include "platform/d3d9/device.h"
#include "platform/d3d9/pixel_format.h"

namespace d3d9 {

// Resolves an optional rectangle against a width x height area. A null rect stands for the whole
// area, which fails only when either size is zero. A given rect must be non-empty and lie inside
// the area, with right and bottom exclusive. For a 64 x 32 area, {10,5,64,15} is accepted, while
// {10,5,70,15} is refused.
bool ResolveRect(const RECT* rect, UINT width, UINT height, RECT* out) {
    if (!rect) {
        *out = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        return width > 0 && height > 0;
    }
    // The cast of width and height to LONG lets signed edges be compared with the unsigned size.
    // An edge equal to the size is allowed because right and bottom are one past the last pixel.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > static_cast<LONG>(width) || rect->bottom > static_cast<LONG>(height)) {
        return false;
    }
    *out = *rect;
    return true;
}

namespace {

template <class T>
HRESULT ReturnDevice(Device* device, IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = device;
    // The out pointer has already been written, so a caller with no device gets null back as well
    // as the error. On success the caller owns the added reference and must release it.
    if (!device) return D3DERR_INVALIDCALL;
    device->AddRef();
    return D3D_OK;
}

// Rows are 4-byte aligned, as the platform's pitches are.
int PitchFor(UINT width, D3DFORMAT format) {
    // Rounds the row's byte count up to a multiple of 4. Three pixels of 2 bytes give 6 + 3 = 9,
    // masked to 8. Three pixels of 4 bytes stay at 12.
    return static_cast<int>((width * static_cast<UINT>(FormatBytes(format)) + 3u) & ~3u);
}

// A YUV surface locks whole pixel pairs (YV12: whole 2 x 2 blocks), which share their chroma.
bool YuvRectFits(D3DFORMAT format, const RECT& area) {
    // Formats other than YUV accept any rectangle that ResolveRect passed.
    if (!IsYuvFormat(format)) return true;
    // The top-left corner and the exclusive bottom-right corner are both checked, so a lock may
    // neither start nor end inside a shared chroma unit.
    return YuvSizeFits(format, static_cast<UINT>(area.left), static_cast<UINT>(area.top)) &&
           YuvSizeFits(format, static_cast<UINT>(area.right), static_cast<UINT>(area.bottom));
}

}  // namespace

// A null device is skipped, so resources whose device was detached can still be destroyed.
void ForgetResource(Device* device, LiveObject* resource) {
    if (device) device->Unregister(resource);
}

// ---- Surface ------------------------------------------------------------------------------

Surface::Surface(Device* device, IUnknown* container, UINT width, UINT height, D3DFORMAT format,
                 D3DPOOL pool, DWORD usage, bool lockable)
    : device_(device), container_(container), lockable_(lockable) {
    desc_.Format = format;
    desc_.Type = D3DRTYPE_SURFACE;
    desc_.Usage = usage;
    desc_.Pool = pool;
    desc_.Width = width;
    desc_.Height = height;
    // The pitch must be known before the storage is sized, because SurfaceBytes takes it.
    pitch_ = PitchFor(width, format);
    bits_.assign(SurfaceBytes(format, pitch_, height), 0);
    // A surface with a container, such as a texture level or a back buffer, is not registered with
    // the device. Only its owner is, and the destructor below mirrors this rule.
    if (device_ && !container_) device_->Register(this);
}

Surface::~Surface() {
    if (!container_) ForgetResource(device_, this);
}

HRESULT Surface::QueryInterface(REFIID iid, void** object) {
    return QueryAs<IDirect3DSurface9>(this, iid, object);
}

ULONG Surface::AddRef() {
    // References to a contained surface count on the container, so a level handed out stays alive
    // exactly as long as its texture.
    if (container_) return container_->AddRef();
    return ComObject::AddRef();
}

ULONG Surface::Release() {
    if (container_) return container_->Release();
    return ComObject::Release();
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
    return ReturnDevice<Surface>(device_, device);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    RECT area;
    // The checks refuse a null output, a surface that is not lockable, a second lock before
    // UnlockRect (locks do not nest), a bad rectangle and a misaligned YUV rectangle.
    if (!locked || !lockable_ || locked_ || !ResolveRect(rect, desc_.Width, desc_.Height, &area) ||
        !YuvRectFits(desc_.Format, area)) {
        Trace("LockRect refused");
        return D3DERR_INVALIDCALL;
    }
    // The flags are only traced; they change nothing in how the lock is made.
    Trace("LockRect %ld %ld %ld %ld %lu", static_cast<long>(area.left), static_cast<long>(area.top),
          static_cast<long>(area.right), static_cast<long>(area.bottom),
          static_cast<unsigned long>(flags));
    locked_ = true;
    locked->Pitch = pitch_;
    // Points at the rectangle's top-left pixel: the row for top, advanced by left times the pixel
    // size. With left 2 in a 4-byte format, that adds 8 bytes. The returned pitch still spans
    // whole rows.
    locked->pBits = Row(static_cast<UINT>(area.top)) + area.left * FormatBytes(desc_.Format);
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    // Unlocking a surface that is not locked is an error, not a no-op.
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

void Surface::Poison() {
    // Overwrites every byte of the pixel storage with kD3D9PoisonByte.
    std::memset(bits_.data(), kD3D9PoisonByte, bits_.size());
}

// ---- Texture ------------------------------------------------------------------------------

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : device_(device), pool_(pool) {
    // Only system-memory, managed and scratch textures and dynamic ones lock; a render
    // target's levels never do.
    const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    UINT w = width, h = height;
    // A level count of 0 builds the whole chain down to 1 x 1. For an 8 x 2 texture that gives
    // 8x2, 4x1, 2x1 and 1x1, four levels in all.
    for (UINT level = 0; levels == 0 || level < levels; ++level) {
        // Each level takes the texture as its container, so it does not register itself and its
        // AddRef and Release go to the texture.
        levels_.push_back(new Surface(device, this, w, h, format, pool, usage, lockable));
        // This break also ends the loop when the requested count is larger than the chain can
        // hold.
        if (w == 1 && h == 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    if (device_) device_->Register(this);
}

// The texture owns its levels outright, so they are deleted directly rather than released.
Texture::~Texture() {
    ForgetResource(device_, this);
    for (Surface* level : levels_)
        delete level;
}

HRESULT Texture::QueryInterface(REFIID iid, void** object) {
    return QueryAs<IDirect3DTexture9>(this, iid, object);
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) {
    return ReturnDevice<Texture>(device_, device);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    Surface* surface = Level(level);
    if (!surface) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d;
    surface->GetDesc(&d);
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = d;
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** out) {
    Surface* surface = Level(level);
    if (!out || !surface) return D3DERR_INVALIDCALL;
    // The AddRef goes through the surface to the texture, so the caller's reference keeps the
    // whole texture alive.
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    Surface* surface = Level(level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    Surface* surface = Level(level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->UnlockRect();
}

void Texture::Poison() {
    for (Surface* level : levels_)
        level->Poison();
}

// Clearing the pointer in the texture and in every level makes later ForgetResource and GetDevice
// calls skip the device.
void Texture::DetachDevice() {
    device_ = nullptr;
    for (Surface* level : levels_)
        level->DetachDevice();
}

// ---- Volume texture -----------------------------------------------------------------------

VolumeTexture::VolumeTexture(Device* device, UINT width, UINT height, UINT depth, UINT levels,
                             DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : device_(device), pool_(pool) {
    UINT w = width, h = height, d = depth;
    // The chain is built as for Texture, but depth also halves. A 4 x 4 x 2 volume gives 4x4x2,
    // 2x2x1 and 1x1x1.
    for (UINT level = 0; levels == 0 || level < levels; ++level) {
        Level entry;
        entry.desc = {format, D3DRTYPE_VOLUME, usage, pool, w, h, d};
        entry.rowPitch = PitchFor(w, format);
        // Slices are packed with no padding, one slice being height rows of the 4-byte-aligned row
        // pitch.
        entry.slicePitch = entry.rowPitch * static_cast<int>(h);
        entry.bits.assign(static_cast<std::size_t>(entry.slicePitch) * d, 0);
        levels_.push_back(std::move(entry));
        if (w == 1 && h == 1 && d == 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        d = d > 1 ? d / 2 : 1;
    }
    if (device_) device_->Register(this);
}

HRESULT VolumeTexture::QueryInterface(REFIID iid, void** object) {
    return QueryAs<IDirect3DVolumeTexture9>(this, iid, object);
}

HRESULT VolumeTexture::GetDevice(IDirect3DDevice9** device) {
    return ReturnDevice<VolumeTexture>(device_, device);
}

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
    Level* entry = LevelAt(level);
    if (!entry || !desc) return D3DERR_INVALIDCALL;
    *desc = entry->desc;
    return D3D_OK;
}

HRESULT VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD) {
    Level* entry = LevelAt(level);
    if (!entry || !locked || entry->locked) return D3DERR_INVALIDCALL;
    // Follows the same lock rule as Texture: default-pool volumes lock only when they are dynamic.
    if (pool_ == D3DPOOL_DEFAULT && !(entry->desc.Usage & D3DUSAGE_DYNAMIC)) {
        return D3DERR_INVALIDCALL;
    }
    D3DBOX whole{0, 0, entry->desc.Width, entry->desc.Height, 0, entry->desc.Depth};
    const D3DBOX& b = box ? *box : whole;
    // The box edges are UINT and exclusive, so only emptiness and the far edges need checking.
    if (b.Left >= b.Right || b.Top >= b.Bottom || b.Front >= b.Back ||
        b.Right > entry->desc.Width || b.Bottom > entry->desc.Height ||
        b.Back > entry->desc.Depth) {
        return D3DERR_INVALIDCALL;
    }
    entry->locked = true;
    locked->RowPitch = entry->rowPitch;
    locked->SlicePitch = entry->slicePitch;
    // Offset of the box's front-top-left pixel. With rowPitch 16, slicePitch 64 and 4-byte pixels,
    // the box {Left 3, Top 1, Front 2} starts at 128 + 16 + 12 = 156.
    locked->pBits = entry->bits.data() + static_cast<std::size_t>(b.Front) * entry->slicePitch +
                    static_cast<std::size_t>(b.Top) * entry->rowPitch +
                    static_cast<std::size_t>(b.Left) * FormatBytes(entry->desc.Format);
    return D3D_OK;
}

HRESULT VolumeTexture::UnlockBox(UINT level) {
    Level* entry = LevelAt(level);
    if (!entry || !entry->locked) return D3DERR_INVALIDCALL;
    entry->locked = false;
    return D3D_OK;
}

// ---- Buffers, declarations, shaders -------------------------------------------------------

template <class Interface, class Desc>
HRESULT Buffer<Interface, Desc>::QueryInterface(REFIID iid, void** object) {
    return QueryAs<Interface>(this, iid, object);
}

template <class Interface, class Desc>
HRESULT Buffer<Interface, Desc>::GetDevice(IDirect3DDevice9** device) {
    return ReturnDevice<Buffer>(device_, device);
}

template <class Interface, class Desc>
HRESULT Buffer<Interface, Desc>::Lock(UINT offset, UINT size, void** data, DWORD) {
    if (!data || locked_) return D3DERR_INVALIDCALL;
    // Offset and size 0 lock the whole buffer.
    if (offset == 0 && size == 0) size = desc_.Size;
    // Subtracting instead of adding offset + size avoids a UINT overflow. With Size 100 and offset
    // 90, a size of 20 is refused because 20 > 10. A nonzero offset with size 0 gives a
    // zero-length lock.
    if (offset > desc_.Size || size > desc_.Size - offset) return D3DERR_INVALIDCALL;
    locked_ = true;
    *data = bytes_.data() + offset;
    return D3D_OK;
}

template <class Interface, class Desc>
HRESULT Buffer<Interface, Desc>::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

// Explicit instantiation emits these member definitions for the vertex and index buffer types,
// since the template bodies live only in this file.
template class Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

template <class Interface>
HRESULT Opaque<Interface>::QueryInterface(REFIID iid, void** object) {
    return QueryAs<Interface>(this, iid, object);
}

template <class Interface>
HRESULT Opaque<Interface>::GetDevice(IDirect3DDevice9** device) {
    return ReturnDevice<Opaque>(device_, device);
}

// The member definitions are emitted here for the declaration type and both shader types.
template class Opaque<IDirect3DVertexDeclaration9>;
template class Opaque<IDirect3DVertexShader9>;
template class Opaque<IDirect3DPixelShader9>;

}  // namespace d3d9
