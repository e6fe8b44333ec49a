// The engine's own Ogg Theora player: it reads the Theora headers, indexes the file's pages
// and key frames once, and decodes on one thread per movie into a small stock of YUV frames
// around the frame the main thread wants. The main thread moves that frame (seek, advance)
// and fetches it as a 32-bit RGB image or into a Direct3D YUV surface.
//
// The two threads share request words, the thread state, the current frame, the end flag
// and the stock slots without a lock: the words are atomic, a slot is published by writing
// its planes and frame number before marking it used, and the main thread pins a slot while
// it reads it so the thread cannot reuse it underneath.
#pragma once

#include "engine/files/file_access.h"

struct TheoraDecoder;
struct BaseImage;
struct IDirect3DSurface9;

struct TheoraStreamInfo {
    double framesPerSecond;
    int frameCount;
    int codedWidth;
    int codedHeight;
};

// Thread states.
enum TheoraThreadState {
    kTheoraIdle = 0,
    kTheoraDecoding = 1,
    kTheoraSeeking = 2,
    kTheoraExited = 3,
    kTheoraPaused = 4,
};

// A decoder over the open file (which stays the caller's), reading through a copy of the
// table; stockSize decoded frames are kept. Null for a file that is not Ogg or holds no
// playable Theora stream (the reason is logged unless the file is not Ogg at all).
TheoraDecoder* OpenTheoraDecoder(const FileAccessFunctions* functions, DataFileHandle file,
                                 int stockSize);
// Stops and waits for the thread, frees everything but the file. 0.
int CloseTheoraDecoder(TheoraDecoder* decoder);
// Makes frame (clamped to the stream) the current frame and has the thread seek to it. 0.
int SeekTheoraFrame(TheoraDecoder* decoder, int frame);
// Moves the current frame forward by frames (wrapping once past the last frame). 0.
int AdvanceTheoraFrame(TheoraDecoder* decoder, int frames);
// Delivers the current frame into the RGB frame image and/or the YUV surface: 1 when it
// produced what was asked, 0 when there was nothing to do, the thread has exited or the
// data ended.
int FetchTheoraFrame(TheoraDecoder* decoder, int wantRgb, int wantYuv);
int QueryTheoraStreamInfo(TheoraDecoder* decoder, TheoraStreamInfo* info);
BaseImage* GetTheoraFrameImage(TheoraDecoder* decoder);
IDirect3DSurface9* GetTheoraYuvSurface(TheoraDecoder* decoder);
// Device loss: the YUV surface lives in the device's own memory, so it goes before the device
// is reset or thrown away, and is made again on the device that comes back. Making it again
// also marks the current frame undelivered, as the device's copies of it are gone.
void ReleaseTheoraYuvSurface(TheoraDecoder* decoder);
void RecreateTheoraYuvSurface(TheoraDecoder* decoder);
int GetTheoraCurrentFrame(TheoraDecoder* decoder);
// The thread's state (TheoraThreadState).
int GetTheoraThreadState(TheoraDecoder* decoder);
