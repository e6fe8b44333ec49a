/*
 * Keeps the 3-D layer's transform, fog and light state and passes it to the Direct3D 9 device.
 * Matrices are row-major and act on row vectors, so the combined matrix is world × view ×
 * projection × screen. Every matrix setter flushes the vertex batch, stores its matrix, recomputes
 * the combined matrices and sends the result. The device's projection is projection × screen × the
 * inverse of the draw-area viewport, so a screen matrix equal to the viewport cancels out. Lights
 * live in a slot table behind checked handles, and UploadLights packs the enabled ones into
 * consecutive device indices.
 */
#include "engine/graphics/transform.h"

#include <cmath>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/vertex_batch.h"

namespace {

constexpr Matrix4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// Tolerance under which a depth range or a half field-of-view sine counts as zero.
constexpr float kSmall = 0.0001f;

enum ProjectionMode { kPerspective = 0, kOrthographic = 1, kUserMatrix = 2 };

// The 3-D layer's state; the draw settings' reset puts its defaults back.
struct TransformState {
    // All start as identity. ResetTransformState brings back these defaults without sending
    // anything to the device.
    Matrix4 world = kIdentity, view = kIdentity, projection = kIdentity, screen = kIdentity;
    Matrix4 viewport = kIdentity, viewportInverse = kIdentity;
    Matrix4 combined = kIdentity;
    // The transposed 3 × 3 rotation of the view, rebuilt together with combined.
    float viewRotation[16] = {};
    // False after any matrix change until UpdateCombinedMatrices runs again.
    bool combinedValid = false;
    bool worldGiven = false, viewGiven = false, projectionGiven = false;
    // Chooses how RebuildProjectionMatrix builds the projection; userProjection is used only in
    // kUserMatrix mode.
    int projectionMode = kPerspective;
    // In RebuildProjectionMatrix, aspectScale multiplies the target's height/width aspect, and
    // orthographicHeight is the height the orthographic projection spans.
    float nearPlane = 10.0f, farPlane = 10000.0f, aspectScale = 1.0f;
    float fieldOfView = 1.0471976f, orthographicHeight = 1.0f;
    Matrix4 userProjection = kIdentity;
    // The screen matrix's centre, set by PlaceCameraCentre; sizeScale scales the target size the
    // screen matrix spans.
    float centreX = 0.0f, centreY = 0.0f, sizeScale = 1.0f;
    int targetWidth = 0, targetHeight = 0;  // 0: the screen size
    // The last fog values sent. They are compared with the device's cached render states so
    // unchanged writes are skipped.
    int fogMode = 3;
    unsigned fogColour = 0xFFFFFFFF;
    float fogStart = 0.0f, fogEnd = 1500.0f;
};
TransformState gTransform;

// A light handle packs this kind into bits 27-30, an 11-bit check number (kCheckMask) into bits
// 16-26 and the slot into bits 0-15. Bit 31 stays clear, so valid handles are positive.
constexpr int kLightKind = 9;
constexpr int kLightSlots = 4096;
constexpr int kCheckMask = 0x7FF;

// A fixed table of light slots; highWater is one past the highest used slot and bounds every scan.
struct LightTable {
    LightRecord* slots[kLightSlots] = {};
    int count = 0;
    int highWater = 0;
    // The check number for the next light, wrapping at 2048. A handle to a freed slot is rejected
    // unless the light now in that slot has the same check number.
    int nextCheck = 0;
    // The handle DeleteAllLights spares; -1 while none is set.
    int defaultLight = -1;
    // Set by any add or delete since the last upload; together with forceUpload it decides whether
    // UploadLights does any work.
    bool changed = false;
    bool forceUpload = false;
    // The device indices given in the last upload. lastIndex is the highest of them (-1 for none)
    // and tells the next upload which indices to disable.
    int indicesInUse = 0;
    int lastIndex = -1;
    // Non-zero turns the device's lighting off at the next upload.
    int lightingOff = 0;
};
LightTable gLights;

bool HasDevice() {
    return GraphicsDevice.device != nullptr;
}

// For this cast to hold, Matrix4 must have exactly D3DMATRIX's sixteen floats in the same
// row-major order.
const D3DMATRIX* AsD3D(const Matrix4* m) {
    static_assert(sizeof(D3DMATRIX) == sizeof(Matrix4));
    return reinterpret_cast<const D3DMATRIX*>(m);
}

// A width or height of 0 or below falls back to the screen size, which itself defaults to 640 ×
// 480.
void TargetSize(float* width, float* height) {
    int w = gTransform.targetWidth, h = gTransform.targetHeight;
    if (w <= 0 || h <= 0) GetScreenSizeOrDefault(&w, &h);
    *width = static_cast<float>(w);
    *height = static_cast<float>(h);
}

// The aspect a negative argument stands for: screen height / screen width.
float ScreenAspect() {
    int w, h;
    GetScreenSizeOrDefault(&w, &h);
    // Example: a 640 × 480 screen gives 0.75.
    return static_cast<float>(h) / static_cast<float>(w);
}

Vector3 Sub(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void GiveProjectionToDevice() {
    Matrix4 a, device;
    // The screen matrix takes clip coordinates to pixels, and the inverse viewport takes pixels
    // back to the device's clip space. Under SetDefaultCamera both are the same matrix, so the
    // device gets the projection alone.
    MultiplyMatrix4(&a, &gTransform.projection, &gTransform.screen);
    MultiplyMatrix4(&device, &a, &gTransform.viewportInverse);
    if (HasDevice()) SetProjectionTransform(AsD3D(&device));
    gTransform.projectionGiven = true;
}

// The common part of every transform setter.
void StoreMatrix(Matrix4& field, const Matrix4* matrix) {
    // Batched vertices were queued under the old transform, so they are drawn before it changes. A
    // null matrix keeps the stored value but still triggers the resend.
    FlushVertexBatch();
    if (matrix) field = *matrix;
    gTransform.combinedValid = false;
    UpdateCombinedMatrices();
}

LightRecord* LightOf(int handle);

}  // namespace

// The record of one light: its check number and handle, the device description, the device
// index it was given, and its enable and changed marks.
struct LightRecord {
    int checkNumber;
    int handle;
    D3DLIGHT9 light;
    int deviceIndex;
    int enabled;
    int changed;
};

namespace {

LightRecord* LightOf(int handle) {
    // Rejects negative values (such as -1 for no light) and handles of another kind before the
    // slot is looked at.
    if (handle < 0 || ((handle >> 27) & 0xF) != kLightKind) return nullptr;
    int slot = handle & 0xFFFF;
    if (slot >= kLightSlots) return nullptr;
    LightRecord* r = gLights.slots[slot];
    // An empty slot, or one reused by a newer light with another check number, makes the handle
    // stale.
    if (!r || r->checkNumber != ((handle >> 16) & kCheckMask)) return nullptr;
    return r;
}

int SlotOf(int handle) {
    return handle & 0xFFFF;
}

}  // namespace

int MakeIdentityMatrix4(Matrix4* out) {
    *out = kIdentity;
    return 0;
}

// Row i of a times column j of b. The result goes through a local, so out may be a or b. A null
// out does nothing, and a and b are not tested.
int MultiplyMatrix4(Matrix4* out, const Matrix4* a, const Matrix4* b) {
    if (!out) return 0;
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a->m[i * 4 + k] * b->m[k * 4 + j];
            r.m[i * 4 + j] = sum;
        }
    }
    *out = r;
    return 0;
}

