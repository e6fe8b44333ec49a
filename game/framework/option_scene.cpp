#include "game/framework/option_scene.h"

void OptionScene::Draw() {}
