// Renders fighters in several poses, materials and clothes into a PNG, to look at joints, draw
// order and clothing. Run from the repository root:
//   fighter_preview [out.png] [seconds] [view centre x] [view centre y] [view half height] [line-up 0|1]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/FighterTemplate.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "flow/ManagerScene.h"

namespace {

// The pictures of one skin by its name in content/fighter/skins.json.
std::vector<std::string> SkinPictures(const std::string& name) {
    std::ifstream in("content/fighter/skins.json");
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.contains("skins")) return {};
    for (const auto& s : j["skins"])
        if (s.value("name", std::string()) == name && s.contains("slots")) return s["slots"].get<std::vector<std::string>>();
    std::fprintf(stderr, "no skin named %s\n", name.c_str());
    return {};
}

struct Dummy {
    float x;
    int pose;
    Character::Materials material;
    const char* skin; // "" = none
    bool armed;
    bool facesLeft;
};

} // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "build/fighter_preview.png";
    const float seconds = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 0.5f;

    vm::Engine engine;
    vm::Layers::ResetToDefaults();
    vm::Physics2D::Install();
    auto renderer = vm::Renderer::CreateHeadless(1280, 720);
    renderer->Attach(engine);
    vm::Sprites::Build({});

    vm::GameObject* cam = engine.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    const float viewX = argc > 3 ? static_cast<float>(std::atof(argv[3])) : 0.0f;
    const float viewY = argc > 4 ? static_cast<float>(std::atof(argv[4])) : 2.2f;
    const float viewSize = argc > 5 ? static_cast<float>(std::atof(argv[5])) : 3.4f;
    cam->transform.localPosition = {viewX, viewY, 0};
    auto* camera = cam->AddComponent<vm::Camera>();
    camera->orthographicSize = viewSize > 0.1f ? viewSize : 3.4f;
    camera->backgroundColor = {0.82f, 0.86f, 0.9f, 1};
    ManagerScene::sceneCamera = camera;

    vm::GameObject* floor = engine.CreateObject("Surface");
    floor->tag = "Arena";
    floor->layer = vm::Layers::NameToLayer("Arena");
    floor->transform.localPosition = {0, -0.5f, 0};
    floor->AddComponent<vm::BoxCollider2D>()->SetSize({60, 1});
    auto* floorPicture = floor->AddComponent<vm::SpriteRenderer>();
    floorPicture->sprite = "Square";
    floorPicture->color = {0.45f, 0.42f, 0.38f, 1};
    // Only as wide as the view: the software renderer mishandles pictures far larger than the
    // screen.
    const float viewWidth = 2 * camera->orthographicSize * 16 / 9 + 1;
    floor->transform.localScale = {viewWidth / 0.64f, 1.55f, 1};
    floor->transform.localPosition.x = viewX;

    // A plain gun: the item picture at the hand's mount, barrel along +x.
    vm::GameObject* gun = engine.CreateTemplate("Preview Gun");
    auto* item = gun->AddComponent<Item>();
    item->recoilForce = 0.2f;
    auto* gunPicture = gun->AddComponent<vm::SpriteRenderer>();
    gunPicture->sprite = "Icon Pulalker";
    gun->transform.localScale = {0.4f, 0.4f, 1};

    vm::GameObject* fighterTemplate = BuildFighterTemplate();
    const int lineUp = argc > 6 ? std::atoi(argv[6]) : 0;
    const std::vector<Dummy> firstLineUp = {
        {-4.6f, 1, Character::Wood, "", true, false},
        {-2.3f, 2, Character::Metal, "Santa", false, false},
        {0.0f, 3, Character::Glass, "Sir Don Digidon", false, false},
        {2.3f, 6, Character::Plastic, "", true, false},
        {4.6f, 1, Character::Rock, "Santa", true, true},
    };
    const std::vector<Dummy> secondLineUp = {
        {-4.6f, 4, Character::Grass, "", false, false},
        {-2.0f, 5, Character::Rubber, "Santa", true, false},
        {1.0f, 7, Character::Carton, "", true, true},
        {4.2f, 8, Character::Cotton, "Sir Don Digidon", false, true},
    };
    const std::vector<Dummy>& dummies = lineUp == 1 ? secondLineUp : firstLineUp;
    std::vector<Character*> fighters;
    for (const Dummy& d : dummies) {
        vm::GameObject* o = engine.Instantiate(fighterTemplate, {d.x, 0}, 0);
        auto* c = o->GetComponent<Character>();
        c->isPlayer = !d.facesLeft;
        c->isCustomizeable = true; // no opponent search: each stands where it is put
        c->ApplyPose(d.pose);
        c->ChangeMaterial(d.material);
        if (*d.skin) c->ApplySkin(SkinPictures(d.skin));
        if (d.armed) c->backArm->GiveItem(gun);
        fighters.push_back(c);
    }
    engine.Frame(1 / 60.0f);
    // Each faces the way the line-up says (no opponents: nobody turns on their own), and the
    // armed ones aim ahead.
    for (size_t i = 0; i < fighters.size(); ++i) {
        Character* c = fighters[i];
        c->opponent = nullptr;
        if (dummies[i].facesLeft != c->isMirrored) c->TurnAround();
        if (c->backArm->item) {
            const vm::Vec2 at = c->chest->transform.position() + vm::Vec2{dummies[i].facesLeft ? -3.0f : 3.0f, 0.4f};
            c->backArm->isFakeAim = true;
            c->backArm->AimAt(camera->WorldToScreenPoint(at));
        }
    }
    const int frames = static_cast<int>(seconds * 60);
    for (int i = 0; i < frames; ++i) engine.Frame(1 / 60.0f);
    if (!renderer->SaveScreenshot(out)) return 1;
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
