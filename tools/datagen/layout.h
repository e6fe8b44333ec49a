// The data directory: which file each line of "Data/address.txt" names, and the paths of
// the files the generator writes. The line numbers are the game's; the paths are ours.
#pragma once

#include <string>
#include <vector>

namespace layout {

inline const std::string kAddress = "Data/address.txt";
inline const std::string kFontTable = "Data/System/font.txt";
inline const std::string kFontImage = "Data/System/font.png";
inline const std::string kInputTable = "Data/System/input.txt";
inline const std::string kProgressSave = "Save/progress.txt";
inline const std::string kWorldSave = "Save/world.txt";
inline const std::string kPlayerSave = "Save/player.txt";
inline const std::string kWindowAssets = "Data/Play/window.txt";
inline const std::string kTitleAssets = "Data/Scene/title.txt";
inline const std::string kPlayAssets = "Data/Play/play.txt";
inline const std::string kOptionAssets = "Data/Scene/option.txt";
inline const std::string kSplashAssets = "Data/Scene/splash.txt";
inline const std::string kStartStructure = "Data/Map/start.txt";

// Sub-map n (1..11).
std::string SubMapPath(int n);

// The 30 lines of the data directory; lines the game does not read hold an empty text.
std::vector<std::string> AddressLines();

// Font cells: 10 x 10 cells of this size.
inline constexpr int kFontCell = 16;

}  // namespace layout