int TransposeMatrix4(Matrix4* out, const Matrix4* in) {
    // The local copy lets out and in be the same matrix.
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            r.m[j * 4 + i] = in->m[i * 4 + j];
    }
    *out = r;
    return 0;
}

int InvertMatrix4(Matrix4* out, const Matrix4* in) {
    const float* m = in->m;
    float inv[16];
    // Each entry is a cofactor of the adjugate; the determinant then comes from row 0 against the
    // first column of cofactors.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A near-singular matrix returns -1 and leaves out untouched. Inverting in place works, since
    // every cofactor is read before out is written.
    if (det > -1e-7f && det < 1e-7f) return -1;
    for (int i = 0; i < 16; ++i)
        out->m[i] = inv[i] / det;
    return 0;
}

int MakePerspectiveMatrix4(Matrix4* out, float fov, float nearPlane, float farPlane, float aspect) {
    // Left-handed perspective: m[5] = cot(fov / 2), and m[0] scales it by height/width. Example:
    // fov 1.0471976, aspect 0.75, near 10 and far 10000 give m[5] ≈ 1.732, m[0] ≈ 1.299, m[10] ≈
    // 1.001 and m[14] ≈ -10.01, so depth runs from 0 at near to 1 at far.
    if (aspect < 0) aspect = ScreenAspect();
    float s = std::sin(fov / 2), c = std::cos(fov / 2);
    // Equal planes, or a field of view whose half-sine is near zero (0 or a full turn), have no
    // perspective, and out is left as it was.
    if (std::fabs(farPlane - nearPlane) < kSmall || std::fabs(s) < kSmall) return -1;
    float yScale = c / s;
    *out = Matrix4{};
    out->m[0] = yScale * aspect;
    out->m[5] = yScale;
    out->m[10] = farPlane / (farPlane - nearPlane);
    out->m[11] = 1.0f;
    out->m[14] = -nearPlane * farPlane / (farPlane - nearPlane);
    return 0;
}

