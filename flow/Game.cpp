/*
 * Gives the engine its scenes, each a name with a function that fills it. Each scene gets a main
 * camera; Boot also gets the loading component.
 */
#include "flow/Game.h"

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "flow/loading.h"

using namespace vm;

namespace {
GameObject* MakeCamera() {
    GameObject* cam = Engine::Get().CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform.localPosition = {0, 0, -10};
    cam->AddComponent<Camera>()->orthographicSize = 5;
    return cam;
}

void EmptyScene() { MakeCamera(); }
} // namespace

void InstallGame(const GameConfig& config) {
    (void)config;
    // The order matters: ManagerGameplay's constants expect Startup at position 2, Customization
    // at 3 and the first fight arena at 4.
    Engine::Get().SetBuildList({
        {"Boot", [] {
             MakeCamera();
             Engine::Get().CreateObject("Loading")->AddComponent<loading>();
         }},
        {"GDPR", EmptyScene},
        {"Startup", EmptyScene},
        {"Customization", EmptyScene},
        {"Field", EmptyScene},
        {"Mountains", EmptyScene},
        {"Desert", EmptyScene},
        {"Cave", EmptyScene},
        {"Sunset", EmptyScene},
    });
}
