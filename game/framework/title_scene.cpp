#include "game/framework/title_scene.h"

void TitleScene::Draw() {}
