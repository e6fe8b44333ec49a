// The assets of the framework scenes: the data directory, the input configuration, the
// bitmap font, the splash, title and options pictures and their asset tables.
#pragma once

#include "tools/datagen/output.h"

void WriteFrameworkAssets(Output* out);
