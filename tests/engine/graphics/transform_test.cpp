/*
 * Checks the matrix helpers on row-vector matrices, whose move sits in elements 12 to 14 as
 * kScaleMove shows. It also checks the vector helpers, the camera snapshot, rectangle clipping and
 * light handles. Each fixture test starts from ResetTransformState and ends by deleting all
 * lights, then the default light, then resetting again, so no light or camera leaks between tests.
 */
#include "engine/graphics/transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/draw_settings.h"

namespace {

// A scale by 2 followed by a move by (3, 4, 5).
constexpr Matrix4 kScaleMove = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1}};
constexpr Matrix4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Compares all 16 elements within 1e-5 and names the element that differs.
void ExpectMatrix(const Matrix4& actual, const Matrix4& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
}

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTransformState(); }
    void TearDown() override {
        // The default light survives DeleteAllLights, so it is deleted separately.
        DeleteAllLights();
        DeleteDefaultLight();
        ResetTransformState();
    }
};

// Passes only if the product never overwrites an operand it is still reading, whether the output
// is the first operand or the second.
TEST_F(TransformTest, MultiplyIntoAnOperandEqualsMultiplyIntoAFreshMatrix) {
    Matrix4 b = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1}};  // a quarter turn, then x+7
    Matrix4 fresh;
    MultiplyMatrix4(&fresh, &kScaleMove, &b);
    Matrix4 intoA = kScaleMove;
    MultiplyMatrix4(&intoA, &intoA, &b);
    ExpectMatrix(intoA, fresh);
    Matrix4 intoB = b;
    MultiplyMatrix4(&intoB, &kScaleMove, &intoB);
    ExpectMatrix(intoB, fresh);
    // Row 3 of the product: (3, 4, 5, 1) x b = (3*0 + 4*-1 + 7, 3*1, 5, 1).
    EXPECT_FLOAT_EQ(fresh.m[12], 3.0f);
    EXPECT_FLOAT_EQ(fresh.m[13], 3.0f);
    EXPECT_FLOAT_EQ(fresh.m[14], 5.0f);
    EXPECT_EQ(MultiplyMatrix4(nullptr, &kScaleMove, &b), 0);
}

// Scale 2 and move (3, 4, 5) invert to scale 0.5 and move -(3, 4, 5)/2.
TEST_F(TransformTest, InverseOfScaleAndMoveAndRefusalOfASingularMatrix) {
    Matrix4 inverse;
    ASSERT_EQ(InvertMatrix4(&inverse, &kScaleMove), 0);
    ExpectMatrix(inverse, {{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, -1.5f, -2, -2.5f, 1}});
    ASSERT_EQ(InvertMatrix4(&inverse, &kIdentity), 0);
    ExpectMatrix(inverse, kIdentity);

    Matrix4 zeroRow = kScaleMove;
    // A zero row makes the matrix singular, so the call returns -1 and leaves the output as it
    // was.
    zeroRow.m[4] = zeroRow.m[5] = zeroRow.m[6] = zeroRow.m[7] = 0;
    Matrix4 untouched = kScaleMove;
    EXPECT_EQ(InvertMatrix4(&untouched, &zeroRow), -1);
    ExpectMatrix(untouched, kScaleMove);
}

TEST_F(TransformTest, TransposeInPlace) {
    Matrix4 m = kScaleMove;
    // In place, the move in row 3 goes to column 3 (elements 3, 7 and 11), and element 12 becomes
    // 0.
    TransposeMatrix4(&m, &m);
    EXPECT_FLOAT_EQ(m.m[3], 3.0f);
    EXPECT_FLOAT_EQ(m.m[7], 4.0f);
    EXPECT_FLOAT_EQ(m.m[11], 5.0f);
    EXPECT_FLOAT_EQ(m.m[12], 0.0f);
}

TEST_F(TransformTest, ProjectionMatrices) {
    // A quarter-turn field of view: sin = cos, so the y scale is 1.
    Matrix4 p;
    // Traced with near 1, far 3 and aspect 0.5: z scale is 3/(3-1) = 1.5, z offset is -1*3/2 =
    // -1.5, and x scale is y scale times aspect, 0.5. Equal near and far, or a zero field of view,
    // return -1.
    ASSERT_EQ(MakePerspectiveMatrix4(&p, 3.14159265f / 2, 1.0f, 3.0f, 0.5f), 0);
    ExpectMatrix(p, {{0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0}});
    EXPECT_EQ(MakePerspectiveMatrix4(&p, 1.0f, 5.0f, 5.0f, 1.0f), -1);
    EXPECT_EQ(MakePerspectiveMatrix4(&p, 0.0f, 1.0f, 5.0f, 1.0f), -1);

    // Height 2 at aspect 0.5 is 4 wide.
    ASSERT_EQ(MakeOrthographicMatrix4(&p, 2.0f, 2.0f, 10.0f, 0.5f), 0);
    // z scale is 1/(10-2) = 0.125 and the offset is -2/8 = -0.25; a near equal to far is refused.
    ExpectMatrix(p, {{0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.125f, 0, 0, 0, -0.25f, 1}});
    EXPECT_EQ(MakeOrthographicMatrix4(&p, 2.0f, 3.0f, 3.0f, 0.5f), -1);
}

