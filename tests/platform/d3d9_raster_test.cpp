#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/host/headless.h"

namespace {

// Pre-transformed vertices as the engine writes them: position, rhw, colour, one or two
// texture-coordinate sets.
struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD kTexturedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
struct PlainVertex {
    float x, y, z, rhw;
    DWORD diffuse;
};
constexpr DWORD kPlainFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// A device over a 16 x 8 render target of the given format; each test draws into it and
// reads it back. Runs every check once through the span kernels and once per pixel.
class Raster : public ::testing::Test {
protected:
    void SetUp() override {
        auto fresh = std::make_unique<host::HeadlessHost>();
        host_ = fresh.get();
        previous_ = host::Install(std::move(fresh));
        ResetD3D9StandIn();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 16;
        p.BackBufferHeight = 8;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        p.Windowed = TRUE;
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device_),
                  D3D_OK);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    void TearDown() override {
        if (target_) target_->Release();
        for (IDirect3DTexture9* texture : textures_)
            texture->Release();
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_) {
            EXPECT_EQ(d3d_->Release(), 0u);
        }
        EXPECT_EQ(D3D9LiveObjectCount(), 0);
        ResetD3D9StandIn();
        host::Install(std::move(previous_));
    }

    // Makes a lockable render target of this format current and fills it with `fill`.
    void UseTarget(D3DFORMAT format, DWORD fill) {
        if (target_) target_->Release();
        target_ = nullptr;
        ASSERT_EQ(device_->CreateRenderTarget(16, 8, format, D3DMULTISAMPLE_NONE, 0, TRUE, &target_,
                                              nullptr),
                  D3D_OK);
        ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
        ASSERT_EQ(device_->ColorFill(target_, nullptr, fill), D3D_OK);
        format_ = format;
    }
    // The stored value of a pixel of the current target (16 or 32 bits).
    DWORD At(int x, int y) {
        D3DLOCKED_RECT locked{};
        RECT one{x, y, x + 1, y + 1};
        EXPECT_EQ(target_->LockRect(&locked, &one, D3DLOCK_READONLY), D3D_OK);
        DWORD value = 0;
        std::memcpy(&value, locked.pBits, format_ == D3DFMT_R5G6B5 ? 2 : 4);
        target_->UnlockRect();
        return value;
    }
    // Stores 16 x 8 pixels (their low 16 bits on a 16-bit target) into the current target.
    void WriteTarget(const std::vector<DWORD>& values) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(target_->LockRect(&locked, nullptr, 0), D3D_OK);
        const std::size_t bytes = format_ == D3DFMT_R5G6B5 ? 2 : 4;
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::memcpy(
                static_cast<BYTE*>(locked.pBits) + (i / 16) * locked.Pitch + (i % 16) * bytes,
                &values[i], bytes);
        }
        target_->UnlockRect();
    }
    // A managed texture of w x h texels of A8R8G8B8, set on stage 0.
    IDirect3DTexture9* Texture(int w, int h, const std::vector<DWORD>& texels) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(
            device_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < h; ++y) {
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, texels.data() + y * w,
                        4 * static_cast<std::size_t>(w));
        }
        texture->UnlockRect(0);
        textures_.push_back(texture);
        device_->SetTexture(0, texture);
        return texture;
    }
    void Stage0(DWORD colorOp, DWORD colorArg1, DWORD colorArg2, DWORD alphaOp, DWORD alphaArg1,
                DWORD alphaArg2) {
        device_->SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, colorArg1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, colorArg2);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, alphaArg1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, alphaArg2);
    }
    // A sprite quad as the engine builds it: corners at (x - 0.5, y - 0.5), triangles
    // (TL, TR, BL) and (BR, BL, TR).
    void Quad(float x0, float y0, float x1, float y1, DWORD colour, float u0 = 0, float v0 = 0,
              float u1 = 1, float v1 = 1) {
        const Vertex tl{x0, y0, 0, 1, colour, u0, v0}, tr{x1, y0, 0, 1, colour, u1, v0};
        const Vertex bl{x0, y1, 0, 1, colour, u0, v1}, br{x1, y1, 0, 1, colour, u1, v1};
        const Vertex quad[6] = {tl, tr, bl, br, bl, tr};
        device_->SetFVF(kTexturedFvf);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex)), D3D_OK);
    }

    host::HeadlessHost* host_ = nullptr;
    std::unique_ptr<host::Host> previous_;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* target_ = nullptr;
    D3DFORMAT format_ = D3DFMT_X8R8G8B8;
    std::vector<IDirect3DTexture9*> textures_;
};

