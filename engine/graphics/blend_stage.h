// Blend modes and texture stages: turns the pending drawing state (blend mode 0-15, the
// texture's alpha channel or transparent key, whether the tint and the blend parameter reach
// the vertex colour, the blend graph and its threshold) into the device's alpha-test and
// blend render states and a list of texture-stage settings from fixed rules.
#pragma once

#include "platform/d3d9/d3d9.h"

inline constexpr WORD kStageKeep = 0xFFFF;  // a stage value that is not written

// One texture stage: its texture, texture-coordinate index (-1 keep), result register
// (-1 keep, 0 current, other temporary) and the six operation words (kStageKeep = keep).
struct TextureStageEntry {
    IDirect3DBaseTexture9* texture;
    int graph;  // a graph handle, read instead of texture under the convert flag
    int texCoordIndex;
    int result;
    WORD alphaArg1, alphaArg2, alphaOp;
    WORD colourArg1, colourArg2, colourOp;
};

// A whole stage state: the alpha-test and blend header, then up to eight stages.
struct StageStateRecord {
    int alphaTestEnable;
    int alphaRef;
    int alphaFunc;
    int alphaBlendEnable;
    DWORD textureFactor;  // 0xAARRGGBB
    int sourceBlend;      // -1 keep
    int destinationBlend;
    int blendOp;
    int stageCount;
    TextureStageEntry stages[8];
};

// One row of the blend-mode table.
struct BlendModeRow {
    int destination;  // D3DBLEND, -1 keep
    int source;
    int variant;  // stage variant: 0 plain, 1 faded to white, 2 inverted, 3 colour x 4
    int operation;
};
// The row of a mode (0-15), with the native subtraction choice for mode 3.
BlendModeRow BlendModeRowOf(int mode, int nativeSubtract);

// The pending state.
int SetPendingBlendState(int mode, int alphaChannel, int alphaTest);
int SetPendingAlphaTest(int reference, int function);
int SetPendingDrawColourFlags(int tint, int parameter);
int SetPendingTexture(IDirect3DBaseTexture9* texture);
// -1 keeps the range or the parameter.
int SetPendingBlendGraph(int range, IDirect3DBaseTexture9* texture, int parameter);
void MarkBlendStateDirty();
void ResetPendingBlendState();
// A blend graph with border parameter 255 is in use: the batch draws nothing.
int IsBlendDrawingNothing();
// The texture-coordinate sets the vertex batch writes (0, 1 or 2).
int GetBlendTexCoordSets();

// 0, or -1 without a device or when nothing is pending.
int ApplyBlendAndStageState(int convertHandles, const StageStateRecord* record, int texturesOnly);
int SetStageStateOverride(const StageStateRecord* record, int texturesOnly);
int ApplyStageStateOnce(const StageStateRecord* record, int convertHandles, int texturesOnly);
// The stage state ApplyBlendAndStageState would write for the pending state (tests, masks).
StageStateRecord BuildPendingStageState();
