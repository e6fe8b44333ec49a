// The model layer's hooks over its empty tables: it starts on the Direct3D device only, every
// per-entry step refuses handles that name nothing, the device hooks leave graphs alone, and
// the grey ramp.
#include <gtest/gtest.h>

#include <climits>

#include "engine/graphics/model_layer.h"
#include "graphics_fixture.h"

namespace {

class ModelLayerTest : public SoftwareGraphicsFixture {
protected:
    void TearDown() override {
        TerminateModelSystem();
        SoftwareGraphicsFixture::TearDown();
    }
};

TEST_F(ModelLayerTest, StartsOnlyOnTheDirect3DDevice) {
    EXPECT_EQ(InitModelSystem(), 0);
    EXPECT_EQ(IsModelSystemInitialised(), 0);  // software mode
    EXPECT_EQ(TerminateModelSystem(), 0);

    // With these flags InitModelSystem actually starts; under the fixture's software setting it
    // returns 0 but leaves the system uninitialised.
    SetGraphicsModeFlags(1, 1);
    EXPECT_EQ(InitModelSystem(), 0);
    EXPECT_EQ(IsModelSystemInitialised(), 1);
    EXPECT_EQ(InitModelSystem(), 0);  // once
    // The flags are cleared before terminating, and termination still ends the system.
    SetGraphicsModeFlags(1, 0);
    EXPECT_EQ(TerminateModelSystem(), 0);
    EXPECT_EQ(IsModelSystemInitialised(), 0);
    EXPECT_EQ(TerminateModelSystem(), 0);
}

TEST_F(ModelLayerTest, PerEntryStepsRefuseHandlesThatNameNothing) {
    using Step = int (*)(int);
    const Step steps[] = {ReleaseModelBase,          ReleaseModelInstance,
                          ReleaseModelBaseBuffers,   ReleaseInstanceVertexBuffers,
                          ReleaseInstanceAttachment, FreeInstanceFrameCache,
                          FreeInstanceMatrixBuffer,  CreateInstanceVertexBuffers,
                          BuildModelVertexBuffers,   BuildMaterialTextures};
    // The kind sits in bits 27 and up. The list holds bare kinds, a base with all low bits set, an
    // instance with fields at bit 16 and bit 0, and out-of-range values. Each step must return -1
    // for each handle both before and after InitModelSystem.
    const int base = kModelBaseHandleKind << 27, instance = kModelInstanceHandleKind << 27;
    const int handles[] = {-1,     0, base, base | 0x1FFFF, instance, instance | (5 << 16) | 3,
                           INT_MAX};
    SetGraphicsModeFlags(1, 1);
    for (int started : {0, 1}) {
        if (started) InitModelSystem();
        for (Step step : steps)
            for (int handle : handles)
                EXPECT_EQ(step(handle), -1) << std::hex << handle << " started " << started;
    }
    SetGraphicsModeFlags(1, 0);
}

TEST_F(ModelLayerTest, DeviceHooksLeaveGraphsAlone) {
    // x * 7 + y makes neighbouring pixels differ, so any change by the device hooks shows in the
    // snapshot comparison.
    const int graph = MakePatternGraph(256, 8, [](int x, int y) { return uint32_t(x * 7 + y); });
    ASSERT_NE(graph, -1);
    const RgbaPicture before = ScreenPicture(&GraphHandleToRecord(graph)->softImage);
    SetGraphicsModeFlags(1, 1);
    InitModelSystem();
    EXPECT_EQ(ReleaseAllModelDeviceBuffers(), 0);
    EXPECT_EQ(RebuildAllModelVertexBuffers(), 0);
    EXPECT_EQ(ReloadModelTextures(), 0);
    SetGraphicsModeFlags(1, 0);
    EXPECT_EQ(ScreenPicture(&GraphHandleToRecord(graph)->softImage).pixels, before.pixels);
}

TEST_F(ModelLayerTest, GreyRampHoldsGreyIInColumnI) {
    const int graph = MakeBlankGraph(256, 8);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(MakeGreyRampGraph(graph), 0);
    const MEMIMG* image = &GraphHandleToRecord(graph)->softImage;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(PixelOf(image, x, y), To565(uint32_t(x) * 0x010101)) << x << "," << y;
    EXPECT_EQ(MakeGreyRampGraph(-1), -1);
    EXPECT_EQ(MakeGreyRampGraph(graph ^ 0x00010000), -1);  // stale check number
}

}  // namespace