// Additive white-on-black counts how often each pixel is drawn: shared edges of a quad and
// of a fan around a point must give every covered pixel exactly one write.
TEST_F(Raster, FillRuleDrawsSharedEdgesOnce) {
    UseTarget(D3DFMT_X8R8G8B8, 0);
    Stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
           D3DTA_CURRENT);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device_->SetFVF(kPlainFvf);
    // A sprite from (1.5, 0.5) to (5.5, 4.5) covers the centres 2..5 x 1..4; a fan of four
    // triangles around (10, 4) over the diamond with corners 2.5 away covers the centres
    // strictly inside it plus those on its upper-left edges.
    const DWORD one = 0xFF010101;
    PlainVertex quad[6] = {{1.5f, 0.5f, 0, 1, one}, {5.5f, 0.5f, 0, 1, one},
                           {1.5f, 4.5f, 0, 1, one}, {5.5f, 4.5f, 0, 1, one},
                           {1.5f, 4.5f, 0, 1, one}, {5.5f, 0.5f, 0, 1, one}};
    PlainVertex fan[6] = {{10, 4, 0, 1, one},    {10, 1.5f, 0, 1, one}, {12.5f, 4, 0, 1, one},
                          {10, 6.5f, 0, 1, one}, {7.5f, 4, 0, 1, one},  {10, 1.5f, 0, 1, one}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(PlainVertex)), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 4, fan, sizeof(PlainVertex)), D3D_OK);
    // The diamond |x - 10| + |y - 4| < 2.5 holds 13 centres; none lies on its edges.
    const char* expected[8] = {
        "................",  //
        "..####..........",  //
        "..####....#.....",  //
        "..####...###....",  //
        "..####..#####...",  //
        ".........###....",  //
        "..........#.....",  //
        "................",
    };
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(At(x, y), expected[y][x] == '#' ? 0xFF010101u : 0xFF000000u) << x << "," << y;
        }
    }
}

TEST_F(Raster, ClippedToViewportTargetAndScissor) {
    UseTarget(D3DFMT_X8R8G8B8, 0);
    Stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
           D3DTA_CURRENT);
    D3DVIEWPORT9 viewport{2, 2, 4, 3, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    RECT scissor{3, 0, 100, 100};
    device_->SetScissorRect(&scissor);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    Quad(-50, -50, 50, 50, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 3 && x < 6 && y >= 2 && y < 5;
            EXPECT_EQ(At(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    }
}

// Twelve pixels over u from -1 to 2 of a four-texel row: pixel k samples texel k - 4 under
// the addressing mode.
TEST_F(Raster, PointSamplingAddressModes) {
    struct Case {
        DWORD mode;
        int texel[12];
    } cases[] = {
        {D3DTADDRESS_CLAMP, {0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3}},
        {D3DTADDRESS_WRAP, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
        {D3DTADDRESS_MIRROR, {3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0}},
    };
    const std::vector<DWORD> row = {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040};
    for (bool perPixel : {false, true}) {
        D3D9StandIn().perPixelOnly = perPixel;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mode);
            UseTarget(D3DFMT_X8R8G8B8, 0);
            Texture(4, 1, row);
            Stage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
                   D3DTA_TEXTURE, D3DTA_DIFFUSE);
            device_->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
            Quad(-0.5f, -0.5f, 11.5f, 0.5f, 0xFFFFFFFF, -1, 0, 2, 1);
            for (int k = 0; k < 12; ++k)
                EXPECT_EQ(At(k, 0), row[c.texel[k]]) << k;
        }
    }
}

// A black and a white texel stretched over four pixels: the texel centres lie at pixel
// positions 0.5 and 2.5, weights in 256ths, rounded.
TEST_F(Raster, BilinearSampling) {
    UseTarget(D3DFMT_X8R8G8B8, 0);
    Texture(2, 1, {0xFF000000, 0xFFFFFFFF});
    Stage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
           D3DTA_DIFFUSE);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    Quad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFF);
    const DWORD grey[4] = {0, 64, 191, 255};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(At(k, 0), 0xFF000000u | grey[k] * 0x010101u) << k;
    }
}

