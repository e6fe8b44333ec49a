#include "engine/movies/movie.h"

#include "platform/host/host.h"

void BuildYuvToRgbTables() {
    host::RecordCall("BuildYuvToRgbTables");
}
