// Vertex-buffer, index-buffer and shader handles: records that keep a system-memory copy of
// their data (or their shader code), so that the Direct3D object behind each can be made
// again after the device is rebuilt. The engine itself makes none; the model layer makes raw
// buffers with CreateRawVertexBuffer and CreateRawIndexBuffer.
#pragma once

#include "platform/d3d9/d3d9.h"

inline constexpr int kShaderHandleKind = 12;
inline constexpr int kVertexBufferHandleKind = 14;
inline constexpr int kIndexBufferHandleKind = 15;
inline constexpr int kShaderHandleSlots = 4096;
inline constexpr int kBufferHandleSlots = 16384;

// A vertex or index buffer: type 0 holds 2-D sprite vertices (FVF 0x2D2) or 16-bit indices,
// type 1 3-D vertices (FVF 0x142) or 32-bit indices.
struct BufferRecord {
    int checkNumber;
    int type;
    int elementSize;  // bytes
    int elementCount;
    unsigned char* data;                   // the system-memory copy
    IDirect3DVertexBuffer9* vertexBuffer;  // the Direct3D buffer of a vertex-buffer handle
    IDirect3DIndexBuffer9* indexBuffer;    // the Direct3D buffer of an index-buffer handle
};
struct ShaderRecord {
    int checkNumber;
    int vertex;                            // 1 vertex shader, 0 pixel shader
    const DWORD* code;                     // the caller's byte code, kept for re-making
    IDirect3DVertexShader9* vertexShader;  // the shader object, or null
    IDirect3DPixelShader9* pixelShader;
};

// New handles (a handle, or -1 for a bad size or type, a full table or no memory). The buffer
// starts zeroed; its Direct3D buffer is made when a device with mixed vertex processing
// exists. The shader object is made when a device exists; the code must stay alive with the
// handle.
int CreateVertexBufferHandle(int type, int elementSize, int elementCount);
int CreateIndexBufferHandle(int type, int elementSize, int elementCount);
int CreateShaderHandle(int vertex, const DWORD* code, int codeSize);

// 0, or -1 for an invalid handle.
int DeleteVertexBuffer(int handle);
int DeleteIndexBuffer(int handle);
int DeleteShaderHandle(int handle);
// 0; nothing before the graphics start-up.
int DeleteAllVertexBuffers();
int DeleteAllIndexBuffers();
int DeleteAllShaderHandles();
// Elements first .. first + count - 1 of the buffer: 0, or -1 (invalid handle, a range
// outside the buffer, a failing lock).
int SetVertexBufferData(int first, const void* data, int count, int handle);
int SetIndexBufferData(int first, const void* data, int count, int handle);
// A bare Direct3D buffer, or null (no device, or the device refuses).
IDirect3DVertexBuffer9* CreateRawVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
IDirect3DIndexBuffer9* CreateRawIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool);
// Makes a record's Direct3D buffer again and writes the copy back. 0 or -1.
int RecreateVertexBuffer(BufferRecord* record);
int RecreateIndexBuffer(BufferRecord* record);

// Device loss: every Direct3D buffer and shader object released, records kept; and made again.
void ReleaseBufferAndShaderObjects();
void RecreateBufferAndShaderObjects();

// The record of a valid handle, or null.
BufferRecord* VertexBufferRecord(int handle);
BufferRecord* IndexBufferRecord(int handle);
ShaderRecord* ShaderHandleRecord(int handle);
// Live handles and the high-water mark of each table (tests).
int VertexBufferCount();
int VertexBufferHighWaterMark();
int IndexBufferCount();
int IndexBufferHighWaterMark();
int ShaderHandleCount();
int ShaderHandleHighWaterMark();
