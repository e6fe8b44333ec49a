// The play scene's pictures and tables, read from the play asset list (data directory line
// 11) in its order: the nine sprites, the item table and the item names (handed on to the
// inventory and the furnaces), the creatures' animations and types, the player's and the
// effects' animations, and the sky.
#pragma once

#include "game/play/play_state.h"

inline constexpr int kPlayAssetListLine = 11;

// Reads the play asset list into the state. False when a part is missing or broken: a line
// of the list, the item table or names, the creatures, fewer player animations than kinds,
// no effect animations, or a sky line that is not four numbers. The failure is logged with
// the part that failed; what was read before it stays loaded.
bool LoadPlayAssets(PlayState& state);