// The blend presets the engine uses, with texel T = (a 192, r 128, g 64, b 32), vertex
// colour C = (a 128, r 255, g 128, b 64) and destination D = (r 32, g 64, b 96); products of
// 8-bit values are rounded to the nearest. A 16-bit target widens D to (33, 65, 99).
TEST_F(Raster, BlendPresetsOnBothDepths) {
    struct Case {
        const char* name;
        DWORD colorOp, colorArg1, alphaOp;
        bool blend;
        DWORD src, dst, op;
        DWORD expected32, expected16;
    } cases[] = {
        // copy: the texel as it is
        {"copy", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, false, 0, 0, 0, 0xFF804020,
         0x8204},
        // alpha blend: a = 192 * 128 / 255 = 96; r = (128 * 96 + 32 * 159) / 255 = 68 ...
        {"alpha blend", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_MODULATE, true, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0xFF444048, 0x4209},
        // tint: r = 128 * 255 / 255, g = 64 * 128 / 255 = 32, b = 32 * 64 / 255 = 8
        {"tint", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, false, 0, 0, 0, 0xFF802008,
         0x8101},
        // add: s * a + d = (128 * 96 + 32 * 255) / 255 = 80 ...
        {"add", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_MODULATE, true, D3DBLEND_SRCALPHA,
         D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF50586C, 0x52CD},
        // subtract: d - s * a, at least 0: (0, 40, 84)
        {"subtract", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_MODULATE, true, D3DBLEND_SRCALPHA,
         D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0xFF002854, 0x014A},
        // complement: 255 - texel
        {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTOP_SELECTARG1,
         false, 0, 0, 0, 0xFF7FBFDF, 0x7DFB},
        // modulate four times, saturated: (255, 129, 32)
        {"modulate 4x", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTOP_SELECTARG1, false, 0, 0, 0,
         0xFFFF8120, 0xFC04},
    };
    for (bool perPixel : {false, true}) {
        D3D9StandIn().perPixelOnly = perPixel;
        for (const Case& c : cases) {
            for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
                SCOPED_TRACE(std::string(c.name) + (format == D3DFMT_R5G6B5 ? " 16" : " 32") +
                             (perPixel ? " per pixel" : ""));
                UseTarget(format, 0xFF204060);
                Texture(1, 1, {0xC0804020});
                Stage0(c.colorOp, c.colorArg1, D3DTA_DIFFUSE, c.alphaOp, D3DTA_TEXTURE,
                       D3DTA_DIFFUSE);
                device_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
                if (c.blend) {
                    device_->SetRenderState(D3DRS_SRCBLEND, c.src);
                    device_->SetRenderState(D3DRS_DESTBLEND, c.dst);
                    device_->SetRenderState(D3DRS_BLENDOP, c.op);
                }
                Quad(0.5f, 0.5f, 2.5f, 1.5f, 0x80FF8040);
                EXPECT_EQ(At(1, 1), format == D3DFMT_R5G6B5 ? c.expected16 : c.expected32);
                EXPECT_EQ(At(0, 1), format == D3DFMT_R5G6B5 ? 0x220Cu : 0xFF204060u);
            }
        }
    }
}

// A key-coloured texel (alpha 0) fails the test "greater than 16" and leaves the target.
TEST_F(Raster, KeyColourAlphaTest) {
    for (bool perPixel : {false, true}) {
        D3D9StandIn().perPixelOnly = perPixel;
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
            UseTarget(format, 0xFF204060);
            Texture(2, 1, {0x00FF00FF, 0xFF112233});
            Stage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
                   D3DTA_TEXTURE, D3DTA_DIFFUSE);
            device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            device_->SetRenderState(D3DRS_ALPHAREF, 16);
            Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFF);
            const bool wide = format == D3DFMT_X8R8G8B8;
            EXPECT_EQ(At(0, 0), wide ? 0xFF204060u : 0x220Cu);
            EXPECT_EQ(At(1, 0), wide ? 0xFF112233u : 0x1106u);
        }
    }
}

