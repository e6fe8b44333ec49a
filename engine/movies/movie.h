// Movies: movie handles over the engine's Theora decoder or a DirectShow graph, and the
// colour tables that start-up builds for the Theora frame conversion.
#pragma once

#include "engine/movies/yuv_tables.h"
