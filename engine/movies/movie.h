// Movies: the start-up call of the engine. Movies themselves are not built yet: the colour
// tables step is empty.
#pragma once

void BuildYuvToRgbTables();