// Texel alphas 127, 128 and 129 against the reference 128 under every compare function.
TEST_F(Raster, AlphaTestCompareFunctions) {
    struct Case {
        DWORD func;
        bool passes[3];
    } cases[] = {
        {D3DCMP_NEVER, {false, false, false}},      {D3DCMP_LESS, {true, false, false}},
        {D3DCMP_EQUAL, {false, true, false}},       {D3DCMP_LESSEQUAL, {true, true, false}},
        {D3DCMP_GREATER, {false, false, true}},     {D3DCMP_NOTEQUAL, {true, false, true}},
        {D3DCMP_GREATEREQUAL, {false, true, true}}, {D3DCMP_ALWAYS, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func);
        UseTarget(D3DFMT_X8R8G8B8, 0);
        Texture(3, 1, {0x7F0000FF, 0x800000FF, 0x810000FF});
        Stage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
               D3DTA_DIFFUSE);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device_->SetRenderState(D3DRS_ALPHAREF, 128);
        Quad(-0.5f, -0.5f, 2.5f, 0.5f, 0xFFFFFFFF);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(At(k, 0), c.passes[k] ? 0xFF0000FFu : 0xFF000000u) << k;
        }
    }
}

// Source S = (a 64, r 200, g 100, b 50) over destination D = (a 128, r 40, g 80, b 160) on a
// target with alpha: every factor as the source factor (destination ZERO), then every
// operation with both factors ONE. Channels are listed a, r, g, b.
TEST_F(Raster, BlendFactorsAndOperations) {
    struct Case {
        DWORD src, dst, op;
        DWORD expected;
    } cases[] = {
        {D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x00000000},
        {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x40C86432},
        {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x109D270A},
        {D3DBLEND_INVSRCCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x302B3D28},
        {D3DBLEND_SRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x1032190D},
        {D3DBLEND_INVSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x30964B25},
        {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20643219},
        {D3DBLEND_INVDESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20643219},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x201F1F1F},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20A94513},
        {D3DBLEND_SRCALPHASAT, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x4032190D},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xC0F0B4D2},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x00A01400},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x4000006E},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0x40285032},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0x80C864A0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " " << c.dst << " " << c.op);
        UseTarget(D3DFMT_A8R8G8B8, 0x802850A0);
        Stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
               D3DTA_CURRENT);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, c.src);
        device_->SetRenderState(D3DRS_DESTBLEND, c.dst);
        device_->SetRenderState(D3DRS_BLENDOP, c.op);
        Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0x40C86432);
        EXPECT_EQ(At(0, 0), c.expected);
    }
}

// The span kernels against the per-pixel pipeline over whole rows, wider than the kernels'
// groups: every state they take (texture or diffuse colour, modulated or not, texture or
// diffuse alpha, both alpha tests, no blend or the source-alpha blend) on every target
// format, a texture of mixed alphas (clear, opaque and around the test's reference) over a
// target of mixed pixels, with a diffuse colour of partial alpha; and again with textures
// whose kernel groups are all opaque or all clear, under a diffuse colour of full alpha too.
TEST_F(Raster, SpanKernelsGiveThePerPixelPipelinesPixels) {
    struct Stage {
        const char* name;
        DWORD colorOp, colorArg1, alphaOp, alphaArg1;
    } stages[] = {
        {"texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE},
        {"modulated", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_TEXTURE},
        {"diffuse alpha", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE},
        {"diffuse", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE},
    };
    const DWORD tests[] = {D3DCMP_ALWAYS, D3DCMP_GREATER, D3DCMP_GREATEREQUAL};
    std::vector<DWORD> texels(16 * 8), pixels(16 * 8), groups(16 * 8);
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const DWORD alphas[6] = {0, 255, 0x7F, 0x80, 0x81, next() >> 24};
        texels[i] = (alphas[(next() >> 16) % 6] << 24) | (next() >> 8);
        pixels[i] = next();
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Groups of 8 in turn opaque, clear and mixed.
        const DWORD groupAlphas[3] = {255, 0, texels[i] >> 24};
        groups[i] = (groupAlphas[i / 8 % 3] << 24) | (next() >> 8);
    }
    struct Source {
        const std::vector<DWORD>* texels;
        DWORD diffuse;
    };
    const Source sources[] = {{&texels, 0x90C08040}, {&groups, 0x90C08040}, {&groups, 0xFFC08040}};
    for (const Source& source : sources)
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5}) {
            for (const Stage& stage : stages) {
                for (DWORD test : tests) {
                    for (bool blend : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << stage.name << " format " << format << " test " << test
                                     << " blend " << blend << " diffuse " << source.diffuse
                                     << (source.texels == &groups ? " groups" : " mixed"));
                        std::vector<DWORD> results[2];
                        for (bool perPixel : {false, true}) {
                            D3D9StandIn().perPixelOnly = perPixel;
                            UseTarget(format, 0);
                            WriteTarget(pixels);
                            Texture(16, 8, *source.texels);
                            Stage0(stage.colorOp, stage.colorArg1, D3DTA_DIFFUSE, stage.alphaOp,
                                   stage.alphaArg1, D3DTA_DIFFUSE);
                            device_->SetRenderState(D3DRS_ALPHATESTENABLE, test != D3DCMP_ALWAYS);
                            device_->SetRenderState(D3DRS_ALPHAFUNC, test);
                            device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
                            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
                            device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                            device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                            Quad(-0.5f, -0.5f, 15.5f, 7.5f, source.diffuse);
                            for (int y = 0; y < 8; ++y)
                                for (int x = 0; x < 16; ++x)
                                    results[perPixel].push_back(At(x, y));
                        }
                        EXPECT_EQ(results[0], results[1]);
                    }
                }
            }
        }
}

