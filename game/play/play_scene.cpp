#include "game/play/play_scene.h"

void PlayScene::Draw() {}