int MakeOrthographicMatrix4(Matrix4* out, float height, float nearPlane, float farPlane,
                            float aspect) {
    if (aspect < 0) aspect = ScreenAspect();
    if (std::fabs(nearPlane - farPlane) < kSmall) return -1;
    // Example: a height of 480 at aspect 0.75 spans a width of 640, so m[0] = 2/640 and m[5] =
    // 2/480. Depth maps to (z - near)/(far - near), from 0 to 1.
    float width = height / aspect;
    *out = Matrix4{};
    out->m[0] = 2.0f / width;
    out->m[5] = 2.0f / height;
    out->m[10] = 1.0f / (farPlane - nearPlane);
    out->m[14] = nearPlane / (nearPlane - farPlane);
    out->m[15] = 1.0f;
    return 0;
}

int MakeScreenMatrix4(Matrix4* out, float centreX, float centreY, float width, float height) {
    *out = Matrix4{};
    // Maps clip x and y in -1..1 to pixels with y flipped. For width 640 and centre 320, x = -1
    // lands on 0 and x = 1 on 640, and y = 1 lands on centreY - height/2.
    out->m[0] = width * 0.5f;
    out->m[5] = height * -0.5f;
    out->m[10] = 1.0f;
    out->m[15] = 1.0f;
    out->m[12] = centreX;
    out->m[13] = centreY;
    return 0;
}

int MakeLookAtMatrix4(Matrix4* out, const Vector3* eye, const Vector3* target, const Vector3* up) {
    Vector3 z, x, y, t;
    // The forward axis z points from eye to target, x = up × z and y = z × x, all normalised. The
    // axes fill the columns, and the last row moves the eye to the origin. With eye equal to
    // target, or up along the view direction, an axis stays zero and the matrix has no inverse.
    t = Sub(*target, *eye);
    NormalizeVector3(&z, &t);
    t = Cross(*up, z);
    NormalizeVector3(&x, &t);
    t = Cross(z, x);
    NormalizeVector3(&y, &t);
    *out = Matrix4{{x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -DotVector3(&x, eye),
                    -DotVector3(&y, eye), -DotVector3(&z, eye), 1}};
    return 0;
}

