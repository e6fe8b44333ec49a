/*
 * Turns the pending draw state (blend mode, alpha channel and test, tint flags, drawn texture,
 * blend graph and its border) into a StageStateRecord of render states plus texture stages, and
 * writes it through the cached state setters. The SetPending* calls set blendDirty when a full
 * rebuild is needed, or only stageDirty when just the drawn texture changed.
 * ApplyBlendAndStageState writes a given record or the override, swaps only the texture, or
 * rebuilds: the mode's table row supplies factors and a variant, and one of three builders fills
 * the stages according to whether a texture and a blend graph are set. A disabling stage closes
 * every rebuilt list.
 */
#include "engine/graphics/blend_stage.h"

#include <cstdint>

#include "engine/graphics/draw_device.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_loader.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/vertex_batch.h"

namespace {

// The upper bound on stages that WriteStages writes and on where the disabling stage may be
// placed.
constexpr int kMaxStages = 8;
// Opaque white, which the fade variant blends toward.
constexpr DWORD kWhiteFactor = 0xFFFFFFFF;
// Alpha 0 and white colour: stage 0's ADD then leaves the blend graph's alpha unchanged for the
// hard threshold.
constexpr DWORD kHardThresholdFactor = 0x00FFFFFF;
// Keyed textures pass the alpha test only where alpha is above 16.
constexpr int kKeyAlphaReference = 16;

// The drawing state waiting for the next draw; main thread only.
struct PendingBlendState {
    int mode = 0;
    int alphaChannel = 0;
    int alphaTest = 0;
    int tint = 0;
    int parameter = 0;
    IDirect3DBaseTexture9* texture = nullptr;
    IDirect3DBaseTexture9* blendGraph = nullptr;
    // -1 means no border parameter has been set; BuildBlendGraph treats it as 0.
    int borderParameter = -1;
    int borderRange = 0;
    int userAlphaReference = -1;
    int userAlphaFunction = -1;
    // Starts dirty, so the first apply after start or reset always rebuilds.
    int blendDirty = 1;
    int stageDirty = 0;
    // Raised by a blend graph at border parameter 255, where every pixel fails the threshold;
    // cleared by untextured builds.
    int drawsNothing = 0;
    int texCoordSets = 0;
    bool hasOverride = false;
    int overrideTexturesOnly = 0;
    StageStateRecord override{};
    int stageCount = -1;  // the count last written by the rules
};
PendingBlendState gPending;

// The 8 x 8 opaque white image that the colour-times-four modes modulate untextured draws
// with: a run-length TGA of eight runs of eight white pixels, then the TGA 2.0 footer.
// clang-format off
constexpr std::uint8_t kWhiteTga[84] = {
    // Header: no id, no colour map, run-length true colour, 8 x 8, 32 bits, top row first.
    0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0x28,
    // Eight runs of eight pixels of blue, green, red and alpha 255.
    0x87, 255, 255, 255, 255, 0x87, 255, 255, 255, 255,
    0x87, 255, 255, 255, 255, 0x87, 255, 255, 255, 255,
    0x87, 255, 255, 255, 255, 0x87, 255, 255, 255, 255,
    0x87, 255, 255, 255, 255, 0x87, 255, 255, 255, 255,
    // Footer: no extension area, no developer area, the signature.
    0, 0, 0, 0, 0, 0, 0, 0,
    'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
// clang-format on

// The graph made from kWhiteTga on first use. Kept apart from the pending state, whose reset
// must not forget a graph that still lives; the graph's destruction raises the lost flag, and
// the next use makes it again.
struct WhiteTextureState {
    int graph = -1;
    int lost = 1;
};
WhiteTextureState gWhiteTexture;

// The graph counts as alive only while its lost flag is clear and its handle still resolves.
bool WhiteTextureLives() {
    return !gWhiteTexture.lost && GraphHandleToRecord(gWhiteTexture.graph) != nullptr;
}

// Makes the white graph unless it lives (with a device only). The key colour is one that no
// white pixel has while it is made; the upload ends the scene, which is opened again.
void EnsureWhiteTexture() {
    if (!GraphicsDevice.device || WhiteTextureLives()) return;
    const DWORD key = DrawSettings.transparentKeyColour;
    DrawSettings.transparentKeyColour = 0xFF00FF;
    const int graph = CreateGraphFromImageInMemory(kWhiteTga, sizeof kWhiteTga, nullptr, 0, 0, 0);
    DrawSettings.transparentKeyColour = key;
    BeginDeviceScene();
    if (graph == -1) return;
    gWhiteTexture.graph = graph;
    SetGraphLostFlag(graph, &gWhiteTexture.lost);
}

// The white graph's texture, or null while there is none.
IDirect3DBaseTexture9* WhiteTexture() {
    // The texture of the graph's first tile.
    return WhiteTextureLives() ? GraphFirstTileTexture(gWhiteTexture.graph) : nullptr;
}

// D3DBLEND values by name, as the table reads.
constexpr int ZERO = D3DBLEND_ZERO, ONE = D3DBLEND_ONE, SRCCOLOR = D3DBLEND_SRCCOLOR,
              SRCALPHA = D3DBLEND_SRCALPHA, INVSRCALPHA = D3DBLEND_INVSRCALPHA,
              INVDESTCOLOR = D3DBLEND_INVDESTCOLOR;
constexpr int ADD = D3DBLENDOP_ADD, REVSUBTRACT = D3DBLENDOP_REVSUBTRACT;

// Each row is destination factor, source factor, variant and blend operation. The variant is 1 for
// fade to white, 2 for an inverted texture and 3 for colour times four. The -1 factors are not
// written, so the factors last set remain.
constexpr BlendModeRow kBlendModeTable[16] = {
    {-1, -1, 0, ADD},                 // 0 no blending
    {INVSRCALPHA, SRCALPHA, 0, ADD},  // 1 s*a + d*(1-a)
    {ONE, SRCALPHA, 0, ADD},          // 2 s*a + d
    {ZERO, INVDESTCOLOR, 0, ADD},     // 3 s*(1-d)
    {SRCCOLOR, ZERO, 0, ADD},         // 4 d*s
    {ONE, SRCALPHA, 0, ADD},          // 5 s*a + d
    {-1, -1, 0, ADD},                 // 6 no blending
    {-1, -1, 0, ADD},                 // 7 the factors last set
    {ONE, ZERO, 0, ADD},              // 8 d
    {ZERO, INVDESTCOLOR, 0, ADD},     // 9 s*(1-d)
    {INVSRCALPHA, SRCALPHA, 2, ADD},  // 10 as 1, texture inverted
    {SRCCOLOR, ZERO, 1, ADD},         // 11 d*s, s faded to white by (1-a)
    {INVSRCALPHA, SRCALPHA, 3, ADD},  // 12 as 1, colour x 4
    {ONE, SRCALPHA, 3, ADD},          // 13 as 2, colour x 4
    {ZERO, ONE, 0, ADD},              // 14 s
    {ONE, SRCALPHA, 0, REVSUBTRACT},  // 15 d - s*a
};

WORD W(DWORD v) {
    return static_cast<WORD>(v);
}

// A stage with everything kept; the builders fill what they set.
TextureStageEntry KeepStage(int texCoordIndex) {
    return {nullptr,    -1,         texCoordIndex, 0,          kStageKeep,
            kStageKeep, kStageKeep, kStageKeep,    kStageKeep, kStageKeep};
}

void SetColour(TextureStageEntry& e, DWORD op, DWORD arg1, DWORD arg2 = kStageKeep) {
    e.colourOp = W(op);
    e.colourArg1 = W(arg1);
    e.colourArg2 = W(arg2);
}

void SetAlpha(TextureStageEntry& e, DWORD op, DWORD arg1, DWORD arg2 = kStageKeep) {
    e.alphaOp = W(op);
    e.alphaArg1 = W(arg1);
    e.alphaArg2 = W(arg2);
}

// SELECTARG2 reads only its second argument.
void SelectDiffuseColour(TextureStageEntry& e) {
    SetColour(e, D3DTOP_SELECTARG2, kStageKeep, D3DTA_DIFFUSE);
}
void SelectDiffuseAlpha(TextureStageEntry& e) {
    SetAlpha(e, D3DTOP_SELECTARG2, kStageKeep, D3DTA_DIFFUSE);
}

// Index and result of -1 mean neither is written; only the colour and alpha operations are set to
// disable, which ends the stage chain.
TextureStageEntry DisablingStage() {
    TextureStageEntry e = KeepStage(-1);
    e.result = -1;
    e.alphaOp = W(D3DTOP_DISABLE);
    e.colourOp = W(D3DTOP_DISABLE);
    return e;
}

// The drawn texture's colour C of the blend-graph stages.
void SetTextureColour(TextureStageEntry& e, int tint, int variant) {
    // Colour times four ignores the tint flag.
    if (variant == 3) {
        SetColour(e, D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    } else if (tint) {
        SetColour(e, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    } else {
        SetColour(e, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    }
}

bool ZTestOn() {
    // Read from the render-state cache, not from the device.
    return GetCachedRenderState(D3DRS_ZENABLE) != 0;
}

// 1 for an alpha channel, which takes priority; 2 for an alpha test, or for a depth test when no
// blend graph is set; 0 otherwise. Mode 1 occurs exactly when alphaChannel is set, which
// DrawnTextureStage relies on.
int AlphaMode(bool blendGraph) {
    if (gPending.alphaChannel) return 1;
    if (gPending.alphaTest || (!blendGraph && ZTestOn())) return 2;
    return 0;
}

void Add(StageStateRecord& r, const TextureStageEntry& e) {
    // Not bounds-checked; the builders add at most four stages.
    r.stages[r.stageCount++] = e;
}

// The header of a record before the rules: the cached alpha test, the cached factor, the
// mode's blend factors.
StageStateRecord StartRecord(const BlendModeRow& row) {
    StageStateRecord r{};
    r.alphaTestEnable = 0;
    r.alphaRef = static_cast<int>(GetCachedRenderState(D3DRS_ALPHAREF));
    r.alphaFunc = static_cast<int>(GetCachedRenderState(D3DRS_ALPHAFUNC));
    r.textureFactor = GetCachedRenderState(D3DRS_TEXTUREFACTOR);
    r.destinationBlend = row.destination;
    r.sourceBlend = row.source;
    r.blendOp = row.operation;
    // Every mode but 0 and 6 blends; the builders may still enable or disable blending.
    r.alphaBlendEnable = gPending.mode != 0 && gPending.mode != 6;
    return r;
}

// Untextured draws take alpha from the vertex colour and use no texture coordinates.
void BuildUntextured(StageStateRecord& r, int variant) {
    gPending.drawsNothing = 0;
    gPending.texCoordSets = 0;
    TextureStageEntry e = KeepStage(0);
    SelectDiffuseAlpha(e);
    if (gPending.mode == 3) {
        SetColour(e, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    } else if (variant == 1) {
        // Diffuse times its alpha plus white times the rest: the colour fades to white as alpha
        // falls.
        SetColour(e, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR);
        r.textureFactor = kWhiteFactor;
    } else if (variant == 2) {
        SetColour(e, D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
    } else if (variant == 3) {
        // The white texture makes the stage four times the vertex colour: the stage reads
        // black without a texture.
        e.texture = WhiteTexture();
        SetColour(e, D3DTOP_MODULATE4X, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    } else {
        SelectDiffuseColour(e);
    }
    Add(r, e);
}

void BuildTextured(StageStateRecord& r, int variant) {
    gPending.texCoordSets = 1;
    int alphaMode = AlphaMode(false);
    TextureStageEntry e = KeepStage(0);
    // Only variant 2 complements the texture; variant 3 multiplies it by four times the vertex
    // colour whatever the tint flag.
    e.texture = gPending.texture;
    DWORD texture = variant == 2 ? (D3DTA_TEXTURE | D3DTA_COMPLEMENT) : D3DTA_TEXTURE;
    if (variant == 3) {
        SetColour(e, D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    } else if (gPending.tint) {
        SetColour(e, D3DTOP_MODULATE, texture, D3DTA_DIFFUSE);
    } else {
        SetColour(e, D3DTOP_SELECTARG1, texture);
    }
    // Without alpha, alpha comes from the vertex. With alpha, it is the texture's alpha,
    // multiplied by the vertex alpha only when the parameter flag is set.
    if (alphaMode == 0) {
        SelectDiffuseAlpha(e);
    } else if (gPending.parameter) {
        SetAlpha(e, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    } else {
        SetAlpha(e, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    }
    Add(r, e);
    // A second stage fades the colour to the white factor by one minus the current alpha.
    if (variant == 1) {
        TextureStageEntry fade = KeepStage(1);
        SetColour(fade, D3DTOP_BLENDCURRENTALPHA, D3DTA_CURRENT, D3DTA_TFACTOR);
        SetAlpha(fade, D3DTOP_SELECTARG1, D3DTA_CURRENT);
        Add(r, fade);
        r.textureFactor = kWhiteFactor;
    }
    if (gPending.alphaTest) {
        r.alphaTestEnable = 1;
        r.alphaRef = kKeyAlphaReference;
        r.alphaFunc = D3DCMP_GREATER;
    } else if (ZTestOn()) {
        r.alphaTestEnable = 1;
        r.alphaRef = 0;
        r.alphaFunc = D3DCMP_GREATER;
    }
    // An alpha channel on a non-blending mode (0 or 6) still blends by source alpha.
    if (gPending.alphaChannel && !r.alphaBlendEnable) {
        r.sourceBlend = SRCALPHA;
        r.destinationBlend = INVSRCALPHA;
    }
    r.alphaBlendEnable = r.alphaBlendEnable || gPending.alphaChannel;
}

// The soft threshold of a blend graph: the alpha operation of stage 0 and 1 and the factor.
void SoftThreshold(StageStateRecord& r, int range, int parameter) {
    int k, h;
    DWORD stage1Op;
    if (range <= 64) {
        k = 1280, h = 1024, stage1Op = D3DTOP_MODULATE4X;
    } else if (range <= 128) {
        k = 768, h = 512, stage1Op = D3DTOP_MODULATE2X;
    } else {
        k = 512, h = 256, stage1Op = D3DTOP_MODULATE;
    }
    int j = parameter * k / 255;
    int t = k - j;
    int f;
    if (t >= h) {
        r.stages[0].alphaOp = W(D3DTOP_ADD);
        f = range <= 64    ? (t - 1024) * 64 / 256
            : range <= 128 ? (t - 512) * 128 / 256
                           : (t - 256) * 255 / 256;
    } else {
        r.stages[0].alphaOp = W(D3DTOP_SUBTRACT);
        f = 255 - t * 255 / h;
    }
    // Stage 1 exists because BuildBlendGraph always adds a stage after the graph stage.
    r.stages[1].alphaOp = W(stage1Op);
    // Factor alpha f with white colour, so only the alpha operations see it.
    r.textureFactor = (static_cast<DWORD>(f) << 24) + 0xFFFFFF;
    r.alphaTestEnable = 0;
    r.alphaBlendEnable = 1;
}

// Stage 0 samples the blend graph (coordinate set 0), taking its colour from the vertex and its
// alpha as graph alpha plus factor alpha. Stage 1 (or 2 with an alpha channel) holds the drawn
// texture on set 1. Mode 12 or 13 passes variant 3; every other mode passes 0.
void BuildBlendGraph(StageStateRecord& r, int variant) {
    gPending.texCoordSets = 2;
    int alphaMode = AlphaMode(true);
    int tint = gPending.tint;
    TextureStageEntry graph = KeepStage(0);
    graph.texture = gPending.blendGraph;
    SelectDiffuseColour(graph);
    SetAlpha(graph, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR);
    Add(r, graph);

    TextureStageEntry drawn = KeepStage(1);
    SetTextureColour(drawn, tint, variant);
    TextureStageEntry current = KeepStage(1);
    SetColour(current, D3DTOP_SELECTARG1, D3DTA_CURRENT);
    TextureStageEntry parameter = KeepStage(1);
    SetColour(parameter, D3DTOP_SELECTARG1, D3DTA_CURRENT);
    SetAlpha(parameter, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
    // Without alpha the drawn colour's alpha is the threshold times the vertex alpha; the
    // parameter flag only swaps the argument order of the same product.
    if (alphaMode == 0) {
        SetAlpha(drawn, D3DTOP_MODULATE, gPending.parameter ? D3DTA_DIFFUSE : D3DTA_CURRENT,
                 gPending.parameter ? D3DTA_CURRENT : D3DTA_DIFFUSE);
        Add(r, drawn);
    } else if (alphaMode == 1) {
        // With an alpha channel an extra stage first multiplies the threshold by the specular
        // alpha; the parameter stage then multiplies by the vertex alpha, using set 0.
        SetAlpha(current, D3DTOP_MODULATE, D3DTA_SPECULAR, D3DTA_CURRENT);
        Add(r, current);
        SetAlpha(drawn, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        Add(r, drawn);
        if (gPending.parameter) {
            parameter.texCoordIndex = 0;
            Add(r, parameter);
        }
    } else {
        SetAlpha(drawn, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        Add(r, drawn);
        if (gPending.parameter) Add(r, parameter);
    }
    // The drawn texture sits on stage 2 behind the alpha stage, else on stage 1.
    r.stages[alphaMode == 1 ? 2 : 1].texture = gPending.texture;

    if (!r.alphaBlendEnable) {
        r.sourceBlend = SRCALPHA;
        r.destinationBlend = INVSRCALPHA;
    }
    int p = gPending.borderParameter < 0 ? 0 : gPending.borderParameter;
    gPending.drawsNothing = p == 255;
    // A hard edge (range 0 or 1) keeps pixels whose graph alpha is at least p, with blending off.
    // At p 0 with an alpha channel or test the reference becomes 1, so fully transparent texels
    // are still rejected.
    if (gPending.borderRange <= 1) {
        r.alphaTestEnable = 1;
        r.alphaFunc = D3DCMP_GREATEREQUAL;
        r.alphaRef = p == 0 && (gPending.alphaChannel || gPending.alphaTest) ? 1 : p;
        r.alphaBlendEnable = 0;
        r.textureFactor = kHardThresholdFactor;
    } else {
        SoftThreshold(r, gPending.borderRange, p);
    }
}

void WriteHeaderFactor(D3DRENDERSTATETYPE state, int value) {
    // -1 leaves the factor alone. Under forced writes, a cached value above 1 is written again.
    if (value != -1) {
        SetRenderStateCached(state, static_cast<DWORD>(value));
    } else if (IsForceStateWrite() && GetCachedRenderState(state) > 1) {
        SetRenderStateCached(state, GetCachedRenderState(state));
    }
}

void WriteHeader(const StageStateRecord& r) {
    SetRenderStateCached(D3DRS_ALPHAFUNC, static_cast<DWORD>(r.alphaFunc));
    SetRenderStateCached(D3DRS_ALPHAREF, static_cast<DWORD>(r.alphaRef));
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, r.alphaTestEnable ? TRUE : FALSE);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, r.alphaBlendEnable ? TRUE : FALSE);
    SetRenderStateCached(D3DRS_TEXTUREFACTOR, r.textureFactor);
    const DWORD f = r.textureFactor;
    // The low byte of the ARGB factor is blue, so the constant is blue, green, red, alpha.
    const float factor[4] = {(f & 0xFF) / 255.0f, ((f >> 8) & 0xFF) / 255.0f,
                             ((f >> 16) & 0xFF) / 255.0f, (f >> 24) / 255.0f};
    SetPixelShaderConstants(1, 5, factor);
    WriteHeaderFactor(D3DRS_SRCBLEND, r.sourceBlend);
    WriteHeaderFactor(D3DRS_DESTBLEND, r.destinationBlend);
    WriteHeaderFactor(D3DRS_BLENDOP, r.blendOp);
}

void WriteStageWord(int stage, D3DTEXTURESTAGESTATETYPE state, WORD value) {
    if (value != kStageKeep) SetTextureStageStateCached(stage, state, value);
}

// Writes `count` stages (the disabling stage included) of a record.
void WriteStages(const StageStateRecord& r, int count, bool convert, bool texturesOnly) {
    for (int s = 0; s < count && s < kMaxStages; ++s) {
        // Stops at the stage after a disabled one. Stage 1 is always written, and textures-only
        // writes never stop early.
        if (s >= 2 && !texturesOnly && r.stages[s - 1].alphaOp == W(D3DTOP_DISABLE)) break;
        const TextureStageEntry& e = r.stages[s];
        // Records with handles have them resolved to each graph's first tile texture.
        IDirect3DBaseTexture9* texture = convert ? GraphFirstTileTexture(e.graph) : e.texture;
        SetTextureCached(s, texture);
        if (e.texCoordIndex != -1) {
            SetTextureStageStateCached(s, D3DTSS_TEXCOORDINDEX,
                                       static_cast<DWORD>(e.texCoordIndex));
        }
        if (texturesOnly) continue;
        // The result register is written only when the device supports a temporary register: 1
        // selects temp, 0 current, and -1 nothing.
        if (GraphicsDevice.tssArgTemp && e.result != -1) {
            SetTextureStageStateCached(s, D3DTSS_RESULTARG, e.result ? D3DTA_TEMP : D3DTA_CURRENT);
        }
        WriteStageWord(s, D3DTSS_ALPHAOP, e.alphaOp);
        WriteStageWord(s, D3DTSS_ALPHAARG1, e.alphaArg1);
        WriteStageWord(s, D3DTSS_ALPHAARG2, e.alphaArg2);
        WriteStageWord(s, D3DTSS_COLOROP, e.colourOp);
        WriteStageWord(s, D3DTSS_COLORARG1, e.colourArg1);
        WriteStageWord(s, D3DTSS_COLORARG2, e.colourArg2);
    }
}

// The stage of the drawn texture for the fast path.
int DrawnTextureStage() {
    // Matches BuildBlendGraph: stage 0 without a blend graph, stage 2 with an alpha channel,
    // otherwise stage 1.
    if (!gPending.blendGraph) return 0;
    return gPending.alphaChannel ? 2 : 1;
}

}  // namespace

BlendModeRow BlendModeRowOf(int mode, int nativeSubtract) {
    // Out-of-range modes fall back to mode 0.
    if (mode < 0 || mode > 15) mode = 0;
    // With a native subtract, mode 3 becomes the same row as mode 15.
    if (mode == 3 && nativeSubtract) return {ONE, SRCALPHA, 0, REVSUBTRACT};
    return kBlendModeTable[mode];
}

int SetPendingBlendState(int mode, int alphaChannel, int alphaTest) {
    // An out-of-range mode returns -1 and leaves the state unchanged; an unchanged call marks
    // nothing dirty.
    if (mode < 0 || mode > 15) return -1;
    if (mode != gPending.mode || alphaChannel != gPending.alphaChannel ||
        alphaTest != gPending.alphaTest) {
        gPending.mode = mode;
        gPending.alphaChannel = alphaChannel;
        gPending.alphaTest = alphaTest;
        gPending.blendDirty = 1;
    }
    return 0;
}

int SetPendingAlphaTest(int reference, int function) {
    // Always marks a rebuild.
    gPending.userAlphaReference = reference;
    gPending.userAlphaFunction = function;
    gPending.blendDirty = 1;
    return 0;
}

int SetPendingDrawColourFlags(int tint, int parameter) {
    if (tint != gPending.tint || parameter != gPending.parameter) {
        gPending.tint = tint;
        gPending.parameter = parameter;
        gPending.blendDirty = 1;
    }
    return 0;
}

int SetPendingTexture(IDirect3DBaseTexture9* texture) {
    if (texture == gPending.texture) return 0;
    // Switching between no texture and a texture changes the builder, so it needs a full rebuild;
    // swapping one texture for another only needs the fast path that rebinds the drawn stage.
    if ((texture == nullptr) != (gPending.texture == nullptr)) gPending.blendDirty = 1;
    gPending.texture = texture;
    gPending.stageDirty = 1;
    return 0;
}

int SetPendingBlendGraph(int range, IDirect3DBaseTexture9* texture, int parameter) {
    // -1 keeps the range or parameter, but the texture is always replaced, so null removes the
    // blend graph.
    if (range != -1) gPending.borderRange = range;
    if (parameter != -1) gPending.borderParameter = parameter;
    gPending.blendGraph = texture;
    gPending.blendDirty = 1;
    return 0;
}

void MarkBlendStateDirty() {
    gPending.blendDirty = 1;
    gPending.stageDirty = 1;
}

void ResetPendingBlendState() {
    // Restores defaults, including blendDirty 1.
    gPending = PendingBlendState{};
}

int IsBlendDrawingNothing() {
    return gPending.drawsNothing;
}

int GetBlendTexCoordSets() {
    return gPending.texCoordSets;
}

StageStateRecord BuildPendingStageState() {
    BlendModeRow row = BlendModeRowOf(gPending.mode, GraphicsDevice.nativeSubtract);
    StageStateRecord r = StartRecord(row);
    if (!gPending.texture) {
        BuildUntextured(r, row.variant);
    } else if (!gPending.blendGraph) {
        BuildTextured(r, row.variant);
    } else {
        // Modes 10 and 11 lose their inverted and fade variants when a blend graph is set.
        BuildBlendGraph(r, gPending.mode == 12 || gPending.mode == 13 ? 3 : 0);
    }
    // The disabling stage follows the last stage without being counted in stageCount.
    if (r.stageCount < kMaxStages) r.stages[r.stageCount] = DisablingStage();
    return r;
}

// Returns -1 without a device, and -1 when nothing is dirty, in which case nothing is written. A
// given record is written with its own count and flags; otherwise an active override takes its
// place.
int ApplyBlendAndStageState(int convertHandles, const StageStateRecord* record, int texturesOnly) {
    if (!GraphicsDevice.device) return -1;
    if (!record && gPending.hasOverride) {
        record = &gPending.override;
        texturesOnly = gPending.overrideTexturesOnly;
    }
    if (record) {
        WriteHeader(*record);
        WriteStages(*record, record->stageCount, convertHandles != 0, texturesOnly != 0);
        return 0;
    }
    if (!IsForceStateWrite() && !gPending.blendDirty) {
        // Only the texture changed, so it is rebound on the stage the last build placed it on.
        if (!gPending.stageDirty) return -1;
        SetTextureCached(DrawnTextureStage(), gPending.texture);
        gPending.stageDirty = 0;
        return 0;
    }
    // Made before the rules run: its upload draws what the batch still holds, in the state
    // that batch was prepared for.
    if (!gPending.texture &&
        BlendModeRowOf(gPending.mode, GraphicsDevice.nativeSubtract).variant == 3)
        EnsureWhiteTexture();
    gPending.blendDirty = 0;
    gPending.stageDirty = 0;
    StageStateRecord r = BuildPendingStageState();
    // A change in stage count updates the stages in use and reapplies their filters.
    if (r.stageCount != GetStagesInUse()) {
        SetStagesInUse(r.stageCount);
        ReapplyStageFilters();
    }
    SetVertexBatchTexCoordSets(gPending.texCoordSets);
    WriteHeader(r);
    // One more than the count, so the disabling stage is written too.
    int count = r.stageCount < kMaxStages ? r.stageCount + 1 : r.stageCount;
    WriteStages(r, count, false, texturesOnly != 0);
    return 0;
}

int SetStageStateOverride(const StageStateRecord* record, int texturesOnly) {
    // Flushes first so that queued vertices draw in the state they were batched with.
    FlushVertexBatch();
    // A null record only drops the override; nothing is written until the next apply.
    if (!record) {
        gPending.hasOverride = false;
        return 0;
    }
    gPending.override = *record;
    gPending.overrideTexturesOnly = texturesOnly;
    gPending.hasOverride = true;
    MarkBlendStateDirty();
    // Writes the override at once, since no record is passed.
    ApplyBlendAndStageState(0, nullptr, 0);
    return 0;
}

// The record is written once, after a flush. The state is then marked dirty, so the next ordinary
// apply rebuilds from the pending state.
int ApplyStageStateOnce(const StageStateRecord* record, int convertHandles, int texturesOnly) {
    FlushVertexBatch();
    ApplyBlendAndStageState(convertHandles, record, texturesOnly);
    MarkBlendStateDirty();
    return 0;
}
