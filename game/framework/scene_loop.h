// The scene loop: one object of each scene kind for the whole run, switched by the ids
// that the scenes' Update returns.
#pragma once

#include <functional>
#include <memory>

#include "game/framework/scene.h"

// What a run of the scenes ends with, the program's exit status: a quit the player asked
// for, or a run that could not start and only said why.
inline constexpr int kExitQuit = 0;
inline constexpr int kExitStartFailed = 1;

// The five scenes, in the order they are built (and destroyed in reverse).
struct SceneSet {
    std::unique_ptr<Scene> play;
    std::unique_ptr<Scene> splash;
    std::unique_ptr<Scene> title;
    std::unique_ptr<Scene> options;
    std::unique_ptr<Scene> empty;
    // What the run of these scenes ends with, however it ends.
    int exitStatus = kExitQuit;
};

using SceneSetBuilder = std::function<SceneSet()>;

// The game's own scenes.
SceneSet BuildGameScenes();

// Runs the scenes from the first id until an Update returns 0; the set's exit status. A first
// id of 0 builds nothing (kExitQuit); a first id that names no scene ends the loop at once.
int RunScenes(Scene& application, SceneId first, const SceneSetBuilder& build);

// A scene that quits at once.
class EmptyScene : public Scene {
public:
    bool PollInput() override { return false; }
    SceneId Update(SceneId) override { return kSceneQuit; }
    void Draw() override {}
};

// The program's scene: its Update is the scene loop itself, and gives the run's exit status.
class Application : public Scene {
public:
    explicit Application(SceneSetBuilder build = BuildGameScenes) : build_(std::move(build)) {}
    bool PollInput() override { return false; }
    SceneId Update(SceneId first) override { return RunScenes(*this, first, build_); }
    void Draw() override {}

private:
    SceneSetBuilder build_;
};