int TransformVector(Vector3* out, const Vector3* in, const Matrix4* m) {
    // The vector is a row with w = 1, so elements 12-14 add the translation. out->x is written
    // before in is read again, so out must not be in; TransformVectorSafe copies first.
    out->x = in->x * m->m[0] + in->y * m->m[4] + in->z * m->m[8] + m->m[12];
    out->y = in->x * m->m[1] + in->y * m->m[5] + in->z * m->m[9] + m->m[13];
    out->z = in->x * m->m[2] + in->y * m->m[6] + in->z * m->m[10] + m->m[14];
    return 0;
}

int TransformVectorRotation(Vector3* out, const Vector3* in, const Matrix4* m) {
    // The translation is left out, as for directions and normals.
    out->x = in->x * m->m[0] + in->y * m->m[4] + in->z * m->m[8];
    out->y = in->x * m->m[1] + in->y * m->m[5] + in->z * m->m[9];
    out->z = in->x * m->m[2] + in->y * m->m[6] + in->z * m->m[10];
    return 0;
}

int TransformVectorSafe(Vector3* out, const Vector3* in, const Matrix4* m) {
    Vector3 copy = *in;
    return TransformVector(out, &copy, m);
}

int NormalizeVector3(Vector3* out, const Vector3* in) {
    float length = std::sqrt(in->x * in->x + in->y * in->y + in->z * in->z);
    if (length == 0.0f) {
        *out = *in;  // a zero vector has no direction; it stays as it is
        return 0;
    }
    *out = {in->x / length, in->y / length, in->z / length};
    return 0;
}

Vector3* MakeUnitVector3(Vector3* out, float x, float y, float z) {
    Vector3 v{x, y, z};
    NormalizeVector3(out, &v);
    return out;
}

float DotVector3(const Vector3* a, const Vector3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

int ApplyWorldMatrix(const Matrix4* matrix) {
    StoreMatrix(gTransform.world, matrix);
    if (HasDevice()) SetWorldTransform(AsD3D(&gTransform.world));
    gTransform.worldGiven = true;
    return 0;
}

int ApplyViewMatrix(const Matrix4* matrix) {
    StoreMatrix(gTransform.view, matrix);
    if (HasDevice()) SetViewTransform(AsD3D(&gTransform.view));
    gTransform.viewGiven = true;
    return 0;
}

int ApplyProjectionMatrix(const Matrix4* matrix) {
    StoreMatrix(gTransform.projection, matrix);
    GiveProjectionToDevice();
    return 0;
}

int ApplyScreenMatrix(const Matrix4* matrix) {
    StoreMatrix(gTransform.screen, matrix);
    GiveProjectionToDevice();
    return 0;
}

int UpdateCombinedMatrices() {
    if (gTransform.combinedValid) return 0;
    Matrix4 viewProjection, withScreen;
    // Every setter calls this after clearing combinedValid, so combined matches the stored
    // matrices after any change.
    MultiplyMatrix4(&viewProjection, &gTransform.view, &gTransform.projection);
    MultiplyMatrix4(&withScreen, &viewProjection, &gTransform.screen);
    MultiplyMatrix4(&gTransform.combined, &gTransform.world, &withScreen);
    // The view's rotation transposed: three rows of four, fourth elements and row zero.
    float* r = gTransform.viewRotation;
    std::memset(r, 0, sizeof gTransform.viewRotation);
    // Element (i, j) takes the view's (j, i) for the upper 3 × 3; the rest was zeroed by the
    // memset.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r[i * 4 + j] = gTransform.view.m[j * 4 + i];
    }
    gTransform.combinedValid = true;
    return 0;
}

int PlaceCameraCentre(float x, float y) {
    gTransform.centreX = x;
    gTransform.centreY = y;
    float width, height;
    TargetSize(&width, &height);
    Matrix4 screen;
    // Example: a 640 × 480 target, sizeScale 1 and centre (320, 240) give a screen matrix equal to
    // SetDefaultCamera's viewport.
    MakeScreenMatrix4(&screen, x, y, width * gTransform.sizeScale, height * gTransform.sizeScale);
    return ApplyScreenMatrix(&screen);
}