// Flat shading takes each triangle's first vertex: the strip's second triangle is vertex
// 1's colour. Gouraud interpolates.
TEST_F(Raster, FlatShadingAndIndexedStrips) {
    UseTarget(D3DFMT_X8R8G8B8, 0);
    Stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
           D3DTA_CURRENT);
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device_->SetFVF(kPlainFvf);
    // Strip TL, TR, BL, BR over 4 x 4 pixels: triangle 0 (TL, TR, BL) above the diagonal,
    // triangle 1 below it.
    PlainVertex strip[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000},
                            {3.5f, -0.5f, 0, 1, 0xFF00FF00},
                            {-0.5f, 3.5f, 0, 1, 0xFF0000FF},
                            {3.5f, 3.5f, 0, 1, 0xFFFFFFFF}};
    const WORD indices[5] = {0, 1, 2, 3, 9};  // the last index is out of range: not drawn
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, 3, indices, D3DFMT_INDEX16,
                                              strip, sizeof(PlainVertex)),
              D3D_OK);
    EXPECT_EQ(At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(3, 3), 0xFF00FF00u);
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    PlainVertex ramp[3] = {{-0.5f, 0.5f, 0, 1, 0xFF000000},
                           {7.5f, 0.5f, 0, 1, 0xFFFF0000},
                           {-0.5f, 1.5f, 0, 1, 0xFF000000}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ramp, sizeof(PlainVertex)), D3D_OK);
    // Red is 255 * (x + 0.5) / 8, rounded, and the slanted edge crosses row 1 at x = 3.5.
    EXPECT_EQ(At(2, 1), 0xFF500000u);
    EXPECT_EQ(At(3, 1), 0xFF700000u);
    EXPECT_EQ(At(4, 1), 0xFF000000u);
}

// The back buffer's 16 x 8 presented at scale 2.5 reaches the host as 40 x 20, each frame
// pixel the nearest back-buffer pixel under its centre; presents wait for the next blank.
TEST_F(Raster, PresentScalesAndWaitsForTheBlank) {
    IDirect3DSurface9* back = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    for (int x = 0; x < 16; ++x) {
        RECT column{x, 0, x + 1, 8};
        device_->ColorFill(back, &column, static_cast<DWORD>(x));
    }
    host_->SetRefreshPeriodNanoseconds(1000000);
    RECT dest{0, 0, 40, 20};
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(device_->Present(nullptr, &dest, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(host_->NowNanoseconds() % 1000000, 0u);
    }
    EXPECT_EQ(host_->FramesPresented(), 3);
    host::HeadlessHost::Frame frame = host_->LastFrame();
    ASSERT_EQ(frame.width, 40);
    ASSERT_EQ(frame.height, 20);
    const std::uint32_t columns[10] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(frame.pixels[static_cast<std::size_t>(x)], columns[x]);
    EXPECT_EQ(frame.pixels[39], 15u);
    back->Release();
}

}  // namespace
