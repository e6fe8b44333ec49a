// The engine's chief header: every public engine call that the game uses.
#pragma once

#include "engine/core/clocks.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/random.h"
#include "engine/core/system.h"
#include "engine/core/window.h"
#include "engine/files/archive_files.h"
#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
#include "engine/files/scan.h"
// Fonts: the default font's size, text and formatted text.
#include "engine/fonts/font_handle.h"
#include "engine/fonts/text_draw.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_loader.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_mode.h"
#include "engine/input/input.h"
#include "engine/sound/sound.h"