int SetProjectionDepthRange(float nearPlane, float farPlane) {
    gTransform.nearPlane = nearPlane;
    gTransform.farPlane = farPlane;
    return RebuildProjectionMatrix();
}

int SetPerspectiveFieldOfView(float fieldOfView) {
    gTransform.fieldOfView = fieldOfView;
    gTransform.projectionMode = kPerspective;
    return RebuildProjectionMatrix();
}

int SetUserProjectionMatrix(const Matrix4* matrix) {
    if (matrix) gTransform.userProjection = *matrix;
    gTransform.projectionMode = kUserMatrix;
    return RebuildProjectionMatrix();
}

int RebuildProjectionMatrix() {
    Matrix4 projection = gTransform.userProjection;
    // A user matrix is sent as stored; the other modes rebuild from the current planes, field of
    // view and target size.
    if (gTransform.projectionMode != kUserMatrix) {
        float width, height;
        TargetSize(&width, &height);
        // The aspect is height/width times aspectScale, with the size from SetCameraTargetSize, or
        // the screen's when that is 0.
        float aspect = height / width * gTransform.aspectScale;
        if (gTransform.projectionMode == kPerspective) {
            if (MakePerspectiveMatrix4(&projection, gTransform.fieldOfView, gTransform.nearPlane,
                                       gTransform.farPlane, aspect) != 0) {
                return 0;  // an impossible frustum keeps the projection in force
            }
        } else if (MakeOrthographicMatrix4(&projection, gTransform.orthographicHeight,
                                           gTransform.nearPlane, gTransform.farPlane,
                                           aspect) != 0) {
            return 0;
        }
    }
    return ApplyProjectionMatrix(&projection);
}

int SetDrawAreaViewportMatrix(const Matrix4* matrix) {
    Matrix4 inverse;
    // Only an invertible matrix is kept, because the inverse is what reaches the device. The new
    // inverse goes out only with the next projection or screen setter, which is why
    // SetDefaultCamera sets the viewport before placing the centre.
    if (!matrix || InvertMatrix4(&inverse, matrix) != 0) return -1;
    gTransform.viewport = *matrix;
    gTransform.viewportInverse = inverse;
    return 0;
}

int SetCameraTargetSize(int width, int height) {
    // Nothing is rebuilt here; the size takes effect at the next PlaceCameraCentre or projection
    // rebuild.
    gTransform.targetWidth = width;
    gTransform.targetHeight = height;
    return 0;
}

int SetDefaultCamera(int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The order matters: the viewport and target size come first, so the screen matrix and
    // projection built afterwards use them.
    ApplyWorldMatrix(&kIdentity);
    Matrix4 viewport;
    MakeScreenMatrix4(&viewport, w / 2, h / 2, w, h);
    SetDrawAreaViewportMatrix(&viewport);
    SetCameraTargetSize(width, height);
    PlaceCameraCentre(w * 0.5f, h * 0.5f);
    // tan(30 degrees): at this distance half the field of view spans half the height.
    const float distance = static_cast<float>(height / 2) / 0.57735026f;
    // Example for 640 × 480: distance = 240 / 0.57735 ≈ 415.7, so the eye sits at (320, 240,
    // -415.7) looking along +z, and the plane z = 0 shows pixels one to one. height / 2 is integer
    // division, so an odd height loses half a pixel.
    const Vector3 eye{w * 0.5f, h * 0.5f, -distance};
    const Vector3 target{w * 0.5f, h * 0.5f, -distance + 1.0f};
    const Vector3 up{0.0f, 1.0f, 0.0f};
    Matrix4 view;
    MakeLookAtMatrix4(&view, &eye, &target, &up);
    ApplyViewMatrix(&view);
    SetPerspectiveFieldOfView(1.0471976f);
    // Near is a tenth of the distance and far reaches 20 000 beyond it; for 640 × 480 that is
    // about 41.6 to 20 415.7.
    return SetProjectionDepthRange(distance * 0.1f, distance + 20000.0f);
}

