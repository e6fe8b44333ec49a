// The scene loop: one object of each scene kind for the whole run, switched by the ids
// that the scenes' Update returns.
#pragma once

#include <functional>
#include <memory>

#include "game/framework/scene.h"

// The five scenes, in the order they are built (and destroyed in reverse).
struct SceneSet {
    std::unique_ptr<Scene> play;
    std::unique_ptr<Scene> splash;
    std::unique_ptr<Scene> title;
    std::unique_ptr<Scene> options;
    std::unique_ptr<Scene> empty;
};

using SceneSetBuilder = std::function<SceneSet()>;

// The game's own scenes.
SceneSet BuildGameScenes();

// Runs the scenes from the first id until an Update returns 0; 0. A first id of 0 builds
// nothing; a first id that names no scene ends the loop at once.
int RunScenes(Scene& application, SceneId first, const SceneSetBuilder& build);

// A scene that quits at once.
class EmptyScene : public Scene {
public:
    bool PollInput() override { return false; }
    SceneId Update(SceneId) override { return kSceneQuit; }
    void Draw() override {}
};

// The program's scene: its Update is the scene loop itself.
class Application : public Scene {
public:
    explicit Application(SceneSetBuilder build = BuildGameScenes) : build_(std::move(build)) {}
    bool PollInput() override { return false; }
    SceneId Update(SceneId first) override { return RunScenes(*this, first, build_); }
    void Draw() override {}

private:
    SceneSetBuilder build_;
};
