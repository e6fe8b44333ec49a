// The small 3-D state beside the 2-D drawing: world, view, projection and screen (camera
// centre) matrices, the projection settings, fog, and the table of lights; plus the matrix
// and vector helpers they use. The game draws with pre-transformed vertices only, but every
// change of draw target sets up the default camera through here, and a device reset gives
// this state to the device again. Rectangle clipping (ClipRectToRect) lives with the draw
// settings.
#pragma once

// 16 floats row by row; points are row vectors (p' = p x M), translation in elements 12-14.
struct Matrix4 {
    float m[16];
};

struct Vector3 {
    float x, y, z;
};

int MakeIdentityMatrix4(Matrix4* out);
// out = a x b; out may be a or b; a null out computes nothing.
int MultiplyMatrix4(Matrix4* out, const Matrix4* a, const Matrix4* b);
int TransposeMatrix4(Matrix4* out, const Matrix4* in);
// -1 (out untouched) when the determinant is within 1e-7 of zero.
int InvertMatrix4(Matrix4* out, const Matrix4* in);
int MakePerspectiveMatrix4(Matrix4* out, float fieldOfView, float nearPlane, float farPlane,
                           float aspect);
int MakeOrthographicMatrix4(Matrix4* out, float height, float nearPlane, float farPlane,
                            float aspect);
int MakeScreenMatrix4(Matrix4* out, float centreX, float centreY, float width, float height);
int MakeLookAtMatrix4(Matrix4* out, const Vector3* eye, const Vector3* target, const Vector3* up);
// out = (in, 1) x matrix; out must not be in.
int TransformVector(Vector3* out, const Vector3* in, const Matrix4* matrix);
// out = in x the upper-left 3 x 3; out must not be in.
int TransformVectorRotation(Vector3* out, const Vector3* in, const Matrix4* matrix);
// As TransformVector; out may be in.
int TransformVectorSafe(Vector3* out, const Vector3* in, const Matrix4* matrix);
int NormalizeVector3(Vector3* out, const Vector3* in);
Vector3* MakeUnitVector3(Vector3* out, float x, float y, float z);
float DotVector3(const Vector3* a, const Vector3* b);

// Transform setters: flush the vertex batch, store, rebuild the combined matrix, and give the
// device its part when a device exists. Each 0.
int ApplyWorldMatrix(const Matrix4* matrix);
int ApplyViewMatrix(const Matrix4* matrix);
int ApplyProjectionMatrix(const Matrix4* matrix);
int ApplyScreenMatrix(const Matrix4* matrix);
int UpdateCombinedMatrices();
int PlaceCameraCentre(float x, float y);
int SetProjectionDepthRange(float nearPlane, float farPlane);
int SetPerspectiveFieldOfView(float fieldOfView);
int SetUserProjectionMatrix(const Matrix4* matrix);
int RebuildProjectionMatrix();
// The draw area's viewport matrix and its inverse (kept by the draw settings).
int SetDrawAreaViewportMatrix(const Matrix4* matrix);
// The size the camera is placed on (the current draw target's).
int SetCameraTargetSize(int width, int height);
// The camera every new draw target starts with, for a target of width x height: identity
// world, the target's viewport, its centre as the camera centre, and a 60-degree perspective
// eye far enough in front that the plane z = 0 fills the target pixel for pixel.
int SetDefaultCamera(int width, int height);
// Puts the 3-D defaults back (projection settings, identity matrices, fog defaults).
void ResetTransformState();

struct TransformSnapshot {
    Matrix4 world, view, projection, screen, combined;
};
// The matrices as stored (tests and the device reset).
TransformSnapshot GetTransformSnapshot();

// Fog: nothing happens for an unchanged value.
int ChangeFogMode(int mode);
int ChangeFogColour(int red, int green, int blue);
int ChangeFogStartEnd(float start, float end);

// Lights: handles of kind 9.
int AllocLightHandle();
int AddDirectionalLight(const Vector3* direction);
int DeleteLight(int handle);
// Every light but the default one.
int DeleteAllLights();
// The default light made at start-up; deleting it forgets its handle (-1).
int SetDefaultLight(int handle);
int DeleteDefaultLight();
int UploadLights();
struct LightRecord;
int UploadDeviceLight(int index, int enabled, const LightRecord* light);
// The device index a light was given (-1 none), and the number of live lights.
int GetLightDeviceIndex(int handle);
int GetLightCount();
// A device reset: every light is given to the device again on the next upload.
void MarkLightsForUpload();