void ResetTransformState() {
    // The device keeps what it was given, and the lights and their table are left alone.
    gTransform = TransformState{};
}

TransformSnapshot GetTransformSnapshot() {
    return {gTransform.world, gTransform.view, gTransform.projection, gTransform.screen,
            gTransform.combined};
}

int ChangeFogMode(int mode) {
    // Without a device only the stored value counts. With one, a matching stored value is still
    // rewritten when the device's cached state differs.
    bool deviceSame =
        !HasDevice() || GetCachedRenderState(D3DRS_FOGVERTEXMODE) == static_cast<DWORD>(mode);
    if (mode == gTransform.fogMode && deviceSame) return 0;
    FlushVertexBatch();
    gTransform.fogMode = mode;
    if (HasDevice()) SetFogVertexModeCached(mode);
    return 0;
}

int ChangeFogColour(int red, int green, int blue) {
    // Each channel keeps its low 8 bits, and alpha is always 0xFF: (255, 128, 0) gives 0xFFFF8000,
    // while 256 counts as 0.
    unsigned colour = 0xFF000000u + ((red & 0xFF) << 16) + ((green & 0xFF) << 8) + (blue & 0xFF);
    bool deviceSame = !HasDevice() || GetCachedRenderState(D3DRS_FOGCOLOR) == colour;
    if (colour == gTransform.fogColour && deviceSame) return 0;
    FlushVertexBatch();
    gTransform.fogColour = colour;
    if (HasDevice()) SetFogColourCached(colour);
    return 0;
}

int ChangeFogStartEnd(float start, float end) {
    // Unlike mode and colour, only the stored pair is compared.
    if (start == gTransform.fogStart && end == gTransform.fogEnd) return 0;
    FlushVertexBatch();
    gTransform.fogStart = start;
    gTransform.fogEnd = end;
    if (HasDevice()) SetFogRange(start, end);
    return 0;
}

int AllocLightHandle() {
    // A new light takes the slot at highWater. Only when that reaches 4096 are the freed slots
    // below searched, and the first free one is taken.
    int slot = gLights.highWater;
    if (slot >= kLightSlots) {
        slot = 0;
        while (slot < kLightSlots && gLights.slots[slot])
            ++slot;
        if (slot == kLightSlots) return -1;  // every slot is in use
    }
    auto* r = static_cast<LightRecord*>(MemAllocZero(sizeof(LightRecord), __FILE__, __LINE__));
    if (!r) EngineFatalExit("ライト用のメモリの確保に失敗しました");
    std::memset(r, 0, sizeof *r);
    // Type stays 0 from the zero fill, which matches none of the three types UploadLights looks
    // for, so a light reaches the device only once a caller gives it a type.
    r->light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    r->light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    r->light.Ambient = {0.33f, 0.33f, 0.33f, 0.33f};
    r->light.Range = 2000.0f;
    r->light.Falloff = 1.0f;
    r->light.Attenuation0 = 0.1f;
    r->light.Theta = 2.0f;
    r->light.Phi = 2.0f;
    r->deviceIndex = -1;
    // Example: the first light, check 0 in slot 0, gets handle 9 << 27 = 1207959552; the next,
    // check 1 in slot 1, gets 1208025089.
    r->checkNumber = gLights.nextCheck;
    gLights.nextCheck = (gLights.nextCheck + 1) & kCheckMask;
    r->handle = (kLightKind << 27) | (r->checkNumber << 16) | slot;
    gLights.slots[slot] = r;
    ++gLights.count;
    if (slot >= gLights.highWater) gLights.highWater = slot + 1;
    // New lights start enabled and changed, and the table is marked so the next upload runs.
    r->enabled = 1;
    r->changed = 1;
    gLights.changed = true;
    return r->handle;
}

