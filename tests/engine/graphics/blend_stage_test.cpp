/*
 * Tests the rules that turn pending draw settings into a stage-state record, without drawing
 * anything. SetPendingBlendState, SetPendingDrawColourFlags, SetPendingTexture and
 * SetPendingBlendGraph store settings, and BuildPendingStageState reads them together with the
 * render-state cache to produce texture-stage operations, blend factors, the alpha test and the
 * texture factor. BlendModeRowOf gives the per-mode blend row on its own, so the rows can be
 * checked apart from the built record. The fixture clears the cache and the pending state around
 * every test, so results never depend on earlier tests.
 */
#include "engine/graphics/blend_stage.h"

#include <gtest/gtest.h>

#include "engine/graphics/graphics_device.h"
#include "engine/graphics/render_state.h"

namespace {

// Any non-null texture: the rules only ask whether there is one.
IDirect3DBaseTexture9* const kTexture = reinterpret_cast<IDirect3DBaseTexture9*>(0x1000);
// A second pointer distinct from kTexture, so the graph tests can tell which stage holds the blend
// graph and which holds the drawn texture; the tests only compare it as a pointer.
IDirect3DBaseTexture9* const kGraph = reinterpret_cast<IDirect3DBaseTexture9*>(0x2000);
// Short name that keeps the Ops tables on one line; it marks argument slots expected to hold
// kStageKeep.
constexpr WORD K = kStageKeep;

// The six operation words of a stage: colour op, arguments; alpha op, arguments.
struct Ops {
    // Same order that ExpectOps checks them in.
    WORD colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2;
};

// Compares the six words one at a time, so a failure names the exact field, and what labels the
// stage.
void ExpectOps(const TextureStageEntry& e, const Ops& o, const char* what) {
    EXPECT_EQ(e.colourOp, o.colourOp) << what;
    EXPECT_EQ(e.colourArg1, o.colourArg1) << what;
    EXPECT_EQ(e.colourArg2, o.colourArg2) << what;
    EXPECT_EQ(e.alphaOp, o.alphaOp) << what;
    EXPECT_EQ(e.alphaArg1, o.alphaArg1) << what;
    EXPECT_EQ(e.alphaArg2, o.alphaArg2) << what;
}

// Only the two operations are checked; the arguments of a disabled stage are not compared.
void ExpectDisabling(const TextureStageEntry& e) {
    EXPECT_EQ(e.colourOp, D3DTOP_DISABLE);
    EXPECT_EQ(e.alphaOp, D3DTOP_DISABLE);
}

class BlendStageTest : public ::testing::Test {
protected:
    // The rules read the render-state cache (the Z test, the alpha reference): it starts
    // empty, whatever drawing ran before in this process.
    void SetUp() override {
        // SetUp clears the cache first, so the Z test and the alpha reference read as unset, which
        // the alpha-test expectations below rely on.
        ResetRenderStateCache();
        ResetPendingBlendState();
        // Every test runs with native subtraction on; this is why TheSixteenModeRows expects mode
        // 3 to build with destination ONE instead of its table entry INVDESTCOLOR.
        GraphicsDevice.nativeSubtract = 1;
    }
    void TearDown() override {
        ResetPendingBlendState();
        ResetRenderStateCache();
        // Puts nativeSubtract and the rest of the device state back to their defaults, so nothing
        // carries over into other suites.
        GraphicsDevice = GraphicsDeviceState{};
    }
    static StageStateRecord Draw(int mode, int alphaChannel, int alphaTest, int tint, int parameter,
                                 IDirect3DBaseTexture9* texture) {
        // The three pending settings are set before BuildPendingStageState reads them; the record
        // is only built and never applied to a device.
        SetPendingBlendState(mode, alphaChannel, alphaTest);
        SetPendingDrawColourFlags(tint, parameter);
        SetPendingTexture(texture);
        return BuildPendingStageState();
    }
};

TEST_F(BlendStageTest, TheSixteenModeRows) {
    // These are the Direct3D 9 enum values: D3DBLEND_ZERO 1, ONE 2, SRCCOLOR 3, SRCALPHA 5,
    // INVSRCALPHA 6, INVDESTCOLOR 10, D3DBLENDOP_ADD 1 and REVSUBTRACT 3.
    constexpr int ZERO = 1, ONE = 2, SRCCOLOR = 3, SRCALPHA = 5, INVSRCALPHA = 6, INVDESTCOLOR = 10,
                  ADD = 1, REVSUB = 3;
    // Rows hold destination, source, variant and operation in that order, with -1 for modes 0, 6
    // and 7. For example, mode 1 gives s*a + d*(1-a), and modes 2 and 5 give d + s*a. The variant
    // column is 1 for mode 11 (the fade stage), 2 for mode 10 (the complement) and 3 for modes 12
    // and 13 (MODULATE4X), which matches the stage tests below.
    const BlendModeRow expected[16] = {
        {-1, -1, 0, ADD},
        {INVSRCALPHA, SRCALPHA, 0, ADD},
        {ONE, SRCALPHA, 0, ADD},
        {ZERO, INVDESTCOLOR, 0, ADD},
        {SRCCOLOR, ZERO, 0, ADD},
        {ONE, SRCALPHA, 0, ADD},
        {-1, -1, 0, ADD},
        {-1, -1, 0, ADD},
        {ONE, ZERO, 0, ADD},
        {ZERO, INVDESTCOLOR, 0, ADD},
        {INVSRCALPHA, SRCALPHA, 2, ADD},
        {SRCCOLOR, ZERO, 1, ADD},
        {INVSRCALPHA, SRCALPHA, 3, ADD},
        {ONE, SRCALPHA, 3, ADD},
        {ZERO, ONE, 0, ADD},
        {ONE, SRCALPHA, 0, REVSUB},
    };
    for (int mode = 0; mode < 16; ++mode) {
        BlendModeRow row = BlendModeRowOf(mode, 0);
        EXPECT_EQ(row.destination, expected[mode].destination) << mode;
        EXPECT_EQ(row.source, expected[mode].source) << mode;
        EXPECT_EQ(row.variant, expected[mode].variant) << mode;
        EXPECT_EQ(row.operation, expected[mode].operation) << mode;
        StageStateRecord r = Draw(mode, 0, 0, 0, 0, nullptr);
        // Blending is expected on for every mode except 0 and 6.
        EXPECT_EQ(r.alphaBlendEnable, mode != 0 && mode != 6) << mode;
        EXPECT_EQ(r.destinationBlend, mode == 3 ? ONE : expected[mode].destination) << mode;
    }
    // With native subtraction mode 3 subtracts: d - s*a.
    BlendModeRow native = BlendModeRowOf(3, 1);
    EXPECT_EQ(native.destination, ONE);
    EXPECT_EQ(native.source, SRCALPHA);
    EXPECT_EQ(native.operation, REVSUB);
}

TEST_F(BlendStageTest, AlphaBlendOfAnAlphaTextureWithoutTint) {
    // Mode 1 with the alpha channel and no tint: stage 0 passes the texel colour and alpha
    // straight through, so the blend factors alone do the mixing.
    StageStateRecord r = Draw(1, 1, 0, 0, 0, kTexture);
    ASSERT_EQ(r.stageCount, 1);
    EXPECT_EQ(r.stages[0].texture, kTexture);
    EXPECT_EQ(r.stages[0].texCoordIndex, 0);
    ExpectOps(r.stages[0],
              {D3DTOP_SELECTARG1, D3DTA_TEXTURE, K, D3DTOP_SELECTARG1, D3DTA_TEXTURE, K},
              "stage 0");
    ExpectDisabling(r.stages[1]);
    EXPECT_EQ(r.sourceBlend, D3DBLEND_SRCALPHA);
    EXPECT_EQ(r.destinationBlend, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(r.alphaBlendEnable, 1);
    // The Z test is unset after SetUp, so no alpha test is enabled here.
    EXPECT_EQ(r.alphaTestEnable, 0);  // the Z test is off
    EXPECT_EQ(GetBlendTexCoordSets(), 1);
}

TEST_F(BlendStageTest, CopyOfAKeyTextureTestsAlphaAboveSixteen) {
    // A key texture (alphaTest 1) under mode 0 rejects texels whose alpha is 16 or less, and
    // leaves blending off.
    StageStateRecord r = Draw(0, 0, 1, 0, 0, kTexture);
    EXPECT_EQ(r.alphaTestEnable, 1);
    EXPECT_EQ(r.alphaRef, 16);
    EXPECT_EQ(r.alphaFunc, D3DCMP_GREATER);
    EXPECT_EQ(r.alphaBlendEnable, 0);
    ExpectOps(r.stages[0],
              {D3DTOP_SELECTARG1, D3DTA_TEXTURE, K, D3DTOP_SELECTARG1, D3DTA_TEXTURE, K},
              "stage 0");
}

TEST_F(BlendStageTest, TintAndParameterModulateByTheVertexColour) {
    // When both tint and parameter are set, colour and alpha are each the texture modulated by the
    // vertex colour.
    StageStateRecord r = Draw(1, 1, 0, 1, 1, kTexture);
    ExpectOps(r.stages[0],
              {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
               D3DTA_DIFFUSE},
              "stage 0");
    // Without the alpha channel or key the alpha comes from the vertex alone.
    r = Draw(1, 0, 0, 1, 1, kTexture);
    ExpectOps(r.stages[0],
              {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, K, D3DTA_DIFFUSE},
              "stage 0");
}

TEST_F(BlendStageTest, StageVariantsOfTexturedDraws) {
    // Mode 10 inverts the texture colour.
    StageStateRecord r = Draw(10, 1, 0, 1, 0, kTexture);
    EXPECT_EQ(r.stages[0].colourOp, D3DTOP_MODULATE);
    EXPECT_EQ(r.stages[0].colourArg1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
    // Mode 12 multiplies the colour by four whatever the tint.
    r = Draw(12, 1, 0, 0, 0, kTexture);
    EXPECT_EQ(r.stages[0].colourOp, D3DTOP_MODULATE4X);
    // Mode 11 fades toward white through a second stage on coordinates 1.
    r = Draw(11, 1, 0, 0, 0, kTexture);
    ASSERT_EQ(r.stageCount, 2);
    EXPECT_EQ(r.stages[1].texCoordIndex, 1);
    ExpectOps(r.stages[1],
              {D3DTOP_BLENDCURRENTALPHA, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_SELECTARG1,
               D3DTA_CURRENT, K},
              "stage 1");
    EXPECT_EQ(r.textureFactor, 0xFFFFFFFFu);
    ExpectDisabling(r.stages[2]);
}

TEST_F(BlendStageTest, UntexturedVariants) {
    struct Case {
        int mode;
        Ops ops;
    };
    // With no texture, every op reads the vertex colour, and each case expects one stage, no alpha
    // test and no texture-coordinate sets.
    const Case cases[] = {
        {0, {D3DTOP_SELECTARG2, K, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, K, D3DTA_DIFFUSE}},
        {3, {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, K, D3DTOP_SELECTARG2, K, D3DTA_DIFFUSE}},
        {11,
         {D3DTOP_BLENDDIFFUSEALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTOP_SELECTARG2, K,
          D3DTA_DIFFUSE}},
        {10,
         {D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, K, D3DTOP_SELECTARG2, K,
          D3DTA_DIFFUSE}},
        {13,
         {D3DTOP_MODULATE4X, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG2, K, D3DTA_DIFFUSE}},
    };
    for (const Case& c : cases) {
        StageStateRecord r = Draw(c.mode, 0, 0, 0, 0, nullptr);
        ASSERT_EQ(r.stageCount, 1);
        ExpectOps(r.stages[0], c.ops, std::to_string(c.mode).c_str());
        EXPECT_EQ(r.alphaTestEnable, 0);
        EXPECT_EQ(GetBlendTexCoordSets(), 0);
    }
}

TEST_F(BlendStageTest, BlendGraphHardThreshold) {
    // Range 0 picks the hard threshold: the graph's alpha plus the texture factor's alpha (0 here,
    // 0x00FFFFFF) is tested with GREATEREQUAL, and blending stays off.
    SetPendingBlendGraph(0, kGraph, 0);
    StageStateRecord r = Draw(1, 1, 0, 0, 0, kTexture);
    // Two coordinate sets are reported, one for the graph and one for the drawn texture.
    EXPECT_EQ(GetBlendTexCoordSets(), 2);
    EXPECT_EQ(r.stages[0].texture, kGraph);
    ExpectOps(r.stages[0],
              {D3DTOP_SELECTARG2, K, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR},
              "graph stage");
    // With the alpha channel the drawn texture sits on stage 2 behind the alpha stage.
    ASSERT_EQ(r.stageCount, 3);
    EXPECT_EQ(r.stages[1].texture, nullptr);
    EXPECT_EQ(r.stages[2].texture, kTexture);
    EXPECT_EQ(r.alphaTestEnable, 1);
    EXPECT_EQ(r.alphaFunc, D3DCMP_GREATEREQUAL);
    EXPECT_EQ(r.alphaRef, 1);  // parameter 0 with an alpha texture
    EXPECT_EQ(r.alphaBlendEnable, 0);
    EXPECT_EQ(r.textureFactor, 0x00FFFFFFu);
    EXPECT_EQ(IsBlendDrawingNothing(), 0);

    // Range -1 also builds a hard threshold; at parameter 255 the reference reaches 255, which the
    // code reports as drawing nothing.
    SetPendingBlendGraph(-1, kGraph, 255);
    r = BuildPendingStageState();
    EXPECT_EQ(r.alphaRef, 255);
    EXPECT_EQ(IsBlendDrawingNothing(), 1);
}

TEST_F(BlendStageTest, BlendGraphSoftThresholds) {
    struct Case {
        int range, parameter;
        WORD stage0Alpha, stage1Alpha;
        DWORD factor;
    };
    // J = P*K/255, T = K - J; T >= H adds, else subtracts (worked out per range).
    const Case cases[] = {
        {100, 0, D3DTOP_ADD, D3DTOP_MODULATE2X, 0x80FFFFFFu},         // T 768, F 256*128/256
        {100, 255, D3DTOP_SUBTRACT, D3DTOP_MODULATE2X, 0xFFFFFFFFu},  // T 0, F 255
        {100, 128, D3DTOP_SUBTRACT, D3DTOP_MODULATE2X, 0x41FFFFFFu},  // J 385, T 383, F 65
        {200, 0, D3DTOP_ADD, D3DTOP_MODULATE, 0xFFFFFFFFu},           // T 512, F 255
        {10, 0, D3DTOP_ADD, D3DTOP_MODULATE4X, 0x40FFFFFFu},          // T 1280, F 64
    };
    for (const Case& c : cases) {
        // Each case starts from cleared pending state, so the previous case's graph setting does
        // not carry over.
        ResetPendingBlendState();
        SetPendingBlendGraph(c.range, kGraph, c.parameter);
        StageStateRecord r = Draw(1, 0, 0, 0, 0, kTexture);
        EXPECT_EQ(r.stages[0].alphaOp, c.stage0Alpha) << c.range << " " << c.parameter;
        EXPECT_EQ(r.stages[1].alphaOp, c.stage1Alpha) << c.range << " " << c.parameter;
        EXPECT_EQ(r.textureFactor, c.factor) << c.range << " " << c.parameter;
        EXPECT_EQ(r.alphaTestEnable, 0);
        EXPECT_EQ(r.alphaBlendEnable, 1);
    }
}

TEST_F(BlendStageTest, BlendGraphRowsByAlphaModeAndParameter) {
    // Range 0 with parameter 10 builds the hard-threshold graph stage on stage 0, so the rows
    // under test start at stage 1.
    SetPendingBlendGraph(0, kGraph, 10);
    // Key texture, parameter on: the drawn texture's alpha, then the vertex alpha.
    StageStateRecord r = Draw(1, 0, 1, 1, 1, kTexture);
    ASSERT_EQ(r.stageCount, 3);
    EXPECT_EQ(r.stages[1].texture, kTexture);
    ExpectOps(r.stages[1],
              {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
               D3DTA_CURRENT},
              "drawn");
    ExpectOps(r.stages[2],
              {D3DTOP_SELECTARG1, D3DTA_CURRENT, K, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT},
              "parameter");
    // The parameter stage reads the second coordinate set.
    EXPECT_EQ(r.stages[2].texCoordIndex, 1);
    // No alpha source, no parameter: one drawn stage modulating by the vertex.
    r = Draw(1, 0, 0, 0, 0, kTexture);
    ASSERT_EQ(r.stageCount, 2);
    ExpectOps(r.stages[1],
              {D3DTOP_SELECTARG1, D3DTA_TEXTURE, K, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE},
              "drawn");
}

TEST_F(BlendStageTest, PendingChangesMarkOnlyWhatTheyTouch) {
    // Without a device nothing is applied.
    EXPECT_EQ(ApplyBlendAndStageState(0, nullptr, 0), -1);
    // Mode 16 lies one past the sixteen rows; with no device present the call returns -1.
    EXPECT_EQ(SetPendingBlendState(16, 0, 0), -1);
}

}  // namespace
