// The rasterizer of the software device: pre-transformed triangles (lists and strips,
// indexed or not) with pixel centres at integer coordinates and the top-left rule, clipped
// to viewport, target and scissor rectangle; the texture stages, alpha test and blending.
//
// Every product of two 8-bit values is rounded to the nearest (Div255), in the stages and in
// the blend. A draw call is looked at once: the state combinations of 2-D drawing (one
// stage, point sampling, no blend or source-alpha blend, a constant modulating colour) run
// through span kernels made for them; everything else takes the per-pixel pipeline. Both
// give the same pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/device.h"
#include "platform/d3d9/pixel_format.h"

namespace d3d9 {
namespace {

using std::uint32_t;

// round(x / 255) for 0 <= x <= 65535.
inline uint32_t Div255(uint32_t x) {
    // Adding 128 first makes the final shift round rather than truncate, and adding x / 256 makes
    // the division by 256 come out as a division by 255. Example 32640 (128 x 255): 32768, plus
    // 128 is 32896, shifted right by 8 gives 128.
    x += 128;
    return (x + (x >> 8)) >> 8;
}
// round(x / 255) for any x >= 0.
inline int Div255Wide(int x) {
    // Doubling x and adding 255 before dividing by 510 is floor(x / 255 + 1/2) in integers. It
    // serves sums that can reach 2 x 255 x 255 (the blend) or 4 x 255 x 255 (MODULATE4X). Example
    // 38300 gives 76855 / 510 = 150.
    return (2 * x + 255) / 510;
}

struct Colour {
    int r, g, b, a;
};

// Splits 0xAARRGGBB into the Colour fields in the r, g, b, a order Component indexes as 0-3. The
// fields are plain ints, so sums can run past 255 and be clamped afterwards.
inline Colour Unpack(uint32_t argb) {
    return {static_cast<int>((argb >> 16) & 255), static_cast<int>((argb >> 8) & 255),
            static_cast<int>(argb & 255), static_cast<int>(argb >> 24)};
}
// Fields must already lie in 0..255: nothing is masked, so a value of 256 would spill into the
// next channel up.
inline uint32_t Pack(const Colour& c) {
    return (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
           (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b);
}

// ---- Vertices -----------------------------------------------------------------------------

constexpr int kMaxSets = 8;

// Where the fields of one vertex lie, from its FVF.
struct Layout {
    // Set for XYZRHW vertices, whose x and y are already screen positions; DrawTriangles draws
    // only these.
    bool pretransformed = false;
    // Byte offset of the diffuse colour inside one vertex, -1 when the FVF has none; specular
    // below works the same way.
    int diffuse = -1;
    int specular = -1;
    // Number of texture-coordinate sets, capped at kMaxSets; texOffset holds each set's byte
    // offset.
    int sets = 0;
    int texOffset[kMaxSets] = {};
    // Bytes one vertex takes. 0 marks an FVF whose position type is not handled, which
    // DrawTriangles rejects.
    UINT size = 0;
};

// Fields are laid out in FVF order: position, normal, point size, diffuse, specular, then the
// coordinate sets. Example: XYZRHW | DIFFUSE | TEX1 with two-float coordinates puts diffuse at 16
// and set 0 at 20, with a size of 28.
Layout LayoutOf(DWORD fvf) {
    Layout layout;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZRHW:
            layout.pretransformed = true;
            // Four floats: x, y, z and rhw.
            offset = 16;
            break;
        case D3DFVF_XYZ:
            offset = 12;
            break;
        default:
            // Any other position type leaves size at 0.
            return layout;
    }
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & D3DFVF_PSIZE) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = static_cast<int>(offset);
        offset += 4;
    }
    // The count field sits in the FVF bits above TEXCOUNT_SHIFT.
    layout.sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (layout.sets > kMaxSets) layout.sets = kMaxSets;
    for (int set = 0; set < layout.sets; ++set) {
        layout.texOffset[set] = static_cast<int>(offset);
        // Coordinate size code: 0 two floats, 1 three, 2 four, 3 one.
        const DWORD code = (fvf >> (16 + 2 * set)) & 3;
        offset += code == 0 ? 8 : code == 1 ? 12 : code == 2 ? 16 : 4;
    }
    layout.size = offset;
    return layout;
}

// Only x and y of the position are kept; z and rhw play no part in this rasterizer.
struct Vertex {
    float x, y;
    Colour diffuse, specular;
    float u[kMaxSets], v[kMaxSets];
};

Vertex ReadVertex(const BYTE* data, const Layout& layout) {
    Vertex vertex{};
    std::memcpy(&vertex.x, data, 4);
    std::memcpy(&vertex.y, data + 4, 4);
    // A vertex without a diffuse colour reads as opaque white and one without specular as zero, so
    // stages that name them get neutral values.
    uint32_t colour = 0xFFFFFFFFu;
    if (layout.diffuse >= 0) std::memcpy(&colour, data + layout.diffuse, 4);
    vertex.diffuse = Unpack(colour);
    colour = 0;
    if (layout.specular >= 0) std::memcpy(&colour, data + layout.specular, 4);
    vertex.specular = Unpack(colour);
    // Each set's u and v are read as two consecutive floats at the set's offset.
    for (int set = 0; set < layout.sets; ++set) {
        std::memcpy(&vertex.u[set], data + layout.texOffset[set], 4);
        std::memcpy(&vertex.v[set], data + layout.texOffset[set] + 4, 4);
    }
    return vertex;
}

// ---- The pipeline as one draw call sets it up -------------------------------------------

struct Sampler {
    // Only level 0 is ever sampled; there is no mip selection.
    const Surface* texture = nullptr;  // level 0
    int width = 0, height = 0;
    DWORD addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
    // True when the magnification filter is linear or above. The minification filter is not
    // consulted.
    bool bilinear = false;
};

// A copy of one enabled texture stage's states, plus the sampler of the texture bound to it.
struct Stage {
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    // True when the stage's result goes to the temp register instead of current.
    bool toTemp;
    int set;  // texture-coordinate set, -1 when the vertices have none for it
    Sampler sampler;
};

// Everything a draw call reads from device state, gathered once before the first triangle, so the
// per-pixel code reads only these fields.
struct Pipeline {
    Surface* target = nullptr;
    // Pixels drawn satisfy left <= x < right and top <= y < bottom.
    RECT clip{};
    // Stages 0 to stageCount - 1 are the enabled ones; entries past that are not filled in.
    int stageCount = 0;
    Stage stages[kD3DTextureStageCount];
    // The texture factor, which D3DTA_TFACTOR arguments read.
    Colour factor{};
    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    int alphaRef = 0;
    bool blend = false;
    DWORD srcBlend = D3DBLEND_ONE, dstBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
    bool flat = false;
    bool specularAdd = false;
    DWORD cull = D3DCULL_NONE;
    // Bits 1, 2, 4 and 8 enable writes of red, green, blue and alpha.
    DWORD writeMask = 0xF;
    // The sets that some textured stage reads; only these get interpolation planes for each
    // triangle.
    bool usesSets[kMaxSets] = {};
    bool usesDiffuse = true;
};