int AddDirectionalLight(const Vector3* direction) {
    int handle = AllocLightHandle();
    // Reading the handle back turns the -1 of a full table into a null record.
    LightRecord* r = LightOf(handle);
    if (!r) return -1;
    r->light.Type = D3DLIGHT_DIRECTIONAL;
    Vector3 unit;
    // A zero direction stays zero after normalising.
    NormalizeVector3(&unit, direction);
    r->light.Direction = {unit.x, unit.y, unit.z};
    return handle;
}

int DeleteLight(int handle) {
    LightRecord* r = LightOf(handle);
    if (!r) return -1;
    int slot = SlotOf(handle);
    MemFree(r);
    gLights.slots[slot] = nullptr;
    --gLights.count;
    // highWater drops past the trailing empty slots, so scans and new allocations start lower.
    if (gLights.count == 0) {
        gLights.highWater = 0;
    } else {
        while (gLights.highWater > 0 && !gLights.slots[gLights.highWater - 1])
            --gLights.highWater;
    }
    gLights.changed = true;
    return 0;
}

int DeleteAllLights() {
    // DeleteLight may lower highWater during the loop. The condition re-reads it, and the slots it
    // drops are empty.
    for (int slot = 0; slot < gLights.highWater; ++slot) {
        LightRecord* r = gLights.slots[slot];
        if (r && r->handle != gLights.defaultLight) DeleteLight(r->handle);
    }
    return 0;
}

int SetDefaultLight(int handle) {
    gLights.defaultLight = handle;
    return 0;
}

int DeleteDefaultLight() {
    // With no default set, -1 fails LightOf's test and nothing is freed.
    DeleteLight(gLights.defaultLight);
    gLights.defaultLight = -1;
    return 0;
}

int UploadDeviceLight(int index, int enabled, const LightRecord* light) {
    if (!HasDevice()) return 0;
    // The description is sent only when enabling with a record; disabling writes just the enable
    // flag.
    if (enabled == 1 && light) SetLightCached(index, &light->light);
    SetLightEnableCached(index, enabled);
    return 0;
}

int UploadLights() {
    // The lighting state is written on every call, even when no light changed.
    SetLightingNoFlush(gLights.lightingOff ? 0 : 1);
    if (!gLights.changed && !gLights.forceUpload) return 0;
    // Kept so that indices the previous upload used but this one does not are disabled at the end.
    int previousLast = gLights.lastIndex;
    gLights.indicesInUse = 0;
    gLights.lastIndex = -1;
    // Enabled lights get consecutive device indices from 0: every directional light first, then
    // spot, then point, each group in slot order.
    for (int kind : {D3DLIGHT_DIRECTIONAL, D3DLIGHT_SPOT, D3DLIGHT_POINT}) {
        for (int slot = 0; slot < gLights.highWater; ++slot) {
            LightRecord* r = gLights.slots[slot];
            if (!r || !r->enabled || r->light.Type != static_cast<D3DLIGHTTYPE>(kind)) continue;
            int index = gLights.indicesInUse++;
            // A record is resent only when its index moved, it changed, or a full upload was asked
            // for.
            if (r->deviceIndex != index || r->changed || gLights.forceUpload) {
                r->deviceIndex = index;
                r->changed = 0;
                UploadDeviceLight(index, 1, r);
            }
            gLights.lastIndex = index;
        }
    }
    // Example: three lights used indices 0-2. After one is deleted, the other two take 0 and 1,
    // and index 2 is disabled here.
    for (int index = gLights.lastIndex + 1; index <= previousLast; ++index) {
        UploadDeviceLight(index, 0, nullptr);
    }
    gLights.changed = false;
    gLights.forceUpload = false;
    return 0;
}

int GetLightDeviceIndex(int handle) {
    LightRecord* r = LightOf(handle);
    // -1 for a bad handle. A light also reports -1 before its first upload.
    return r ? r->deviceIndex : -1;
}

int GetLightCount() {
    return gLights.count;
}

void MarkLightsForUpload() {
    // The next UploadLights resends every enabled light with its index, whether or not anything
    // changed.
    gLights.forceUpload = true;
}