TEST_F(TransformTest, ScreenAndLookAtMatrices) {
    Matrix4 s;
    // Half the 640 x 360 target scales x by 320 and y by -180, flipping y, and the move puts the
    // origin at the centre given.
    MakeScreenMatrix4(&s, 320, 180, 640, 360);
    ExpectMatrix(s, {{320, 0, 0, 0, 0, -180, 0, 0, 0, 0, 1, 0, 320, 180, 0, 1}});

    Vector3 eye{0, 0, -10}, target{0, 0, 0}, up{0, 1, 0};
    Matrix4 view;
    MakeLookAtMatrix4(&view, &eye, &target, &up);
    // An eye 10 back on z, looking at the origin, gives a view that only moves z by 10.
    ExpectMatrix(view, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}});
}

TEST_F(TransformTest, VectorHelpers) {
    Vector3 v{1, 2, 3}, out;
    // (1, 2, 3) times 2 plus (3, 4, 5) is (5, 8, 11). The rotation form skips the move, so z is 6,
    // and the safe form accepts the same vector as input and output.
    TransformVector(&out, &v, &kScaleMove);
    EXPECT_FLOAT_EQ(out.x, 5);
    EXPECT_FLOAT_EQ(out.y, 8);
    EXPECT_FLOAT_EQ(out.z, 11);
    TransformVectorRotation(&out, &v, &kScaleMove);
    EXPECT_FLOAT_EQ(out.z, 6);
    TransformVectorSafe(&v, &v, &kScaleMove);
    EXPECT_FLOAT_EQ(v.y, 8);

    Vector3 unit;
    MakeUnitVector3(&unit, 3, 0, 4);
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.z, 0.8f);
    EXPECT_FLOAT_EQ(DotVector3(&unit, &unit), 1.0f);
}

TEST_F(TransformTest, CameraCentreStoresTheScreenMatrixAndTheCombinedMatrix) {
    SetCameraTargetSize(640, 360);
    PlaceCameraCentre(100, 50);
    TransformSnapshot t = GetTransformSnapshot();
    // The scale comes from half the target size, and the move is the placed centre (100, 50).
    ExpectMatrix(t.screen, {{320, 0, 0, 0, 0, -180, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1}});
    // World, view and projection are the identity, so the combined matrix is the screen's.
    ExpectMatrix(t.combined, t.screen);
}

struct ClipCase {
    RECT rect, clip, expected;
};

TEST(ClipRectToRect, CasesOfTheRule) {
    // Each edge is clamped into the clip. A rect wholly right of the clip collapses to width 0 on
    // the clip's right edge, and an inverted one has right and bottom raised to left and top.
    const ClipCase cases[] = {
        {{-10, -10, 50, 50}, {0, 0, 40, 30}, {0, 0, 40, 30}},
        {{50, 5, 60, 10}, {0, 0, 40, 30}, {40, 5, 40, 10}},  // outside: empty on the edge
        {{10, 10, 5, 5}, {0, 0, 40, 30}, {10, 10, 10, 10}},  // inverted: raised to empty
        {{5, -20, 8, -10}, {0, 0, 40, 30}, {5, 0, 8, 0}},
        {{1, 2, 3, 4}, {0, 0, 40, 30}, {1, 2, 3, 4}},
    };
    for (const ClipCase& c : cases) {
        RECT r = c.rect;
        EXPECT_EQ(ClipRectToRect(&r, &c.clip), 0);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST_F(TransformTest, LightHandlesAndDeviceIndices) {
    Vector3 down{1, -1, 1};
    int defaultLight = AddDirectionalLight(&down);
    ASSERT_GE(defaultLight, 0);
    SetDefaultLight(defaultLight);
    EXPECT_EQ((defaultLight >> 27) & 0xF, 9);
    int second = AddDirectionalLight(&down);
    int third = AddDirectionalLight(&down);
    EXPECT_EQ(GetLightCount(), 3);
    UploadLights();
    // After upload, device indices follow the order in which the lights were added.
    EXPECT_EQ(GetLightDeviceIndex(defaultLight), 0);
    EXPECT_EQ(GetLightDeviceIndex(second), 1);
    EXPECT_EQ(GetLightDeviceIndex(third), 2);

    EXPECT_EQ(DeleteLight(second), 0);
    EXPECT_EQ(DeleteLight(second), -1);  // the second time
    EXPECT_EQ(DeleteLight(-1), -1);
    EXPECT_EQ(DeleteLight(third ^ (1 << 16)), -1);  // a stale check number
    UploadLights();
    // With the second light deleted, the third moves down to device index 1.
    EXPECT_EQ(GetLightDeviceIndex(third), 1);

    DeleteAllLights();
    EXPECT_EQ(GetLightCount(), 1);  // the default light stays
    DeleteDefaultLight();
    EXPECT_EQ(GetLightCount(), 0);
    EXPECT_EQ(DeleteLight(defaultLight), -1);
}

}  // namespace