// Reads the device state into a Pipeline for one draw onto target, using the vertex layout to
// decide which coordinate sets exist.
Pipeline BuildPipeline(const DeviceState& state, Surface* target, const Layout& layout) {
    Pipeline p;
    p.target = target;
    const auto& rs = state.renderStates;
    // The clip starts as the viewport rectangle and is cut to the target's size, then to the
    // scissor rectangle when scissoring is on. It can end up empty, which DrawTriangles checks
    // before drawing.
    RECT clip{static_cast<LONG>(state.viewport.X), static_cast<LONG>(state.viewport.Y),
              static_cast<LONG>(state.viewport.X + state.viewport.Width),
              static_cast<LONG>(state.viewport.Y + state.viewport.Height)};
    clip.right = std::min<LONG>(clip.right, static_cast<LONG>(target->Width()));
    clip.bottom = std::min<LONG>(clip.bottom, static_cast<LONG>(target->Height()));
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        clip.left = std::max(clip.left, state.scissor.left);
        clip.top = std::max(clip.top, state.scissor.top);
        clip.right = std::min(clip.right, state.scissor.right);
        clip.bottom = std::min(clip.bottom, state.scissor.bottom);
    }
    p.clip = clip;
    // Stages are read in order up to the first whose colour op is DISABLE, so one disabled stage
    // also disables every stage after it.
    for (DWORD i = 0; i < kD3DTextureStageCount; ++i) {
        const auto& ts = state.stages[i];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        Stage& stage = p.stages[p.stageCount++];
        stage.colorOp = ts[D3DTSS_COLOROP];
        stage.colorArg1 = ts[D3DTSS_COLORARG1];
        stage.colorArg2 = ts[D3DTSS_COLORARG2];
        stage.alphaOp = ts[D3DTSS_ALPHAOP];
        stage.alphaArg1 = ts[D3DTSS_ALPHAARG1];
        stage.alphaArg2 = ts[D3DTSS_ALPHAARG2];
        stage.toTemp = ts[D3DTSS_RESULTARG] == D3DTA_TEMP;
        // Only the low 16 bits select the coordinate set. A set the vertices do not have gives -1;
        // the per-pixel path then reads texel (0, 0).
        const int set = static_cast<int>(ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        stage.set = set < layout.sets ? set : -1;
        Texture* texture = nullptr;
        // Only plain 2-D textures are sampled. Any other bound resource type leaves the stage
        // without a texture, which Combine reads as opaque black.
        if (IDirect3DBaseTexture9* bound = state.textures[i];
            bound && bound->GetType() == D3DRTYPE_TEXTURE) {
            texture = static_cast<Texture*>(static_cast<IDirect3DTexture9*>(bound));
        }
        if (texture) {
            Sampler& s = stage.sampler;
            s.texture = texture->Level(0);
            s.width = static_cast<int>(s.texture->Width());
            s.height = static_cast<int>(s.texture->Height());
            s.addressU = state.samplers[i][D3DSAMP_ADDRESSU];
            s.addressV = state.samplers[i][D3DSAMP_ADDRESSV];
            s.bilinear = state.samplers[i][D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
            // Untextured stages never interpolate coordinates, so only textured stages mark their
            // set as used.
            if (stage.set >= 0) p.usesSets[stage.set] = true;
        }
    }
    p.factor = Unpack(rs[D3DRS_TEXTUREFACTOR]);
    p.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    p.alphaFunc = rs[D3DRS_ALPHAFUNC];
    // Only the low byte of the reference counts, matching alpha values in 0..255.
    p.alphaRef = static_cast<int>(rs[D3DRS_ALPHAREF] & 0xFF);
    p.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    p.srcBlend = rs[D3DRS_SRCBLEND];
    p.dstBlend = rs[D3DRS_DESTBLEND];
    p.blendOp = rs[D3DRS_BLENDOP];
    p.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // Specular is added only when the vertices carry a specular colour.
    p.specularAdd = rs[D3DRS_SPECULARENABLE] != 0 && layout.specular >= 0;
    p.cull = rs[D3DRS_CULLMODE];
    p.writeMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    return p;
}

// ---- Sampling -----------------------------------------------------------------------------

// A texel index under the addressing mode.
inline int Address(int i, int size, DWORD mode) {
    // size must be positive. With size 4, WRAP maps -1 to 3 (C++ % keeps the sign, hence the
    // correction), and MIRROR maps 5 to 2 and -1 to 0 through a period of 8.
    switch (mode) {
        case D3DTADDRESS_WRAP:
            i %= size;
            return i < 0 ? i + size : i;
        case D3DTADDRESS_MIRROR: {
            int period = i % (2 * size);
            if (period < 0) period += 2 * size;
            return period < size ? period : 2 * size - 1 - period;
        }
        default:  // clamp; border and mirror-once read as clamp here
            return i < 0 ? 0 : (i >= size ? size - 1 : i);
    }
}

// Reads one texel of level 0 after addressing both coordinates, so any integer x and y are valid.
// A texture format DecodePixel does not handle reads as 0.
inline uint32_t Texel(const Sampler& s, int x, int y) {
    x = Address(x, s.width, s.addressU);
    y = Address(y, s.height, s.addressV);
    const int bytes = FormatBytes(s.texture->Format());
    return DecodePixel(s.texture->Format(), s.texture->Bits() +
                                                static_cast<std::size_t>(y) * s.texture->Pitch() +
                                                static_cast<std::size_t>(x) * bytes);
}

// The texel coordinate of u in 16.16 fixed point: the texel whose area holds the point.
inline std::int64_t FixedTexel(float u, int size) {
    // Scaling by size spreads u = 0..1 over the texture. floor, not truncation, keeps negative u
    // on the correct side: u = 0.5 on a 64-wide texture gives 32 << 16, and u = -0.01 gives texel
    // -1, which addressing then wraps or clamps. The low 16 bits are the fraction carried when
    // stepping along a span.
    return static_cast<std::int64_t>(std::floor(static_cast<double>(u) * size * 65536.0));
}

// Bilinear: the four texels around the point, weighted in 1/256ths.
uint32_t SampleBilinear(const Sampler& s, float u, float v) {
    // Subtracting half a texel puts texel centres at whole numbers, so x, y is the texel above and
    // to the left of the point. Example: tu = 2.25 gives x = 2 and wu = 64, so texel 2 weighs 192
    // and texel 3 weighs 64.
    const double tu = static_cast<double>(u) * s.width - 0.5;
    const double tv = static_cast<double>(v) * s.height - 0.5;
    const double fu = std::floor(tu), fv = std::floor(tv);
    const int x = static_cast<int>(fu), y = static_cast<int>(fv);
    // The weights are truncated to whole 256ths, 0..255.
    const int wu = static_cast<int>((tu - fu) * 256.0), wv = static_cast<int>((tv - fv) * 256.0);
    const uint32_t t[4] = {Texel(s, x, y), Texel(s, x + 1, y), Texel(s, x, y + 1),
                           Texel(s, x + 1, y + 1)};
    uint32_t out = 0;
    // Each byte of the texels is interpolated on its own. The weights of one row sum to 256 and
    // those of both rows to 65536, so adding 32768 and shifting by 16 rounds to the nearest value.
    for (int shift = 0; shift < 32; shift += 8) {
        const int c[4] = {
            static_cast<int>((t[0] >> shift) & 255), static_cast<int>((t[1] >> shift) & 255),
            static_cast<int>((t[2] >> shift) & 255), static_cast<int>((t[3] >> shift) & 255)};
        const int top = c[0] * (256 - wu) + c[1] * wu;
        const int bottom = c[2] * (256 - wu) + c[3] * wu;
        const int value = (top * (256 - wv) + bottom * wv + 32768) >> 16;
        out |= static_cast<uint32_t>(value) << shift;
    }
    return out;
}

// ---- The texture stages -------------------------------------------------------------------

struct Registers {
    // The values that stage arguments can name for one pixel. Combine refills texture for each
    // stage, while current and temp carry results from one stage to the next.
    Colour diffuse, specular, current, temp, texture;
};

// Channel 0 is red, 1 green, 2 blue, and any other value alpha.
inline int Component(const Colour& c, int channel) {
    return channel == 0 ? c.r : channel == 1 ? c.g : channel == 2 ? c.b : c.a;
}

// One argument's value for a channel (0-2 colour, 3 alpha).
int Argument(DWORD arg, const Registers& regs, const Colour& factor, int channel) {
    // An unknown selector reads the texture factor. ALPHAREPLICATE makes colour channels read
    // alpha, and COMPLEMENT is applied after that, so both flags together give 255 minus alpha.
    const Colour* source;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
            source = &regs.diffuse;
            break;
        case D3DTA_CURRENT:
            source = &regs.current;
            break;
        case D3DTA_TEXTURE:
            source = &regs.texture;
            break;
        case D3DTA_TFACTOR:
            source = &factor;
            break;
        case D3DTA_SPECULAR:
            source = &regs.specular;
            break;
        case D3DTA_TEMP:
            source = &regs.temp;
            break;
        default:
            source = &factor;
            break;
    }
    int value = Component(*source, (arg & D3DTA_ALPHAREPLICATE) ? 3 : channel);
    if (arg & D3DTA_COMPLEMENT) value = 255 - value;
    return value;
}

