#include "game/framework/scene_loop.h"

#include "game/framework/directory_failure_scene.h"
#include "game/framework/option_scene.h"
#include "game/framework/splash_scene.h"
#include "game/framework/table_reader.h"
#include "game/framework/title_scene.h"
#include "game/play/play_scene.h"

namespace {

// The scene an id names; null for an id that names none (the current scene stays).
// The play scene entered again runs as the play scene.
Scene* SceneFor(SceneSet& scenes, SceneId& id) {
    switch (id) {
        case kSceneTitle:
            return scenes.title.get();
        case kSceneOptions:
            return scenes.options.get();
        case kSceneSplash:
            return scenes.splash.get();
        case kScenePlay:
            return scenes.play.get();
        case kScenePlayAgain:
            id = kScenePlay;
            return scenes.play.get();
        default:
            return nullptr;
    }
}

// Runs the scene's frames until its Update returns another id, which it returns. The frame
// of a switch gets no Draw.
SceneId RunFrames(Scene& scene, SceneId id) {
    for (;;) {
        scene.PollInput();
        SceneId next = scene.Update(id);
        if (next != id) return next;
        scene.Draw();
    }
}

void DestroyInReverse(SceneSet& scenes) {
    scenes.empty.reset();
    scenes.options.reset();
    scenes.title.reset();
    scenes.splash.reset();
    scenes.play.reset();
}

}  // namespace

SceneSet BuildGameScenes() {
    SceneSet scenes;
    // Without the directory no scene has its pictures or tables: the run shows why instead,
    // in the first scene's place, and ends as a run that failed.
    if (const DataDirectory directory = DataDirectory::Read(); !directory.Readable()) {
        scenes.splash = std::make_unique<DirectoryFailureScene>(directory.Error());
        scenes.exitStatus = kExitStartFailed;
        return scenes;
    }
    scenes.play = std::make_unique<PlayScene>();
    scenes.splash = std::make_unique<SplashScene>();
    scenes.title = std::make_unique<TitleScene>();
    scenes.options = std::make_unique<OptionScene>();
    scenes.empty = std::make_unique<EmptyScene>();
    return scenes;
}

int RunScenes(Scene& application, SceneId id, const SceneSetBuilder& build) {
    if (id == kSceneQuit) return kExitQuit;
    SceneSet scenes = build();
    Scene* previous = &application;
    Scene* current = nullptr;
    while (id != kSceneQuit) {
        if (Scene* named = SceneFor(scenes, id)) current = named;
        // A first id that names no scene would run a scene that was never chosen.
        if (!current) break;
        current->Parameters() = previous->Parameters();
        SceneId next = RunFrames(*current, id);
        previous = current;
        id = next;
    }
    DestroyInReverse(scenes);
    return scenes.exitStatus;
}
