// Movies: movie handles over the engine's Theora decoder (with the file's Vorbis track as a
// stream sound) or over a DirectShow graph that renders into the engine's frame renderer;
// and the colour tables that start-up builds for the Theora frame conversion.
//
// Movies open paused; ResumeAllMovies resumes only movies that were playing when they were
// paused, so a movie's graph keeps its first frame unless something resumes it. The
// graphics core opens movies for files no image decoder accepts and installs a frame
// callback that copies the current frame into the movie's graph.
#pragma once

#include <cstdint>

#include "engine/files/file_access.h"
#include "engine/images/base_image.h"
#include "engine/movies/yuv_tables.h"
#include "platform/win32/win32_types.h"

struct TheoraDecoder;
struct IGraphBuilder;
struct IMediaControl;
struct IMediaSeeking;
struct IBasicAudio;
class MovieFrameRenderer;
struct MovieHandleRecord;

using MovieFrameCallback = int (*)(MovieHandleRecord* record, int userWord);

inline constexpr int kMovieSlots = 100;
inline constexpr int kMoviePathUnits = 260;

struct MovieHandleRecord {
    int checkId;
    int playType;  // 1 at open; bit 1 (2) loops
    int theora;    // 1 for the engine's Theora decoder, 0 for DirectShow
    TheoraDecoder* decoder;
    std::int64_t clockStart;  // microseconds that correspond to frame 0
    DataFileHandle file;
    int soundHandle;  // the Vorbis track as a stream sound, or -1
    IGraphBuilder* graph;
    IMediaControl* control;
    IMediaSeeking* seeking;
    IBasicAudio* basicAudio;
    MovieFrameRenderer* renderer;  // owned by the graph
    int scratch;                   // 1 when the graph plays a scratch copy of the file
    WCHAR widePath[kMoviePathUnits];
    char scratchName[kMoviePathUnits];  // the scratch copy's name, for deleting it
    std::int64_t stopPosition;          // 100-ns units
    int width, height;
    int alphaSetting;  // 1 when each frame holds colour in its left half and alpha in its right
    int playing;
    int paused;
    int frameUpdated;
    int overlayState;      // always 0: no path here shows a movie as a hardware overlay
    BaseImage frameImage;  // DirectShow: describes the renderer's buffer (not owned)
    BaseImage* currentFrame;
    int overlayX, overlayY, overlayScale, overlayShow;
    RECT overlayDestination, overlaySource;
    MovieFrameCallback callback;
    int callbackUserWord;
};

// A MovieHandle, or -1. The mode word has no effect.
int OpenMovie(const char* path, int* width, int* height, int mode);
int CloseMovieHandle(int handle);
MovieHandleRecord* LookupMovieRecord(int handle);
// Advances the movie to the frame its clock calls for and calls the frame callback.
int UpdateMovieFrame(int handle, int ignored = 0);
int SetMovieFrameCallback(int handle, MovieFrameCallback callback, int userWord);
int PauseMovieHandle(int handle, int keepPlaying);
int PauseAllMovies();
int ResumeAllMovies();
// Overlays: no movie of this engine is shown as one, so both return 0 without effect.
int PlaceMovieOverlay(int x, int y, int scale, int handle, int show);
int RedrawMovieOverlays();
// The Direct3D objects of every Theora movie (its YUV surface), released before the device is
// reset or thrown away and made again on the device that comes back. 0.
int ReleaseMovieDeviceObjects();
int RecreateMovieDeviceObjects();
// The DirectShow half of OpenMovie.
int OpenDirectShowMovie(void* directDraw, MovieHandleRecord* record, const char* path, int* width,
                        int* height, int mode);
// Open movies (tests).
int MovieCount();
