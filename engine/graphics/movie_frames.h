// Graphs fed by movies: the movie road of the graph loader makes a graph of the movie's
// size, and the movie's frame callback copies each current frame into it (texture tiles or
// the graph's software image). A split movie carries colour in the left half of each frame
// and alpha in the right half, and fills a graph of half the frame's width.
#pragma once

struct MovieHandleRecord;

// The movie's frame callback: 1 when the graph took a frame, 0 when no new frame came or
// the graph is gone.
int UpdateGraphFromMovieFrame(MovieHandleRecord* movie, int graphHandle);
// Fills 380 bytes at the pointer with 0 and returns it.
void* ClearMovieInfoBlock(void* block);
// The loader's movie road for a file no image decoder accepts: a new graph handle, or -1.
int MakeMovieGraph(const char* fileName, int movieMode);
