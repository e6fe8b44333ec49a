#include "engine/movies/movie.h"

#include "platform/win32/pending_step.h"

void BuildYuvToRgbTables() {
    NotePendingStep("BuildYuvToRgbTables");
}
