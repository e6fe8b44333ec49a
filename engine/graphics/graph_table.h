// Graph handles and the graph table: creating, looking up, sharing and destroying graphs.
// The pixel stores behind the records are made in graph_image; how a graph is rebuilt after
// device loss is its restore source (graph_restore).
#pragma once

#include "engine/graphics/graph_record.h"

struct BaseImage;

inline constexpr int kGraphSlots = 32768;
inline constexpr int kGraphHandleKind = 1;
// Draw-target codes that are no handles.
inline constexpr int kBackScreen = -2;
inline constexpr int kFrontScreen = -4;

// Empties the table (count and high-water mark to 0); the graphics start-up calls it.
void ResetGraphTable();

int AllocGraphHandle();
GraphRecord* GraphHandleToRecord(int handle);
int IsGraphHandleValid(int handle);
int DestroyGraph(int handle, int unused = 0);
int DestroyAllGraphs(int passOn = 0);
int SetGraphLostFlag(int handle, int* flag);
// -2 and -4 give the screen size.
int GetGraphDimensions(int handle, int* width, int* height);
int MakeSubGraph(int x, int y, int width, int height, int source);
int BindSubGraph(int source, int handle, int x, int y, int width, int height);
int MakeBlankGraph(int width, int height, int unused = 0);
int MakeGraphForBaseImage(const BaseImage* image, const BaseImage* alphaImage, int unused = 0);

// Live graphs, and the slot the next graph takes while below the slot count (tests).
int GraphCount();
int GraphHighWaterMark();
// The record in a slot of the table, or null for an empty slot or one outside the table.
GraphRecord* GraphRecordInSlot(int slot);
// A graph handle (not negative, kind 1) whose slot holds a record, whatever its check
// number: the test some calls use in place of full validation.
bool IsOccupiedGraphHandle(int handle);