// Applies one op to two arguments in 0..255, and every result stays in 0..255. Example: MODULATE
// of 200 and 128 is 25600, which rounds to 100. Ops the switch does not list return the first
// argument, as SELECTARG1 would.
int Operate(DWORD op, int a1, int a2, int lerpAlpha) {
    switch (op) {
        case D3DTOP_SELECTARG1:
            return a1;
        case D3DTOP_SELECTARG2:
            return a2;
        case D3DTOP_MODULATE:
            return static_cast<int>(Div255(static_cast<uint32_t>(a1 * a2)));
        case D3DTOP_MODULATE2X:
            // 2 x a1 x a2 passes 65535 only when the rounded result is already above 255, and the
            // min caps it.
            return std::min(255, static_cast<int>(Div255(static_cast<uint32_t>(2 * a1 * a2))));
        case D3DTOP_MODULATE4X:
            // Needs Div255Wide because 4 x a1 x a2 reaches 260100. Example: 4 x 200 x 200 = 160000
            // rounds to 627 and is capped at 255.
            return std::min(255, Div255Wide(4 * a1 * a2));
        case D3DTOP_ADD:
            return std::min(255, a1 + a2);
        case D3DTOP_ADDSIGNED:
            // The -128 bias centres the sum: 100 plus 100 gives 72.
            return std::clamp(a1 + a2 - 128, 0, 255);
        case D3DTOP_ADDSIGNED2X:
            return std::clamp(2 * (a1 + a2 - 128), 0, 255);
        case D3DTOP_SUBTRACT:
            return std::max(0, a1 - a2);
        case D3DTOP_ADDSMOOTH:
            // a1 + a2 - a1 x a2 / 255 is never below the larger argument; the min only guards the
            // top.
            return std::min(255,
                            a1 + a2 - static_cast<int>(Div255(static_cast<uint32_t>(a1 * a2))));
        case D3DTOP_BLENDDIFFUSEALPHA:
        case D3DTOP_BLENDTEXTUREALPHA:
        case D3DTOP_BLENDFACTORALPHA:
        case D3DTOP_BLENDCURRENTALPHA:
            // Weights a1 by lerpAlpha and a2 by the rest. The sum stays within 255 x 255, which
            // Div255 covers; a lerpAlpha of 255 returns a1 exactly.
            return static_cast<int>(
                Div255(static_cast<uint32_t>(a1 * lerpAlpha + a2 * (255 - lerpAlpha))));
        default:
            return a1;
    }
}

// The weight a BLEND*ALPHA op uses, read from the registers before the stage writes its result;
// other ops ignore it.
int LerpAlpha(DWORD op, const Registers& regs, const Colour& factor) {
    switch (op) {
        case D3DTOP_BLENDDIFFUSEALPHA:
            return regs.diffuse.a;
        case D3DTOP_BLENDTEXTUREALPHA:
            return regs.texture.a;
        case D3DTOP_BLENDFACTORALPHA:
            return factor.a;
        case D3DTOP_BLENDCURRENTALPHA:
            return regs.current.a;
        default:
            return 255;
    }
}

// The stages' result for one pixel; `texels` holds each stage's sampled texel.
Colour Combine(const Pipeline& p, Registers regs, const uint32_t* texels) {
    // Stage 0's CURRENT argument therefore reads the diffuse colour; temp starts as transparent
    // black.
    regs.current = regs.diffuse;
    regs.temp = {0, 0, 0, 0};
    for (int i = 0; i < p.stageCount; ++i) {
        const Stage& stage = p.stages[i];
        // A stage without a texture reads opaque black as TEXTURE, so texels[i] is read only for
        // textured stages and may hold anything otherwise.
        regs.texture = stage.sampler.texture ? Unpack(texels[i]) : Colour{0, 0, 0, 255};
        Colour out;
        // Every channel reads the registers as they were before this stage, because out is stored
        // only after alpha, so the order of the channels does not matter.
        const int colourLerp = LerpAlpha(stage.colorOp, regs, p.factor);
        out.r = Operate(stage.colorOp, Argument(stage.colorArg1, regs, p.factor, 0),
                        Argument(stage.colorArg2, regs, p.factor, 0), colourLerp);
        out.g = Operate(stage.colorOp, Argument(stage.colorArg1, regs, p.factor, 1),
                        Argument(stage.colorArg2, regs, p.factor, 1), colourLerp);
        out.b = Operate(stage.colorOp, Argument(stage.colorArg1, regs, p.factor, 2),
                        Argument(stage.colorArg2, regs, p.factor, 2), colourLerp);
        // With the alpha op disabled, the stage passes the current alpha through unchanged.
        if (stage.alphaOp == D3DTOP_DISABLE) {
            out.a = regs.current.a;
        } else {
            out.a = Operate(stage.alphaOp, Argument(stage.alphaArg1, regs, p.factor, 3),
                            Argument(stage.alphaArg2, regs, p.factor, 3),
                            LerpAlpha(stage.alphaOp, regs, p.factor));
        }
        (stage.toTemp ? regs.temp : regs.current) = out;
    }
    // The output is the current register, so a last stage that writes to temp leaves the result of
    // the stages before it.
    Colour result = regs.current;
    // Specular is added to the colour channels only, each saturating at 255; alpha is untouched.
    if (p.specularAdd) {
        result.r = std::min(255, result.r + regs.specular.r);
        result.g = std::min(255, result.g + regs.specular.g);
        result.b = std::min(255, result.b + regs.specular.b);
    }
    return result;
}

// ALWAYS and any unknown function let every pixel pass.
bool AlphaPasses(DWORD func, int alpha, int ref) {
    switch (func) {
        case D3DCMP_NEVER:
            return false;
        case D3DCMP_LESS:
            return alpha < ref;
        case D3DCMP_EQUAL:
            return alpha == ref;
        case D3DCMP_LESSEQUAL:
            return alpha <= ref;
        case D3DCMP_GREATER:
            return alpha > ref;
        case D3DCMP_NOTEQUAL:
            return alpha != ref;
        case D3DCMP_GREATEREQUAL:
            return alpha >= ref;
        default:
            return true;
    }
}

// ---- Blending -----------------------------------------------------------------------------

// A blend factor for one channel (0-2 colour, 3 alpha) in 0..255.
int Factor(DWORD blend, const Colour& s, const Colour& d, int channel) {
    // The two BOTH factors give the source-alpha factor here, and Blend derives the destination's
    // from them. SRCALPHASAT is min(source alpha, 255 - target alpha) for colour and 255 for
    // alpha. Unknown factors act as ONE.
    switch (blend) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_ONE:
            return 255;
        case D3DBLEND_SRCCOLOR:
            return Component(s, channel);
        case D3DBLEND_INVSRCCOLOR:
            return 255 - Component(s, channel);
        case D3DBLEND_SRCALPHA:
        case D3DBLEND_BOTHSRCALPHA:
            return s.a;
        case D3DBLEND_INVSRCALPHA:
        case D3DBLEND_BOTHINVSRCALPHA:
            return 255 - s.a;
        case D3DBLEND_DESTALPHA:
            return d.a;
        case D3DBLEND_INVDESTALPHA:
            return 255 - d.a;
        case D3DBLEND_DESTCOLOR:
            return Component(d, channel);
        case D3DBLEND_INVDESTCOLOR:
            return 255 - Component(d, channel);
        case D3DBLEND_SRCALPHASAT:
            return channel == 3 ? 255 : std::min(s.a, 255 - d.a);
        default:
            return 255;
    }
}

// Blends source s onto target d channel by channel under the pipeline's factors and op; every
// channel of the result is in 0..255.
Colour Blend(const Pipeline& p, const Colour& s, const Colour& d) {
    DWORD srcBlend = p.srcBlend, dstBlend = p.dstBlend;
    // The "both" factors set the destination's factor from the source's.
    if (srcBlend == D3DBLEND_BOTHSRCALPHA) dstBlend = D3DBLEND_INVSRCALPHA;
    if (srcBlend == D3DBLEND_BOTHINVSRCALPHA) dstBlend = D3DBLEND_SRCALPHA;
    int out[4];
    for (int channel = 0; channel < 4; ++channel) {
        const int sc = Component(s, channel), dc = Component(d, channel);
        // Each weighted term is at most 255 x 255, so a sum reaches 130050 and needs Div255Wide.
        // Example: ADD with source 200 at alpha 128 over 100 gives 200 x 128 + 100 x 127 = 38300,
        // which rounds to 150.
        const int sf = sc * Factor(srcBlend, s, d, channel);
        const int df = dc * Factor(dstBlend, s, d, channel);
        int value;
        switch (p.blendOp) {
            case D3DBLENDOP_SUBTRACT:
                value = Div255Wide(std::max(0, sf - df));
                break;
            case D3DBLENDOP_REVSUBTRACT:
                value = Div255Wide(std::max(0, df - sf));
                break;
            // MIN and MAX compare the raw colours and ignore both factors.
            case D3DBLENDOP_MIN:
                value = std::min(sc, dc);
                break;
            case D3DBLENDOP_MAX:
                value = std::max(sc, dc);
                break;
            default:
                value = Div255Wide(sf + df);
                break;
        }
        // Subtraction is clamped at 0 before rounding, and every result is capped at 255 so Pack
        // gets valid fields.
        out[channel] = std::min(255, value);
    }
    return {out[0], out[1], out[2], out[3]};
}

