#include "flow/Game.h"

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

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
    // Boot goes straight on to the start scene until the consent page and managers exist.
    Engine::Get().SetBuildList({
        {"Boot", [] {
             MakeCamera();
             Engine::Get().LoadScene("Startup");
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
