/*
 * Turns the built-in shader pack into Direct3D 9 shader objects and keeps what the current device
 * holds: one lazily filled object table per shader kind, a cache of the two bound shaders, the 55
 * vertex declarations and the full-brightness volume texture. SetUpShaders runs once per device.
 * It releases the old objects, then decides the shader flag from the device's two shader model 2
 * flags, the pack load and two probe slots, and loads constant register 0. Every object dies with
 * its device, while the pack itself stays loaded. The bound-shader cache skips repeat writes and
 * flushes the vertex batch before any real change, and ForgetBoundShaders makes the next set reach
 * the device.
 */
#include "engine/graphics/shaders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/shader_pack.h"
#include "engine/graphics/vertex_batch.h"

namespace {

// Code handed to the device must hold this token somewhere after its version token;
// IsShaderCodeWhole checks for it.
constexpr DWORD kShaderEndToken = 0x0000FFFFu;
// 2 families × 3 variants × 9 extra counts (0 to 8) give declarations 0 to 53, and the separate
// layout takes 54, so this product must stay one below kVertexDeclarationCount.
constexpr int kFamilies = 2;
constexpr int kVariants = 3;
constexpr int kMaxExtraTexCoords = 8;

// What the shader set-up made on the current device. It dies with the device; the pack it
// was made from lives on (shader_pack.cpp).
struct ShaderObjectState {
    // Indexed by pack slot. It stays empty until the first PackShader call fills it with nulls,
    // and ReleaseTable empties it again, so a new device starts from nothing.
    std::vector<IDirect3DVertexShader9*> vertex;  // per pack slot, sized on first use
    std::vector<IDirect3DPixelShader9*> pixel;
    IDirect3DVertexShader9* boundVertex = nullptr;
    IDirect3DPixelShader9* boundPixel = nullptr;
    bool boundKnown = false;  // false: the device may hold any shader
    IDirect3DVertexDeclaration9* declarations[kVertexDeclarationCount] = {};
    // Lives in the default pool, so it is filled through a system-memory copy and dies with the
    // device.
    IDirect3DVolumeTexture9* maxBrightness = nullptr;
};
ShaderObjectState gShaders;

// Null while no device exists; every entry point that touches the device tests it first.
IDirect3DDevice9* Device() {
    return GraphicsDevice.device;
}

// The shader object of a slot, made from the pack's code on first use.
template <class Shader, class Make>
Shader* PackShader(std::vector<Shader*>& table, int vertex, int slots, int slot, Make make) {
    if (!Device() || slot < 0 || slot >= slots) return nullptr;
    // The table is sized to every slot of the kind at once (98 304 or 41 472 pointers), so a slot
    // number indexes it directly.
    if (table.empty()) table.assign(slots, nullptr);
    if (table[slot]) return table[slot];
    int size = 0;
    const std::uint8_t* code = ShaderPackCode(vertex, slot, &size);
    // The device reads code up to the end token, so code whose bounds or alignment fail is never
    // passed on. A slot that fails stays null and is tried again on the next call.
    if (!code || !IsShaderCodeWhole(code, size)) return nullptr;
    Shader* shader = nullptr;
    // A negative HRESULT is a failure, and nothing is stored then.
    if (make(reinterpret_cast<const DWORD*>(code), &shader) < 0) return nullptr;
    table[slot] = shader;
    return shader;
}

template <class Shader>
void ReleaseTable(std::vector<Shader*>& table) {
    for (Shader*& shader : table)
        ReleaseObject(shader);
    table.clear();
    // shrink_to_fit hands the room back, and the empty table makes PackShader size it anew on
    // first use.
    table.shrink_to_fit();
}

// ---- Vertex declarations ----

void AddElement(std::vector<D3DVERTEXELEMENT9>* elements, WORD* offset, BYTE type, BYTE usage,
                BYTE usageIndex) {
    // Byte sizes indexed by the D3DDECLTYPE value: FLOAT1 to FLOAT4 are 0 to 3 and D3DCOLOR is 4,
    // so only these five types may be passed.
    static constexpr WORD kTypeBytes[] = {4, 8, 12, 16, 4};
    elements->push_back({0, *offset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex});
    *offset = static_cast<WORD>(*offset + kTypeBytes[type]);
}

// Family 0 is pre-transformed 2-D, family 1 untransformed 3-D; variant 0 has a colour,
// variant 1 also a normal, variant 2 also a specular colour. Then `extra` four-float texture
// coordinates.
std::vector<D3DVERTEXELEMENT9> DeclarationElements(int family, int variant, int extra) {
    std::vector<D3DVERTEXELEMENT9> elements;
    WORD offset = 0;
    if (family == 0) {
        AddElement(&elements, &offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    } else {
        AddElement(&elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    }
    if (variant >= 1) AddElement(&elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    AddElement(&elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (variant >= 2) AddElement(&elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    for (int i = 0; i < extra; ++i) {
        AddElement(&elements, &offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD,
                   static_cast<BYTE>(i));
    }
    // Example: family 1, variant 2, extra 1 places POSITION at 0, NORMAL at 12, COLOR0 at 24,
    // COLOR1 at 28 and TEXCOORD0 at 32, for a 48-byte vertex. D3DDECL_END closes the list as the
    // device expects.
    elements.push_back(D3DDECL_END);
    return elements;
}

// Position, normal, two colours and two two-float texture coordinates.
std::vector<D3DVERTEXELEMENT9> SeparateDeclarationElements() {
    std::vector<D3DVERTEXELEMENT9> elements;
    WORD offset = 0;
    // The offsets come out 0, 12, 24, 28, 32 and 40, for a 48-byte vertex.
    AddElement(&elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    AddElement(&elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    AddElement(&elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    AddElement(&elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    AddElement(&elements, &offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
    AddElement(&elements, &offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1);
    elements.push_back(D3DDECL_END);
    return elements;
}

// ---- The full-brightness volume texture ----

void FillMaxBrightnessTexels(const D3DLOCKED_BOX& box) {
    // Each texel (x, y, z) holds the full-brightness colour of red 2x, green 2y, blue 2z; texel
    // (100, 50, 25), for example, gets ConvertToMaxBrightness(200, 100, 50) = (255, 128, 64). Rows
    // step by RowPitch and slices by SlicePitch, since both may exceed the packed size.
    auto* bytes = static_cast<std::uint8_t*>(box.pBits);
    for (int z = 0; z < kMaxBrightnessTextureSize; ++z) {
        for (int y = 0; y < kMaxBrightnessTextureSize; ++y) {
            std::uint8_t* texel =
                bytes + std::size_t(z) * box.SlicePitch + std::size_t(y) * box.RowPitch;
            for (int x = 0; x < kMaxBrightnessTextureSize; ++x, texel += 4) {
                int r = 255, g = 255, b = 255;
                // Texels whose three coordinates are all below 8, which are colours with every
                // channel under 16, stay white without conversion.
                if (x >= 8 || y >= 8 || z >= 8)
                    ConvertToMaxBrightness(2 * x, 2 * y, 2 * z, &r, &g, &b);
                // X8R8G8B8 lies in memory as blue, green, red, then the unused byte.
                texel[0] = static_cast<std::uint8_t>(b);
                texel[1] = static_cast<std::uint8_t>(g);
                texel[2] = static_cast<std::uint8_t>(r);
                texel[3] = 255;
            }
        }
    }
}

// The cached setter rule for a shader: unchanged (and known) writes nothing, a change draws
// the pending vertices first.
template <class Shader>
int SetShaderCached(Shader*& bound, Shader* shader, HRESULT (IDirect3DDevice9::*set)(Shader*)) {
    if (!Device()) return -1;
    // When boundKnown is false or the force-write flag is set, the value is written even if it
    // matches, since the device may hold something else.
    if (gShaders.boundKnown && bound == shader && !IsForceStateWrite()) return 0;
    // Vertices already batched were meant for the old shader, so they are drawn before the switch.
    FlushVertexBatch();
    (Device()->*set)(shader);
    bound = shader;
    return 0;
}

// Releases both the source and the device texture, so a failure never leaves a half-made texture
// behind, and logs the given line.
int FailMaxBrightness(const char* line, IDirect3DVolumeTexture9* source) {
    LogWrite(line);
    ReleaseObject(source);
    ReleaseObject(gShaders.maxBrightness);
    return -1;
}

}  // namespace

int SetUpShaders() {
    // The previous device's objects are released and both shaders unset first, so the set-up can
    // run again for a new device.
    ReleaseShaderObjects();
    GraphicsDevice.shaderFlag = 0;
    // Shaders are used only when both shader model 2 flags of the device are set. A failed pack
    // load is logged and turns them off.
    if (GraphicsDevice.vertexShader2 && GraphicsDevice.pixelShader2) {
        GraphicsDevice.shaderFlag = 1;
        if (!IsShaderPackLoaded() && !LoadBuiltinShaderPack()) {
            LogWrite("シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
            GraphicsDevice.shaderFlag = 0;
        }
    }
    // Both probe slots must become shader objects, proving the device accepts the pack's code;
    // otherwise the flag falls back to 0.
    if (GraphicsDevice.shaderFlag &&
        (!PackVertexShader(kProbeVertexShaderSlot) || !PackPixelShader(kProbePixelShaderSlot))) {
        GraphicsDevice.shaderFlag = 0;
    }
    LogWrite(GraphicsDevice.shaderFlag ? "プログラマブルシェーダーを使用します\n"
                                       : "プログラマブルシェーダーを使用しません\n");
    // Register 0 of each kind gets these fixed values whatever the flag says.
    const float vertexZero[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const float pixelZero[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    SetVertexShaderConstants(1, 0, vertexZero);
    SetPixelShaderConstants(1, 0, pixelZero);
    return 0;
}

void ReleaseShaderObjects() {
    // The shaders are unset before their objects are released, so the device never holds a
    // released shader.
    if (Device()) ForceShadersOff();
    ReleaseTable(gShaders.vertex);
    ReleaseTable(gShaders.pixel);
}

IDirect3DVertexShader9* PackVertexShader(int slot) {
    return PackShader(gShaders.vertex, 1, kVertexShaderSlots, slot,
                      [](const DWORD* code, IDirect3DVertexShader9** out) {
                          return Device()->CreateVertexShader(code, out);
                      });
}

IDirect3DPixelShader9* PackPixelShader(int slot) {
    return PackShader(gShaders.pixel, 0, kPixelShaderSlots, slot,
                      [](const DWORD* code, IDirect3DPixelShader9** out) {
                          return Device()->CreatePixelShader(code, out);
                      });
}

bool IsShaderCodeWhole(const void* code, int size) {
    // Before any token is read, the code needs at least two tokens (the version token and one
    // more), a whole number of 32-bit tokens and DWORD alignment.
    if (!code || size < 8 || size % 4 != 0 ||
        reinterpret_cast<std::uintptr_t>(code) % alignof(DWORD) != 0) {
        return false;
    }
    const auto* tokens = static_cast<const DWORD*>(code);
    // The search starts after the version token. For size 12, tokens 1 and 2 are examined, and
    // code without the end token is rejected.
    return std::find(tokens + 1, tokens + size / 4, kShaderEndToken) != tokens + size / 4;
}

int SetVertexShaderCached(IDirect3DVertexShader9* shader) {
    return SetShaderCached(gShaders.boundVertex, shader, &IDirect3DDevice9::SetVertexShader);
}

int SetPixelShaderCached(IDirect3DPixelShader9* shader) {
    return SetShaderCached(gShaders.boundPixel, shader, &IDirect3DDevice9::SetPixelShader);
}

void SwitchShadersOff() {
    if (!Device()) return;
    // A shader is unset only when it may be set: a known null means no write, and an unknown one
    // is always written.
    if (!gShaders.boundKnown || gShaders.boundVertex) SetVertexShaderCached(nullptr);
    if (!gShaders.boundKnown || gShaders.boundPixel) SetPixelShaderCached(nullptr);
    // After both calls the cache matches the device, so later sets can be skipped.
    gShaders.boundKnown = true;
}

void ForceShadersOff() {
    if (!Device()) return;
    // Goes straight to the device, with no vertex flush or cache test, and then records both
    // shaders as null.
    Device()->SetVertexShader(nullptr);
    Device()->SetPixelShader(nullptr);
    gShaders.boundVertex = nullptr;
    gShaders.boundPixel = nullptr;
    gShaders.boundKnown = true;
}

// Nulls alone would read as already unset, so boundKnown false makes the next cached set write
// whatever it is given.
void ForgetBoundShaders() {
    gShaders.boundVertex = nullptr;
    gShaders.boundPixel = nullptr;
    gShaders.boundKnown = false;
}

IDirect3DVertexShader9* BoundVertexShader() {
    return gShaders.boundVertex;
}

IDirect3DPixelShader9* BoundPixelShader() {
    return gShaders.boundPixel;
}

void CreateVertexDeclarations() {
    ReleaseVertexDeclarations();
    if (!Device()) return;
    int index = 0;
    // Declaration index = family × 27 + variant × 9 + extra, which GetVertexDeclaration's 0-53
    // range relies on.
    for (int family = 0; family < kFamilies; ++family) {
        for (int variant = 0; variant < kVariants; ++variant) {
            for (int extra = 0; extra <= kMaxExtraTexCoords; ++extra) {
                // The temporary element vector lives until the end of this full expression, so
                // data() stays valid through the call.
                Device()->CreateVertexDeclaration(
                    DeclarationElements(family, variant, extra).data(),
                    &gShaders.declarations[index++]);
            }
        }
    }
    // index is 54 here, the last entry.
    Device()->CreateVertexDeclaration(SeparateDeclarationElements().data(),
                                      &gShaders.declarations[index]);
}

void ReleaseVertexDeclarations() {
    // Unsets both shaders first, then releases all 55 entries.
    if (Device()) ForceShadersOff();
    for (IDirect3DVertexDeclaration9*& declaration : gShaders.declarations)
        ReleaseObject(declaration);
}

IDirect3DVertexDeclaration9* GetVertexDeclaration(int index) {
    return index >= 0 && index < kVertexDeclarationCount ? gShaders.declarations[index] : nullptr;
}

int CreateMaxBrightnessVolumeTexture() {
    ReleaseMaxBrightnessVolumeTexture();
    if (!Device()) return -1;
    const UINT size = kMaxBrightnessTextureSize;
    // One mip level and no usage flags. A default-pool volume texture cannot be locked, so a
    // system-memory twin is filled and copied over by UpdateTexture.
    if (Device()->CreateVolumeTexture(size, size, size, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                      &gShaders.maxBrightness, nullptr) < 0) {
        return FailMaxBrightness(
            "RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しまし"
            "た\n",
            nullptr);
    }
    IDirect3DVolumeTexture9* source = nullptr;
    if (Device()->CreateVolumeTexture(size, size, size, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                      &source, nullptr) < 0) {
        return FailMaxBrightness(
            "RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失"
            "敗しました\n",
            source);
    }
    // Level 0 is locked whole (null box) and written through its pitches.
    D3DLOCKED_BOX box{};
    if (source->LockBox(0, &box, nullptr, 0) < 0) {
        return FailMaxBrightness(
            "RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに"
            "失敗しました\n",
            source);
    }
    FillMaxBrightnessTexels(box);
    source->UnlockBox(0);
    // Copies the system-memory texture's level into the default-pool one; the source is released
    // afterwards either way.
    Device()->UpdateTexture(source, gShaders.maxBrightness);
    ReleaseObject(source);
    return 0;
}

void ReleaseMaxBrightnessVolumeTexture() {
    ReleaseObject(gShaders.maxBrightness);
}

IDirect3DVolumeTexture9* GetMaxBrightnessVolumeTexture() {
    return gShaders.maxBrightness;
}

void ConvertToMaxBrightness(int red, int green, int blue, int* outRed, int* outGreen,
                            int* outBlue) {
    // Inputs are clamped to 0-255 first, so out-of-range values behave as the nearest bound.
    int c[3] = {std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)};
    int out[3] = {255, 255, 255};
    // The maximum channel by the fixed order of comparisons; of the other two the smaller is
    // the minimum (equal ones give the same result either way).
    const int top = (c[1] < c[0] && c[2] < c[0]) ? 0 : (c[1] < c[0]) ? 2 : (c[2] < c[1]) ? 1 : 2;
    // a and b are the two other channels in cyclic order.
    const int a = (top + 1) % 3, b = (top + 2) % 3;
    const int low = c[a] <= c[b] ? a : b;
    const int mid = low == a ? b : a;
    const int max = c[top], min = c[low];
    // Equal max and min (black or any grey) skip the scaling and give white. This also keeps max
    // above 0 for the division below.
    if (max != min) {
        // s is the saturation on a 0-255 scale: the minimum channel becomes 255 - s, and the
        // middle one keeps its place between min and max. Example (200, 100, 50): s = 150 × 255 /
        // 200 = 191, so blue = 64. The green ratio (100 - 50) × 255 / 150 = 85 gives 255 - 191 ×
        // 170 / 255 = 128, so the result is (255, 128, 64). Every division truncates.
        const int s = (max - min) * 255 / max;
        out[low] = 255 - s;
        out[mid] = 255 - s * (255 - (c[mid] - min) * 255 / (max - min)) / 255;
    }
    *outRed = out[0];
    *outGreen = out[1];
    *outBlue = out[2];
}

// The argument is ignored.
int SelectShaderConstantSet(int) {
    return 0;
}