// ---- Triangle set-up ----------------------------------------------------------------------

// An attribute over the triangle: a(x, y) = base + dx * (x - x0) + dy * (y - y0).
struct Plane {
    // base is the value at (x0, y0), the first vertex; dx and dy are the change per pixel step in
    // x and y.
    double base = 0, dx = 0, dy = 0;
    double At(double x, double y, double x0, double y0) const {
        return base + dx * (x - x0) + dy * (y - y0);
    }
};

// Solves for the gradient that fits the three vertex values. area is twice the signed triangle
// area and must be nonzero. Example: vertices (0,0), (4,0) and (0,2) with values 0, 4 and 0 give
// area 8, dx = (4 x 2 - 0) / 8 = 1 and dy = 0.
Plane MakePlane(const Vertex* v[3], double area, double a0, double a1, double a2) {
    const double x10 = v[1]->x - v[0]->x, y10 = v[1]->y - v[0]->y;
    const double x20 = v[2]->x - v[0]->x, y20 = v[2]->y - v[0]->y;
    Plane plane;
    plane.base = a0;
    plane.dx = ((a1 - a0) * y20 - (a2 - a0) * y10) / area;
    plane.dy = ((a2 - a0) * x10 - (a1 - a0) * x20) / area;
    return plane;
}

struct Triangle {
    const Vertex* v[3];  // in drawing order; v[0] gives the flat colour
    // Twice the signed area; its sign gives the winding that culling tests.
    double area;
    double x0, y0;
    // v_ holds the v-coordinate planes. u and v_ are filled only for sets in usesSets.
    Plane u[kMaxSets], v_[kMaxSets];
    Plane colour[8];  // diffuse r g b a, specular r g b a (Gouraud only)
};

// The x of an edge at row y; the same endpoints in the same order give the same x, so two
// triangles that share an edge agree on every row.
inline double EdgeX(const Vertex* top, const Vertex* bottom, double y) {
    // Each edge is evaluated only for rows with top->y <= y < bottom->y, since rows are whole
    // numbers below the ceiling of the lower end. That range is empty when both ends share a y, so
    // the division never sees zero.
    return top->x + (y - top->y) * (static_cast<double>(bottom->x) - top->x) /
                        (static_cast<double>(bottom->y) - top->y);
}

// Orders by y, then by x on a tie, so sorting puts the topmost vertex in s[0] and the lowest in
// s[2].
inline bool Above(const Vertex* a, const Vertex* b) {
    return a->y < b->y || (a->y == b->y && a->x < b->x);
}

// ---- Span kernels for 2-D drawing ---------------------------------------------------------

enum class TestKind { kNone, kGreater, kGreaterEqual };

// The span kernels are built twice on x86-64 with GCC: for the baseline and for AVX2, the
// loader picking one by the processor (not under ThreadSanitizer, whose hooks cannot run in
// the loader's picking code).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define SPAN_CALL __attribute__((target_clones("avx2", "default")))
#else
#define SPAN_CALL
#endif
// Forces the lane helpers into each built copy of a kernel.
#define SPAN_INLINE [[gnu::always_inline]] inline

// The lane helpers take and return whole registers but are always inlined into the kernels,
// so no call passes a vector between differently built functions.
#pragma GCC diagnostic ignored "-Wpsabi"

// A group of 8 pixels of a 32-bit target: one AVX2 register of pixels, or its 16 byte
// channels held in two registers of 16-bit lanes (blue and red; green and alpha), where
// every product of two channels fits.
typedef std::uint32_t PixelLanes __attribute__((vector_size(32)));
typedef std::uint16_t ChannelLanes __attribute__((vector_size(32)));
// Eight 32-bit pixels fill one 32-byte vector.
constexpr int kGroup = 8;

struct Channels {
    ChannelLanes low, high;  // 0x00RR00BB and 0x00AA00GG in each 32-bit pair of lanes
};

