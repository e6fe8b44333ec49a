// A movie file written into a test's folder, opened through the engine's path, and started as
// if it had been playing when it was paused.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/movies/movie.h"
#include "platform/win32/files.h"

// The movie's handle, or -1 when it did not open.
inline int OpenStartedMovie(const std::string& folder, const std::vector<std::uint8_t>& bytes,
                            int playType = 1) {
    const std::string host = folder + "/movie.ogv";
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string path;
    HostPathToWindows(host.c_str(), &path);
    const int movie = OpenMovie(path.c_str(), nullptr, nullptr, 0);
    MovieHandleRecord* record = LookupMovieRecord(movie);
    if (!record) return -1;
    record->playing = 1;
    record->playType = playType;
    ResumeAllMovies();
    return movie;
}
