#include "engine/graphics/render_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/graphics/blend_stage.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/screen_mode.h"
#include "tests/support/engine_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// The engine started in Direct3D mode with the device's call trace on.
class RenderStateTest : public EngineFixture {
protected:
    // Startup runs before tracing is enabled, so the calls made while the engine starts never
    // appear in a test's trace. The 640x360 16-bit mode must come up with hardware 1, or the test
    // stops.
    void SetUp() override {
        EngineFixture::SetUp();
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        SetScreenMode(640, 360, 16, 60);
        ASSERT_EQ(StartEngine(), 0);
        ASSERT_EQ(ScreenMode.hardware, 1);
        D3D9StandIn().trace = true;
        Clear();
    }
    // The force flag is turned off first because a test that fails between its
    // SetForceStateWrite(1) and (0) would leave it on. Pending requests are reset after the engine
    // ends, so the next test begins with none.
    void TearDown() override {
        SetForceStateWrite(0);
        EndEngine();
        ResetRenderStateRequests();
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        EngineFixture::TearDown();
    }
    static void Clear() { ClearD3D9CallTrace(); }
    // Matches whole entries, arguments included.
    static int Count(const std::string& call) {
        const Trace& t = D3D9CallTrace();
        return static_cast<int>(std::count(t.begin(), t.end(), call));
    }
    // rfind at position 0 can only match at the start, so this counts entries that begin with the
    // prefix, whatever arguments follow.
    static int CountPrefix(const std::string& prefix) {
        const Trace& t = D3D9CallTrace();
        return static_cast<int>(std::count_if(
            t.begin(), t.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
};

// Cull mode 2 is written once and the repeat is stopped by the cache. The request 0 then reaches
// the device as 1, so the written value is mapped from the request, not passed through.
TEST_F(RenderStateTest, ChangedValueIsWrittenOnceAfterTheFlush) {
    SetCullModeCached(2);  // clockwise
    SetCullModeCached(2);
    EXPECT_EQ(D3D9CallTrace(), Trace{"SetRenderState 22 2"});

    Clear();
    SetCullModeCached(0);
    EXPECT_EQ(D3D9CallTrace(), Trace{"SetRenderState 22 1"});
}

// With the cache already at 1, a repeat is dropped. Once the force flag is set, the unchanged
// value produces exactly one SetRenderState.
TEST_F(RenderStateTest, ForceFlagWritesUnchangedValues) {
    SetZWriteCached(1);
    Clear();
    SetZWriteCached(1);
    EXPECT_TRUE(D3D9CallTrace().empty());
    SetForceStateWrite(1);
    SetZWriteCached(1);
    SetForceStateWrite(0);
    EXPECT_EQ(D3D9CallTrace(), Trace{"SetRenderState 14 1"});
}

// Stage 8 is past the last stage and returns -1 without any call. Stage -1 means every stage, so 8
// stages times 3 address states gives the 24 writes.
TEST_F(RenderStateTest, AddressingOfOneStageOrAllStages) {
    EXPECT_EQ(SetTextureAddressCached(D3DTADDRESS_WRAP, 8), -1);
    EXPECT_TRUE(D3D9CallTrace().empty());
    EXPECT_EQ(SetTextureAddressCached(D3DTADDRESS_WRAP, -1), 0);
    EXPECT_EQ(CountPrefix("SetSamplerState "), 24);  // eight stages, u v w
    // The entry for stage 7 shows that the all-stages loop reaches the last stage.
    EXPECT_EQ(Count("SetSamplerState 7 3 1"), 1);
    Clear();
    // The U-only setter writes a single sampler state for stage 2 and nothing for its other
    // coordinates.
    SetTextureAddressUCached(D3DTADDRESS_MIRROR, 2);
    EXPECT_EQ(D3D9CallTrace(), Trace{"SetSamplerState 2 1 2"});
}

// 4 is cached first so that a request of 0 differs from the cache. The 0 is raised to 1 and
// written, and the later request of 1 then matches the cache and writes nothing.
TEST_F(RenderStateTest, AnisotropyBelowOneIsOne) {
    SetMaxAnisotropyCached(4);
    Clear();
    SetMaxAnisotropyCached(0);
    EXPECT_EQ(D3D9CallTrace(), Trace{"SetSamplerState 0 10 1"});
    Clear();
    SetMaxAnisotropyCached(1);
    EXPECT_TRUE(D3D9CallTrace().empty());
}

// Filter 3 is refused with -1. Filter 2 writes three sampler states of stage 0, and each must
// appear exactly once.
TEST_F(RenderStateTest, FilterModesAndTheirRefusal) {
    EXPECT_EQ(SetSamplerFilterCached(3), -1);
    EXPECT_EQ(SetSamplerFilterCached(2), 0);
    // Anisotropic minification, linear magnification and mip level.
    EXPECT_EQ(Count("SetSamplerState 0 5 2"), 1);
    EXPECT_EQ(Count("SetSamplerState 0 6 3"), 1);
    EXPECT_EQ(Count("SetSamplerState 0 7 2"), 1);
}

// The defaults step writes the filters the draw settings ask for, and never an anisotropic
// mip filter.
TEST_F(RenderStateTest, DefaultsWriteTheRequestedFilterOfEveryStage) {
    // Filter 2 is requested first so the defaults have that request to honour. For each of the 8
    // stages the test expects the three filter-2 values and a clamp address write, and no entry
    // with a mip-filter value of 3.
    SetSamplerFilterCached(2);
    Clear();
    SetDeviceStateDefaults();
    for (int stage = 0; stage < 8; ++stage) {
        std::string s = "SetSamplerState " + std::to_string(stage);
        EXPECT_GE(Count(s + " 5 2"), 1) << stage;
        EXPECT_GE(Count(s + " 6 3"), 1) << stage;
        EXPECT_GE(Count(s + " 7 2"), 1) << stage;
        EXPECT_EQ(Count(s + " 7 3"), 0) << stage;
        EXPECT_GE(Count(s + " 1 3"), 1) << stage;  // clamp addressing
    }
    // The defaults step also leaves at least one BeginScene in the trace.
    EXPECT_GE(Count("BeginScene"), 1);
}

TEST_F(RenderStateTest, TextureChangeAloneWritesOneSetTexture) {
    IDirect3DTexture9* a = nullptr;
    IDirect3DTexture9* b = nullptr;
    // Two real 8x8 managed textures are created so SetTexture has distinct objects to bind.
    ASSERT_GE(GraphicsDevice.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a,
                                                   nullptr),
              0);
    ASSERT_GE(GraphicsDevice.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b,
                                                   nullptr),
              0);
    // The first apply sends the blend state together with texture a. After the clear, only the
    // texture request changes, so the second apply must produce a single SetTexture on stage 0 and
    // no blend writes.
    SetPendingBlendState(1, 1, 0);
    SetPendingTexture(a);
    ASSERT_EQ(ApplyBlendAndStageState(0, nullptr, 0), 0);
    Clear();
    SetPendingTexture(b);
    ASSERT_EQ(ApplyBlendAndStageState(0, nullptr, 0), 0);
    ASSERT_EQ(D3D9CallTrace().size(), 1u);
    EXPECT_EQ(D3D9CallTrace()[0].rfind("SetTexture 0 ", 0), 0u);
    Clear();
    // With nothing requested since the last apply, the call returns -1 and makes no device call.
    EXPECT_EQ(ApplyBlendAndStageState(0, nullptr, 0), -1);  // nothing pending
    EXPECT_TRUE(D3D9CallTrace().empty());
    // One more apply with a null texture unbinds stage 0 before a and b are released below.
    SetPendingTexture(nullptr);
    ApplyBlendAndStageState(0, nullptr, 0);
    a->Release();
    b->Release();
}

TEST_F(RenderStateTest, BlendHeaderIsWrittenInOrderAndForcedAgain) {
    SetPendingBlendState(1, 0, 0);
    SetPendingDrawColourFlags(1, 1);
    ASSERT_EQ(ApplyBlendAndStageState(0, nullptr, 0), 0);
    const Trace& t = D3D9CallTrace();
    // Returns the trace index of the call, or t.size() when it is missing, so a missing call
    // compares as later than every present one.
    auto at = [&](const std::string& call) {
        return std::find(t.begin(), t.end(), call) - t.begin();
    };
    // Source blend must come before destination blend. The next check ensures the destination
    // write exists at all, since a missing one would also count as later.
    EXPECT_LT(at("SetRenderState 19 5"), at("SetRenderState 20 6"));  // SRCALPHA, INVSRCALPHA
    EXPECT_LT(at("SetRenderState 20 6"), static_cast<long>(t.size()));
    EXPECT_EQ(Count("SetRenderState 27 1"), 1);  // blending on

    Clear();
    // Marking the state dirty makes the apply look at every value again, but the cache still
    // matches each one, so no SetRenderState reaches the device.
    MarkBlendStateDirty();
    ApplyBlendAndStageState(0, nullptr, 0);
    EXPECT_EQ(CountPrefix("SetRenderState "), 0);  // nothing changed
    // With the force flag on, the same apply writes each of the eight header states exactly once,
    // whether cached or not.
    SetForceStateWrite(1);
    ApplyBlendAndStageState(0, nullptr, 0);
    SetForceStateWrite(0);
    for (const char* state : {"SetRenderState 25 ", "SetRenderState 24 ", "SetRenderState 15 ",
                              "SetRenderState 27 ", "SetRenderState 60 ", "SetRenderState 19 ",
                              "SetRenderState 20 ", "SetRenderState 171 "}) {
        EXPECT_EQ(CountPrefix(state), 1) << state;
    }
    EXPECT_GE(Count("SetTextureStageState 0 1 3"), 1);  // colour SELECTARG2 of the diffuse
}

// The sixteen modes write the factors and the operation of their table row.
TEST_F(RenderStateTest, EveryModeWritesItsTableRow) {
    // Applies each of the 16 modes in turn and compares the cache, not the trace, with that mode's
    // table row. Alpha blending is off only for modes 0 and 6.
    for (int mode = 0; mode < 16; ++mode) {
        SetPendingBlendState(mode, 0, 0);
        ApplyBlendAndStageState(0, nullptr, 0);
        BlendModeRow row = BlendModeRowOf(mode, 1);
        EXPECT_EQ(GetCachedRenderState(D3DRS_ALPHABLENDENABLE), mode != 0 && mode != 6 ? 1u : 0u)
            << mode;
        // A row whose source is -1 has no factors to compare, so only its blending switch is
        // checked.
        if (row.source != -1) {
            EXPECT_EQ(GetCachedRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(row.source)) << mode;
            EXPECT_EQ(GetCachedRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(row.destination))
                << mode;
            EXPECT_EQ(GetCachedRenderState(D3DRS_BLENDOP), static_cast<DWORD>(row.operation))
                << mode;
        }
    }
}

}  // namespace