// memcpy loads the 32 bytes with no alignment requirement, so a span may start at any pixel.
SPAN_INLINE PixelLanes LoadGroup(const void* p) {
    PixelLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// Masking keeps each pixel's red and blue in two 16-bit lanes; shifting by 8 first does the same
// for alpha and green. This leaves room for a 255 x 255 product in every lane, and JoinGroup
// shifts the second half back to rebuild the pixels.
SPAN_INLINE Channels SplitGroup(PixelLanes v) {
    return {(ChannelLanes)(v & 0x00FF00FFu), (ChannelLanes)((v >> 8) & 0x00FF00FFu)};
}
SPAN_INLINE PixelLanes JoinGroup(const Channels& c) {
    return (PixelLanes)c.low | ((PixelLanes)c.high << 8);
}
// Div255 lane by lane: x + 128 + (x + 128) / 256 stays below 65536 for x up to 255 * 255.
SPAN_INLINE ChannelLanes Div255Lanes(ChannelLanes x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Whether every lane of a comparison's result is true.
SPAN_INLINE bool AllLanes(PixelLanes test) {
    // A vector comparison sets a true lane to all ones and a false one to zero, so four all-ones
    // 64-bit words mean all eight lanes passed.
    std::uint64_t q[4];
    std::memcpy(q, &test, sizeof q);
    return (q[0] & q[1] & q[2] & q[3]) == ~std::uint64_t{0};
}

// Whole groups of a span onto a 32-bit target by the rules of ShadeSpan below, which draws
// the rest; returns the pixels done. The blend needs no cases: a clear source gives the
// target back (d * 255 / 255 rounds to d) and an opaque one itself, as in the span.
template <bool kModulate, TestKind kTest, bool kBlend>
SPAN_INLINE int ShadeGroups(const uint32_t* src, int count, uint32_t modulator, int ref,
                            uint32_t opaque, BYTE* out) {
    // The modulator is broadcast to every lane and split like the pixels, so each channel lane
    // multiplies by the matching channel of the modulator.
    const Channels m = SplitGroup(PixelLanes{} + modulator);
    int i = 0;
    for (; i + kGroup <= count; i += kGroup) {
        Channels c = SplitGroup(LoadGroup(src + i));
        if constexpr (kModulate) {
            c.low = Div255Lanes(c.low * m.low);
            c.high = Div255Lanes(c.high * m.high);
        }
        // Each 32-bit lane of high holds 0x00AA00GG, so shifting by 16 leaves only the alpha,
        // after modulation.
        const PixelLanes a = (PixelLanes)c.high >> 16;
        if constexpr (kBlend && kTest == TestKind::kNone) {
            // A group of opaque sources is those sources, one of clear sources the target
            // (the blend's rounding gives x * 255 / 255 back as x): tiles are mostly both.
            if (AllLanes(a == 255u)) {
                // On an X8R8G8B8 target, opaque sets the unused byte; on A8R8G8B8 it is 0 and the
                // source alpha is stored.
                const PixelLanes value = JoinGroup(c) | opaque;
                std::memcpy(out + 4 * i, &value, sizeof value);
                continue;
            }
            if (AllLanes(a == 0u)) {
                // Only an X8R8G8B8 target changes, with its unused byte set to 0xFF as the span
                // loop does for each pixel; any other target keeps its pixels.
                if (opaque != 0) {
                    const PixelLanes value = LoadGroup(out + 4 * i) | opaque;
                    std::memcpy(out + 4 * i, &value, sizeof value);
                }
                continue;
            }
        }
        PixelLanes d{};
        // The target is read only when the blend or the alpha test needs it.
        if constexpr (kBlend || kTest != TestKind::kNone) d = LoadGroup(out + 4 * i);
        if constexpr (kBlend) {
            // Alpha is placed in both 16-bit halves so it multiplies both channels of each lane.
            // The alpha lane itself becomes a x a plus the target alpha x (255 - a), the sum Blend
            // forms for SRCALPHA and INVSRCALPHA.
            const ChannelLanes as = (ChannelLanes)(a | a << 16), ia = 255 - as;
            const Channels t = SplitGroup(d);
            c.low = Div255Lanes(c.low * as + t.low * ia);
            c.high = Div255Lanes(c.high * as + t.high * ia);
        }
        PixelLanes value = JoinGroup(c) | opaque;
        if constexpr (kTest != TestKind::kNone) {
            const uint32_t reference = static_cast<uint32_t>(ref);
            // The comparison uses the modulated source alpha from before the blend, as the span
            // loop does. Passing lanes are all ones and take value; failing lanes keep the target
            // d.
            const PixelLanes pass = kTest == TestKind::kGreater ? (PixelLanes)(a > reference)
                                                                : (PixelLanes)(a >= reference);
            value = d ^ ((value ^ d) & pass);
        }
        std::memcpy(out + 4 * i, &value, sizeof value);
    }
    // The count of pixels done is a multiple of 8; ShadeSpan draws the remainder.
    return i;
}

// One span of source colours (0xAARRGGBB) onto the target, with the modulating colour,
// the alpha test and the blend fixed at compile time. Each pixel follows the same rules as
// the per-pixel pipeline; a 32-bit target takes whole groups first.
template <bool kWide, bool kModulate, TestKind kTest, bool kBlend>
SPAN_CALL void ShadeSpan(const uint32_t* src, int count, uint32_t modulator, int ref,
                         uint32_t opaque, BYTE* out) {
    // Each modulator channel multiplies the matching source channel through Div255. A modulator of
    // 0xFFFFFFFF leaves colours unchanged, since x x 255 rounds back to x.
    const uint32_t mr = (modulator >> 16) & 255, mg = (modulator >> 8) & 255, mb = modulator & 255,
                   ma = modulator >> 24;
    int i = 0;
    // kWide means a 32-bit target, which takes whole groups first. On R5G6B5 targets every pixel
    // goes through the loop below.
    if constexpr (kWide)
        i = ShadeGroups<kModulate, kTest, kBlend>(src, count, modulator, ref, opaque, out);
    for (; i < count; ++i) {
        uint32_t s = src[i];
        uint32_t a = s >> 24, r = (s >> 16) & 255, g = (s >> 8) & 255, b = s & 255;
        if constexpr (kModulate) {
            r = Div255(r * mr);
            g = Div255(g * mg);
            b = Div255(b * mb);
            a = Div255(a * ma);
        }
        if constexpr (kTest == TestKind::kGreater) {
            // A failing pixel leaves the target untouched. The test uses alpha after modulation.
            if (static_cast<int>(a) <= ref) continue;
        } else if constexpr (kTest == TestKind::kGreaterEqual) {
            if (static_cast<int>(a) < ref) continue;
        }
        if constexpr (kBlend) {
            // The blend of an opaque texel gives the texel, that of a clear one the target
            // (rounding takes x * 255 / 255 back to x): keyed sprites are mostly both.
            if (a == 0) {
                if constexpr (kWide) {
                    if (opaque != 0) {
                        uint32_t d;
                        std::memcpy(&d, out + 4 * i, 4);
                        d |= opaque;
                        std::memcpy(out + 4 * i, &d, 4);
                    }
                }
                continue;
            }
        }
        // An opaque source skips the blend, which would only give it back. On an R5G6B5 target the
        // pixel is widened as DecodePixel does, so the blend sees the same 8-bit values the
        // per-pixel pipeline would.
        if (kBlend && a != 255) {
            uint32_t d;
            if constexpr (kWide) {
                std::memcpy(&d, out + 4 * i, 4);
            } else {
                std::uint16_t v;
                std::memcpy(&v, out + 2 * i, 2);
                d = DecodePixel(D3DFMT_R5G6B5, reinterpret_cast<const BYTE*>(&v));
            }
            const uint32_t ia = 255 - a;
            r = Div255(r * a + ((d >> 16) & 255) * ia);
            g = Div255(g * a + ((d >> 8) & 255) * ia);
            b = Div255(b * a + (d & 255) * ia);
            // Example: red 200 at alpha 128 over a target red of 100 gives 38300, which rounds to
            // 150.
            a = Div255(a * a + (d >> 24) * ia);
        }
        if constexpr (kWide) {
            const uint32_t value = (a << 24) | (r << 16) | (g << 8) | b | opaque;
            std::memcpy(out + 4 * i, &value, 4);
        } else {
            // Keeps the high bits of each channel, as EncodePixel stores R5G6B5; alpha is dropped.
            const std::uint16_t value =
                static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            std::memcpy(out + 2 * i, &value, 2);
        }
    }
}

using SpanKernel = void (*)(const uint32_t*, int, uint32_t, int, uint32_t, BYTE*);

template <bool kWide, bool kModulate, TestKind kTest>
SpanKernel PickBlend(bool blend) {
    return blend ? &ShadeSpan<kWide, kModulate, kTest, true>
                 : &ShadeSpan<kWide, kModulate, kTest, false>;
}
template <bool kWide, bool kModulate>
SpanKernel PickTest(TestKind test, bool blend) {
    switch (test) {
        case TestKind::kGreater:
            return PickBlend<kWide, kModulate, TestKind::kGreater>(blend);
        case TestKind::kGreaterEqual:
            return PickBlend<kWide, kModulate, TestKind::kGreaterEqual>(blend);
        default:
            return PickBlend<kWide, kModulate, TestKind::kNone>(blend);
    }
}
// PickKernel, PickTest and PickBlend turn the runtime flags into one of 24 ShadeSpan instances (2
// widths x 2 modulations x 3 tests x 2 blends), so no flag is tested inside the span.
SpanKernel PickKernel(bool wide, bool modulate, TestKind test, bool blend) {
    if (wide) {
        return modulate ? PickTest<true, true>(test, blend) : PickTest<true, false>(test, blend);
    }
    return modulate ? PickTest<false, true>(test, blend) : PickTest<false, false>(test, blend);
}

// What a draw call's fast path needs: set when the state is one 2-D drawing uses.
struct FastPlan {
    // Set only when every state of the draw call fits a kernel; otherwise every triangle takes the
    // per-pixel pipeline.
    bool usable = false;
    bool textured = false;
    bool textureAlpha = true;  // the texel's alpha is used (else the diffuse alpha alone)
    // The modulator carries the diffuse colour; otherwise its colour channels are 255.
    bool modulateColour = false;
    // The modulator carries the diffuse alpha; otherwise its alpha is 255.
    bool modulateAlpha = false;
    TestKind test = TestKind::kNone;
    bool blend = false;
    // True for the two 32-bit targets, false for R5G6B5.
    bool wide = true;
};

// Exact equality, so an argument with COMPLEMENT or ALPHAREPLICATE never matches, and such draws
// take the per-pixel pipeline.
bool IsArg(DWORD arg, DWORD which) {
    return arg == which;
}

// Returns an unusable plan as soon as a state falls outside what the kernels do. That includes a
// target format other than the three listed, more than one stage, specular, a partial write mask,
// or an alpha test other than GREATER or GREATEREQUAL. It also includes a blend other than source
// alpha or plain replace, a stage writing to temp, and any ops or arguments besides the
// combinations checked below.
FastPlan PlanFastPath(const Pipeline& p) {
    FastPlan plan;
    const D3DFORMAT target = p.target->Format();
    if (target != D3DFMT_X8R8G8B8 && target != D3DFMT_A8R8G8B8 && target != D3DFMT_R5G6B5) {
        return plan;
    }
    plan.wide = target != D3DFMT_R5G6B5;
    if (p.stageCount > 1 || p.specularAdd || p.writeMask != 0xF) return plan;
    // ALWAYS stays TestKind::kNone; any other function needs the per-pixel test.
    if (p.alphaTest) {
        if (p.alphaFunc == D3DCMP_GREATER) {
            plan.test = TestKind::kGreater;
        } else if (p.alphaFunc == D3DCMP_GREATEREQUAL) {
            plan.test = TestKind::kGreaterEqual;
        } else if (p.alphaFunc != D3DCMP_ALWAYS) {
            return plan;
        }
    }
    if (p.blend) {
        const bool sourceAlpha = p.srcBlend == D3DBLEND_SRCALPHA &&
                                 p.dstBlend == D3DBLEND_INVSRCALPHA && p.blendOp == D3DBLENDOP_ADD;
        // ONE and ZERO with ADD writes the source unchanged, so it runs as no blend.
        const bool replace = p.srcBlend == D3DBLEND_ONE && p.dstBlend == D3DBLEND_ZERO &&
                             p.blendOp == D3DBLENDOP_ADD;
        if (!sourceAlpha && !replace) return plan;
        plan.blend = sourceAlpha;
    }
    // Without stages, Combine returns the diffuse colour, which the kernels get as the flat colour
    // with the modulator left at 0xFFFFFFFF.
    if (p.stageCount == 0) {
        plan.usable = true;  // the diffuse colour as it is
        return plan;
    }
    const Stage& s = p.stages[0];
    if (s.toTemp) return plan;
    const bool texColour = s.colorOp == D3DTOP_SELECTARG1 && IsArg(s.colorArg1, D3DTA_TEXTURE);
    const bool modColour =
        s.colorOp == D3DTOP_MODULATE &&
        ((IsArg(s.colorArg1, D3DTA_TEXTURE) && IsArg(s.colorArg2, D3DTA_DIFFUSE)) ||
         (IsArg(s.colorArg1, D3DTA_DIFFUSE) && IsArg(s.colorArg2, D3DTA_TEXTURE)));
    const bool diffuseColour =
        (s.colorOp == D3DTOP_SELECTARG1 && IsArg(s.colorArg1, D3DTA_DIFFUSE)) ||
        (s.colorOp == D3DTOP_SELECTARG2 && IsArg(s.colorArg2, D3DTA_DIFFUSE));
    const bool texAlpha = s.alphaOp == D3DTOP_SELECTARG1 && IsArg(s.alphaArg1, D3DTA_TEXTURE);
    const bool modAlpha =
        s.alphaOp == D3DTOP_MODULATE &&
        ((IsArg(s.alphaArg1, D3DTA_TEXTURE) && IsArg(s.alphaArg2, D3DTA_DIFFUSE)) ||
         (IsArg(s.alphaArg1, D3DTA_DIFFUSE) && IsArg(s.alphaArg2, D3DTA_TEXTURE)));
    const bool diffuseAlpha =
        (s.alphaOp == D3DTOP_SELECTARG1 && IsArg(s.alphaArg1, D3DTA_DIFFUSE)) ||
        (s.alphaOp == D3DTOP_SELECTARG2 && IsArg(s.alphaArg2, D3DTA_DIFFUSE));
    // A stage that selects diffuse for both colour and alpha needs no texture either.
    if (diffuseColour && diffuseAlpha) {
        plan.usable = true;
        return plan;
    }
    // Otherwise colour must come from the texture, alone or times diffuse. Alpha must come from
    // the texture, texture times diffuse, or diffuse alone.
    if (!(texColour || modColour) || !(texAlpha || modAlpha || diffuseAlpha)) return plan;
    const Sampler& sampler = s.sampler;
    // The kernels sample by point, and need a texture and a coordinate set the vertices supply.
    if (!sampler.texture || sampler.bilinear || s.set < 0) return plan;
    plan.textured = true;
    plan.modulateColour = modColour;
    // For diffuse-only alpha, the texel alpha is forced to 255 on fetch and the modulator carries
    // the diffuse alpha, giving 255 x a / 255 = a. A diffuse alpha of 128 thus yields 128 whatever
    // the texel holds.
    plan.textureAlpha = !diffuseAlpha;
    plan.modulateAlpha = modAlpha || diffuseAlpha;
    plan.usable = true;
    return plan;
}

// Texels of one span for the kernels, decoded as the format says, the unused alpha made
// opaque when the stage reads no texture alpha.
template <D3DFORMAT kFormat>
void DecodeRun(const BYTE* row, std::int64_t u, std::int64_t su, int count, uint32_t orMask,
               uint32_t* out) {
    // Bytes per texel of the two 32-bit formats; every other format decoded here uses 2.
    constexpr int kBytes = kFormat == D3DFMT_A8R8G8B8 || kFormat == D3DFMT_X8R8G8B8 ? 4 : 2;
    for (int i = 0; i < count; ++i, u += su) {
        // u >> 16 is the column. The caller has checked that every column lies within the row, so
        // no addressing is applied.
        out[i] = DecodePixel(kFormat, row + (u >> 16) * kBytes) | orMask;
    }
}

// The source colours of a textured span: straight from the texture row when it already
// holds them, else decoded into `buffer`.
const uint32_t* FetchSpan(const Sampler& s, bool keepAlpha, std::int64_t fu, std::int64_t su,
                          std::int64_t fv, std::int64_t sv, int count, uint32_t* buffer) {
    // With keepAlpha false, each texel gets alpha 0xFF.
    const uint32_t orMask = keepAlpha ? 0u : 0xFF000000u;
    // u and v change linearly along the span, so the first and last texel bound every column and
    // row it reads.
    const std::int64_t lastU = fu + su * (count - 1), lastV = fv + sv * (count - 1);
    const std::int64_t c0 = std::min(fu, lastU) >> 16, c1 = std::max(fu, lastU) >> 16;
    const std::int64_t r0 = std::min(fv, lastV) >> 16, r1 = std::max(fv, lastV) >> 16;
    // The row path needs one texture row for the whole span (sv == 0), with every column inside
    // the texture. For example fu = 3 << 16, su = 65536 and count 10 read columns 3 to 12, which
    // needs a width of at least 13.
    if (sv == 0 && c0 >= 0 && c1 < s.width && r0 >= 0 && r1 < s.height) {
        const BYTE* row = s.texture->Bits() + static_cast<std::size_t>(r0) * s.texture->Pitch();
        switch (s.texture->Format()) {
            case D3DFMT_A8R8G8B8:
                // An A8R8G8B8 run at one texel per pixel, with alpha kept, is already the kernel's
                // input, so the kernel reads the texture row itself without a copy.
                if (su == 65536 && keepAlpha) {
                    return reinterpret_cast<const uint32_t*>(row) + (fu >> 16);
                }
                DecodeRun<D3DFMT_A8R8G8B8>(row, fu, su, count, orMask, buffer);
                return buffer;
            case D3DFMT_X8R8G8B8:
                DecodeRun<D3DFMT_X8R8G8B8>(row, fu, su, count, orMask, buffer);
                return buffer;
            case D3DFMT_R5G6B5:
                DecodeRun<D3DFMT_R5G6B5>(row, fu, su, count, orMask, buffer);
                return buffer;
            case D3DFMT_A1R5G5B5:
                DecodeRun<D3DFMT_A1R5G5B5>(row, fu, su, count, orMask, buffer);
                return buffer;
            case D3DFMT_A4R4G4B4:
                DecodeRun<D3DFMT_A4R4G4B4>(row, fu, su, count, orMask, buffer);
                return buffer;
            // Other formats fall through to the general loop.
            default:
                break;
        }
    }
    // The general case addresses each texel on its own (wrap, mirror or clamp), for spans that
    // cross the texture's edges or its rows.
    for (int i = 0; i < count; ++i, fu += su, fv += sv) {
        buffer[i] = Texel(s, static_cast<int>(fu >> 16), static_cast<int>(fv >> 16)) | orMask;
    }
    return buffer;
}

// A draw call's fast path, once per triangle colour: the kernel and what it reads.
struct FastDraw {
    const FastPlan* plan;
    const Pipeline* pipeline;
    SpanKernel kernel;
    // 0xFFFFFFFF, which changes nothing, unless the plan modulates.
    uint32_t modulator;
    // 0xFF000000 for an X8R8G8B8 target, else 0.
    uint32_t opaque;
    // The triangle's diffuse colour, packed; it is the source of every untextured span.
    uint32_t flat;
    // The device's scratch colours, at least the clip width long.
    uint32_t* buffer;
    // Bytes per target pixel, 4 or 2.
    int bytes;

    // Gathers count source colours, either the texels along the span or the flat colour repeated,
    // and has the kernel write them from out onward.
    void Span(int count, std::int64_t fu, std::int64_t su, std::int64_t fv, std::int64_t sv,
              BYTE* out) const {
        const uint32_t* src;
        if (plan->textured) {
            src = FetchSpan(pipeline->stages[0].sampler, plan->textureAlpha, fu, su, fv, sv, count,
                            buffer);
        } else {
            std::fill_n(buffer, count, flat);
            src = buffer;
        }
        kernel(src, count, modulator, pipeline->alphaRef, opaque, out);
    }
};

// Two triangles of a list that make the axis-aligned rectangle a sprite or box is drawn as:
// (TL, TR, BL) then (BR, BL, TR), texture coordinates along the axes, one colour. Their
// pixels are those whose centres lie inside the rectangle (top-left rule), so it is filled
// row by row without the triangles' edge walks.
bool IsRectangle(const Vertex* a, const Vertex* b, int set) {
    // a is one list triangle and b the next. b's second and third vertices must equal a's BL and
    // TR byte for byte, and the corners must share x and y pairwise. Only TL and BR diffuse are
    // compared here; the caller checks the other corners of a against a[0], or relies on flat
    // shading.
    const Vertex &tl = a[0], &tr = a[1], &bl = a[2], &br = b[0];
    auto same = [](const Vertex& x, const Vertex& y) {
        return std::memcmp(&x, &y, sizeof(Vertex)) == 0;
    };
    if (!same(b[1], bl) || !same(b[2], tr)) return false;
    if (tl.x != bl.x || tr.x != br.x || tl.y != tr.y || bl.y != br.y) return false;
    if (std::memcmp(&tl.diffuse, &br.diffuse, sizeof(Colour)) != 0) return false;
    if (set < 0) return true;
    // u may change only along x and v only along y, giving one texture step per pixel along a row
    // and one texture row for each screen row.
    return tl.u[set] == bl.u[set] && tr.u[set] == br.u[set] && tl.v[set] == tr.v[set] &&
           bl.v[set] == br.v[set];
}

// min and max accept the corners in either order. Pixel columns run from ceil(left) up to
// ceil(right), clipped: left 10.5 and right 20.5 give columns 11 to 20.
void DrawRectangle(const FastDraw& draw, const Vertex& tl, const Vertex& br, int set) {
    const Pipeline& p = *draw.pipeline;
    const double left = std::min(tl.x, br.x), right = std::max(tl.x, br.x);
    const double top = std::min(tl.y, br.y), bottom = std::max(tl.y, br.y);
    const int x0 = static_cast<int>(std::max<double>(std::ceil(left), p.clip.left));
    const int x1 = static_cast<int>(std::min<double>(std::ceil(right), p.clip.right));
    const int y0 = static_cast<int>(std::max<double>(std::ceil(top), p.clip.top));
    const int y1 = static_cast<int>(std::min<double>(std::ceil(bottom), p.clip.bottom));
    // A non-empty range also proves right > left and bottom > top, so the divisions below never
    // divide by zero.
    if (x0 >= x1 || y0 >= y1) return;
    std::int64_t fu = 0, su = 0;
    double dvdy = 0;
    const Sampler* sampler = draw.plan->textured ? &p.stages[0].sampler : nullptr;
    if (sampler) {
        // u follows x linearly. It is evaluated at the first pixel centre x0, and the step is
        // rounded to nearest in 16.16, the same way the triangle path forms its step.
        const double dudx =
            (static_cast<double>(br.u[set]) - tl.u[set]) / (static_cast<double>(br.x) - tl.x);
        dvdy = (static_cast<double>(br.v[set]) - tl.v[set]) / (static_cast<double>(br.y) - tl.y);
        fu = FixedTexel(static_cast<float>(tl.u[set] + dudx * (x0 - tl.x)), sampler->width);
        su = static_cast<std::int64_t>(std::floor(dudx * sampler->width * 65536.0 + 0.5));
    }
    for (int y = y0; y < y1; ++y) {
        std::int64_t fv = 0;
        if (sampler) {
            // Each row computes its own texel row; sv of 0 lets FetchSpan read a single row.
            fv = FixedTexel(static_cast<float>(tl.v[set] + dvdy * (y - tl.y)), sampler->height);
        }
        BYTE* out = p.target->Row(static_cast<UINT>(y)) + static_cast<std::size_t>(x0) * draw.bytes;
        draw.Span(x1 - x0, fu, su, fv, 0, out);
    }
}
}  // namespace

// ---- The draw -----------------------------------------------------------------------------

HRESULT Device::DrawTriangles(D3DPRIMITIVETYPE type, UINT primitiveCount, const BYTE* vertices,
                              UINT stride, const void* indices, D3DFORMAT indexFormat,
                              UINT vertexCount) {
    // Drawing into a locked target is refused.
    if (renderTarget_->Locked()) return D3DERR_INVALIDCALL;
    const Layout layout = LayoutOf(state_.fvf);
    // The stride may exceed the layout, leaving extra bytes per vertex, but may not fall short of
    // it.
    if (layout.size == 0 || stride < layout.size) return D3DERR_INVALIDCALL;
    // Untransformed vertices, points and lines are kept to the 3-D layer: not drawn.
    if (lost_ || !layout.pretransformed ||
        (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)) {
        return D3D_OK;
    }
    Pipeline p = BuildPipeline(state_, renderTarget_, layout);
    if (p.clip.left >= p.clip.right || p.clip.top >= p.clip.bottom) return D3D_OK;
    // With perPixelOnly on, the plan stays default and unusable, so every pixel takes the
    // per-pixel pipeline.
    const FastPlan plan = D3D9StandIn().perPixelOnly ? FastPlan{} : PlanFastPath(p);

    // Without indices, vertex i is used for position i. With them, INDEX16 reads 16-bit entries
    // and any other format reads 32-bit ones.
    auto indexAt = [&](UINT i) -> UINT {
        if (!indices) return i;
        if (indexFormat == D3DFMT_INDEX16) return static_cast<const std::uint16_t*>(indices)[i];
        return static_cast<const std::uint32_t*>(indices)[i];
    };
    const int bytes = FormatBytes(p.target->Format());
    // The unused byte of an XRGB target is stored as 0xFF, as EncodePixel does.
    const uint32_t opaque = p.target->Format() == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    // Every span writes its colours before the kernel reads them: the buffer is only grown.
    const std::size_t clipWidth = static_cast<std::size_t>(p.clip.right - p.clip.left);
    // Spans are cut to the clip rectangle, so one span never holds more colours than clipWidth.
    if (spanColours_.size() < clipWidth) spanColours_.resize(clipWidth);
    // The texels of the current pixel, one per stage, reused for every pixel; only textured
    // stages' entries are written and read.
    uint32_t texels[kD3DTextureStageCount] = {};

    for (UINT prim = 0; prim < primitiveCount; ++prim) {
        UINT i0, i1, i2;
        if (type == D3DPT_TRIANGLELIST) {
            i0 = 3 * prim, i1 = i0 + 1, i2 = i0 + 2;
        } else if (type == D3DPT_TRIANGLESTRIP) {
            // Odd triangles of a strip swap two vertices so that all keep one winding.
            i0 = prim, i1 = prim + 1 + (prim & 1), i2 = prim + 2 - (prim & 1);
        } else {
            i0 = prim + 1, i1 = prim + 2, i2 = 0;  // a fan's flat colour is its second vertex's
        }
        // Examples: strip triangle 1 reads positions 1, 3 and 2; fan triangle 0 reads 1, 2 and 0.
        const UINT a = indexAt(i0), b = indexAt(i1), c = indexAt(i2);
        // A triangle with an index past vertexCount is skipped, and the rest are still drawn.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        Vertex verts[3] = {ReadVertex(vertices + std::size_t{a} * stride, layout),
                           ReadVertex(vertices + std::size_t{b} * stride, layout),
                           ReadVertex(vertices + std::size_t{c} * stride, layout)};
        // A list's next triangle may close the rectangle of a sprite or box.
        Vertex next[3];
        bool rectangle = false;
        // Only list triangles are paired; the next triangle's indices go through the same range
        // check.
        if (plan.usable && type == D3DPT_TRIANGLELIST && prim + 1 < primitiveCount) {
            const UINT d = indexAt(3 * prim + 3), e = indexAt(3 * prim + 4),
                       f = indexAt(3 * prim + 5);
            if (d < vertexCount && e < vertexCount && f < vertexCount) {
                next[0] = ReadVertex(vertices + std::size_t{d} * stride, layout);
                next[1] = ReadVertex(vertices + std::size_t{e} * stride, layout);
                next[2] = ReadVertex(vertices + std::size_t{f} * stride, layout);
                // The first triangle's three diffuse colours must also match unless flat shading
                // uses verts[0]'s anyway. Together with IsRectangle's TL and BR check, that gives
                // one colour at all four corners.
                rectangle =
                    IsRectangle(verts, next, plan.textured ? p.stages[0].set : -1) &&
                    (p.flat ||
                     (std::memcmp(&verts[1].diffuse, &verts[0].diffuse, sizeof(Colour)) == 0 &&
                      std::memcmp(&verts[2].diffuse, &verts[0].diffuse, sizeof(Colour)) == 0));
            }
        }
        Triangle t;
        for (int k = 0; k < 3; ++k)
            t.v[k] = &verts[k];
        // Twice the signed area, by the cross product of two edges: (0,0), (4,0), (0,2) gives +8.
        t.area = (static_cast<double>(verts[1].x) - verts[0].x) *
                     (static_cast<double>(verts[2].y) - verts[0].y) -
                 (static_cast<double>(verts[2].x) - verts[0].x) *
                     (static_cast<double>(verts[1].y) - verts[0].y);
        // A triangle with zero area or non-finite coordinates draws nothing, which also keeps
        // MakePlane's division defined.
        if (t.area == 0 || !std::isfinite(t.area)) continue;
        // With y down a positive area turns clockwise on screen.
        if ((p.cull == D3DCULL_CCW && t.area < 0) || (p.cull == D3DCULL_CW && t.area > 0)) {
            continue;
        }
        t.x0 = verts[0].x;
        t.y0 = verts[0].y;
        for (int set = 0; set < layout.sets; ++set) {
            if (!p.usesSets[set]) continue;
            t.u[set] = MakePlane(t.v, t.area, verts[0].u[set], verts[1].u[set], verts[2].u[set]);
            t.v_[set] = MakePlane(t.v, t.area, verts[0].v[set], verts[1].v[set], verts[2].v[set]);
        }
        // Flat shading uses verts[0]'s colours everywhere. Otherwise the colour is constant only
        // when diffuse and specular agree at all three vertices, and then no colour planes are
        // built.
        const bool constantColour =
            p.flat || (std::memcmp(&verts[0].diffuse, &verts[1].diffuse, sizeof(Colour)) == 0 &&
                       std::memcmp(&verts[0].diffuse, &verts[2].diffuse, sizeof(Colour)) == 0 &&
                       std::memcmp(&verts[0].specular, &verts[1].specular, sizeof(Colour)) == 0 &&
                       std::memcmp(&verts[0].specular, &verts[2].specular, sizeof(Colour)) == 0);
        if (!constantColour) {
            for (int k = 0; k < 4; ++k) {
                t.colour[k] =
                    MakePlane(t.v, t.area, Component(verts[0].diffuse, k),
                              Component(verts[1].diffuse, k), Component(verts[2].diffuse, k));
                t.colour[4 + k] =
                    MakePlane(t.v, t.area, Component(verts[0].specular, k),
                              Component(verts[1].specular, k), Component(verts[2].specular, k));
            }
        }
        // Gouraud triangles always take the per-pixel pipeline, because a kernel takes one colour
        // per triangle.
        const bool fast = plan.usable && constantColour;
        const Colour flatDiffuse = verts[0].diffuse;
        FastDraw draw{
            &plan, &p, nullptr, 0xFFFFFFFFu, opaque, Pack(flatDiffuse), spanColours_.data(), bytes};
        if (fast) {
            // A kernel multiplies only when a texture is there to modulate. Texture colour with
            // texture alpha copies the texels as they are.
            const bool modulate = plan.textured && (plan.modulateColour || plan.modulateAlpha);
            if (plan.textured) {
                // Unmodulated channels get 255, which Div255 leaves unchanged.
                draw.modulator = Pack({plan.modulateColour ? flatDiffuse.r : 255,
                                       plan.modulateColour ? flatDiffuse.g : 255,
                                       plan.modulateColour ? flatDiffuse.b : 255,
                                       plan.modulateAlpha ? flatDiffuse.a : 255});
            }
            draw.kernel = PickKernel(plan.wide, modulate, plan.test, plan.blend);
            if (rectangle) {
                DrawRectangle(draw, verts[0], next[0], plan.textured ? p.stages[0].set : -1);
                // The rectangle covered this triangle and the next one, so the loop skips the next
                // one.
                ++prim;
                continue;
            }
        }

        // Rows whose centres lie in [top, bottom) of the triangle, then pixels whose centres
        // lie in [left, right) of the row: the top-left rule.
        const Vertex* s[3] = {&verts[0], &verts[1], &verts[2]};
        std::sort(s, s + 3, Above);
        // Rows run from ceil(top vertex y) up to, but not including, ceil(bottom vertex y),
        // clipped. A top of 2.5 and a bottom of 6.0 give rows 3, 4 and 5.
        const double yTop = std::max<double>(std::ceil(s[0]->y), p.clip.top);
        const double yEnd = std::min<double>(std::ceil(s[2]->y), p.clip.bottom);
        for (double y = yTop; y < yEnd; y += 1.0) {
            const double xLong = EdgeX(s[0], s[2], y);
            // Above the middle vertex the short side is the upper edge; from that vertex down it
            // is the lower one.
            const double xShort = y < s[1]->y ? EdgeX(s[0], s[1], y) : EdgeX(s[1], s[2], y);
            const double xl = std::min(xLong, xShort), xr = std::max(xLong, xShort);
            const int x0 = static_cast<int>(std::max<double>(std::ceil(xl), p.clip.left));
            // Example: xl = 3.2 and xr = 7.0 give columns 4, 5 and 6; a centre lying exactly on
            // the right edge belongs to the neighbouring triangle.
            const int x1 = static_cast<int>(std::min<double>(std::ceil(xr), p.clip.right));
            if (x0 >= x1) continue;
            const int count = x1 - x0;
            BYTE* out = p.target->Row(static_cast<UINT>(y)) + static_cast<std::size_t>(x0) * bytes;

            // Texel columns step in 16.16 along the row, for both paths alike.
            std::int64_t fu[kD3DTextureStageCount] = {}, fv[kD3DTextureStageCount] = {};
            std::int64_t su[kD3DTextureStageCount] = {}, sv[kD3DTextureStageCount] = {};
            for (int k = 0; k < p.stageCount; ++k) {
                const Stage& stage = p.stages[k];
                if (!stage.sampler.texture || stage.set < 0) continue;
                // Coordinates are evaluated at the span's first pixel centre and then stepped by
                // the plane's dx per pixel in 16.16, rounded to nearest. Per-pixel point sampling
                // indexes with the same fu + i x su, so both paths read the same texels.
                const float u = static_cast<float>(t.u[stage.set].At(x0, y, t.x0, t.y0));
                const float v = static_cast<float>(t.v_[stage.set].At(x0, y, t.x0, t.y0));
                fu[k] = FixedTexel(u, stage.sampler.width);
                fv[k] = FixedTexel(v, stage.sampler.height);
                su[k] = static_cast<std::int64_t>(
                    std::floor(t.u[stage.set].dx * stage.sampler.width * 65536.0 + 0.5));
                sv[k] = static_cast<std::int64_t>(
                    std::floor(t.v_[stage.set].dx * stage.sampler.height * 65536.0 + 0.5));
            }

            // The fast path uses stage 0 only, the one stage the plan allows.
            if (fast) {
                draw.Span(count, fu[0], su[0], fv[0], sv[0], out);
                continue;
            }

            for (int i = 0; i < count; ++i, out += bytes) {
                const double x = x0 + i;
                Registers regs{};
                if (constantColour) {
                    regs.diffuse = flatDiffuse;
                    regs.specular = verts[0].specular;
                } else {
                    int channel[8];
                    for (int k = 0; k < 8; ++k) {
                        // Each channel is evaluated at the pixel centre, rounded to nearest and
                        // clamped to 0..255 before it enters the stages.
                        channel[k] = std::clamp(
                            static_cast<int>(std::floor(t.colour[k].At(x, y, t.x0, t.y0) + 0.5)), 0,
                            255);
                    }
                    regs.diffuse = {channel[0], channel[1], channel[2], channel[3]};
                    regs.specular = {channel[4], channel[5], channel[6], channel[7]};
                }
                for (int k = 0; k < p.stageCount; ++k) {
                    const Stage& stage = p.stages[k];
                    if (!stage.sampler.texture) continue;
                    if (stage.set < 0) {
                        // A stage without a coordinate set reads texel (0, 0) for every pixel.
                        texels[k] = Texel(stage.sampler, 0, 0);
                    } else if (stage.sampler.bilinear) {
                        // Bilinear sampling evaluates u and v exactly at the pixel instead of
                        // stepping in fixed point.
                        texels[k] = SampleBilinear(
                            stage.sampler, static_cast<float>(t.u[stage.set].At(x, y, t.x0, t.y0)),
                            static_cast<float>(t.v_[stage.set].At(x, y, t.x0, t.y0)));
                    } else {
                        texels[k] =
                            Texel(stage.sampler, static_cast<int>((fu[k] + i * su[k]) >> 16),
                                  static_cast<int>((fv[k] + i * sv[k]) >> 16));
                    }
                }
                const Colour colour = Combine(p, regs, texels);
                // A pixel that fails the test leaves the target as it is.
                if (p.alphaTest && !AlphaPasses(p.alphaFunc, colour.a, p.alphaRef)) continue;
                // The target pixel is decoded to 8-bit channels, with formats without alpha
                // reading as 255, for the blend and the write mask.
                const Colour dest = Unpack(DecodePixel(p.target->Format(), out));
                Colour result = p.blend ? Blend(p, colour, dest) : colour;
                // Masked-off channels keep the target's value.
                if (p.writeMask != 0xF) {
                    if (!(p.writeMask & 1)) result.r = dest.r;
                    if (!(p.writeMask & 2)) result.g = dest.g;
                    if (!(p.writeMask & 4)) result.b = dest.b;
                    if (!(p.writeMask & 8)) result.a = dest.a;
                }
                // Stored back keeping the high bits of each channel; a target format EncodePixel
                // does not handle is left unwritten.
                EncodePixel(p.target->Format(), Pack(result), out);
            }
        }
    }
    return D3D_OK;
}

}  // namespace d3d9
