// The 3-D model layer's tables and life cycle: model bases (loaded model data with its device
// buffers and material textures; HandleKind 1 with the table index in the low 17 bits, no
// check number) and model instances (drawable copies of a base with per-frame buffers;
// HandleKind 10 with a check number). The engine loads and draws no model, so both tables
// stay empty; what exists are the hooks that start-up, shut-down and the device's release
// and reset call, and the per-entry steps they run over the tables.
#pragma once

inline constexpr int kModelBaseHandleKind = 1;
inline constexpr int kModelInstanceHandleKind = 10;

// Start-up (Direct3D mode only, once): empty tables and the initialised flag. 0.
int InitModelSystem();
// Shut-down: every instance, then every base released; tables freed, flag cleared. 0.
int TerminateModelSystem();
// 1 between InitModelSystem and TerminateModelSystem.
int IsModelSystemInitialised();
// Before the device goes: the device buffers of every base and instance. 0.
int ReleaseAllModelDeviceBuffers();
// After a device reset: the vertex and index buffers of every base again. 0.
int RebuildAllModelVertexBuffers();
// After a device reset: the layer's built-in textures into their graphs (quietly nothing while
// those graphs were never made), then every material texture. 0.
int ReloadModelTextures();
// A 256 x 8 image whose column i is grey i, uploaded into the graph: 0, or -1 when the graph
// does not take it.
int MakeGreyRampGraph(int graph);

// Per-entry steps: 0, or -1 for a bad handle.
int ReleaseModelBase(int handle);  // one reference less; the last frees the base
int ReleaseModelInstance(int handle);
int ReleaseModelBaseBuffers(int handle);
int ReleaseInstanceVertexBuffers(int handle);
int ReleaseInstanceAttachment(int handle);
int FreeInstanceFrameCache(int handle);
int FreeInstanceMatrixBuffer(int handle);
int CreateInstanceVertexBuffers(int handle);
int BuildModelVertexBuffers(int handle);
int BuildMaterialTextures(int handle);
